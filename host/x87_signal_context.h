#pragma once

#include <ucontext.h>

#include <cstdint>
#include <cstring>

// What the x87 error signal's handler reads from the interrupted context: the x87 status word and
// the opcode of the faulting x87 instruction. The layouts differ between 64-bit and 32-bit x86,
// and this header alone knows them.
struct X87FaultContext {
    std::uint16_t status = 0;
    std::uint16_t opcode = 0;  // the x87's 11-bit form
};

// Reads the fault and clears the given status bits in the saved state, so that the interrupted
// code, were the handler to return, would find them cleared.
inline X87FaultContext takeX87Fault(void* context, std::uint16_t clearedStatus)
{
    auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
    X87FaultContext fault;
#if defined(__x86_64__)
    // The FXSAVE image: its own status and opcode fields.
    if (machine->fpregs != nullptr) {
        fault.status = machine->fpregs->swd;
        fault.opcode = machine->fpregs->fop & 0x7FF;
        machine->fpregs->swd &= ~clearedStatus;
    }
#else
    // The FSAVE image, and after it (its magic word 0) the FXSAVE image, whose environment
    // holds the opcode in bytes 6 and 7; the FSAVE image leaves it out on these kernels.
    if (machine->fpregs != nullptr) {
        fault.status = static_cast<std::uint16_t>(machine->fpregs->sw);
        const bool withFxsave = (machine->fpregs->status >> 16) == 0;
        if (withFxsave) {
            const auto* fxsave = reinterpret_cast<const unsigned char*>(machine->fpregs + 1);
            std::memcpy(&fault.opcode, fxsave + 6, sizeof fault.opcode);
        } else {
            fault.opcode = static_cast<std::uint16_t>(machine->fpregs->cssel >> 16);
        }
        fault.opcode &= 0x7FF;
        machine->fpregs->sw &= ~static_cast<unsigned long>(clearedStatus);
    }
#endif
    return fault;
}
