#include "host/x87_errors.h"

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "host/process.h"
#include "host/x87_signal_context.h"
#include "support/float_unit.h"
#include "support/x87_unit.h"

namespace {

constexpr std::uint16_t stackFaultFlag = 0x0040;
// Exception flags, stack fault, error summary and busy: what a handled fault leaves set.
constexpr std::uint16_t pendingBits = 0x80FF;

bool taken = false;
struct sigaction previous {};
pid_t arithmeticThread = 0;

// The signal is synchronous: it comes from a waiting instruction of our own x87 primitives,
// never from inside the C library, so allocating and throwing here is safe. The primitives are
// compiled with -fnon-call-exceptions and asynchronous unwind tables, and the C library's
// signal trampoline carries unwind information, so the throw unwinds through the signal frame
// into the primitive and from its call on as a raise would.
void onFloatingPointError(int, siginfo_t* info, void* context)
{
    if (!isX87ErrorSignal(info->si_code, gettid() == arithmeticThread)) host::dieBySignal(SIGFPE);
    const X87FaultContext fault = takeX87Fault(context, pendingBits);
    // The place is the statement that called the faulting primitive.
    const void* place = x87::runningPrimitivePlace();
    if (place == nullptr) place = info->si_addr;
    const ErrorNumber number = x87ErrorNumber(info->si_code, fault.status, fault.opcode);
    // The handler runs on a freshly initialised unit that stays in force once we leave it by a
    // throw: give it the run's settings, empty stack and clear flags.
    x87::reset(floatControl);
    raiseRuntimeErrorAt(number, place);
}

}  // namespace

ErrorNumber x87ErrorNumber(int signalCode, std::uint16_t statusWord, std::uint16_t opcode)
{
    switch (signalCode) {
        case FPE_FLTDIV:
        case FPE_INTDIV:
            return ErrorNumber::DivisionByZero;
        case FPE_FLTINV:
        case FPE_FLTSUB:
            if ((statusWord & stackFaultFlag) != 0) return ErrorNumber::IllegalFunctionCall;
            if (opcode == fsqrtOpcode) return ErrorNumber::IllegalFunctionCall;
            return ErrorNumber::Overflow;
        default:
            return ErrorNumber::Overflow;
    }
}

bool isX87ErrorSignal(int signalCode, bool fromArithmeticThread)
{
    // A signal sent with kill, tgkill or sigqueue carries a code of its own and no fault.
    switch (signalCode) {
        case FPE_FLTDIV:
        case FPE_FLTOVF:
        case FPE_FLTUND:
        case FPE_FLTRES:
        case FPE_FLTINV:
        case FPE_FLTSUB:
            return fromArithmeticThread;
        default:
            return false;
    }
}

void takeX87ErrorSignal()
{
    if (taken) return;
    arithmeticThread = gettid();
    struct sigaction action {};
    action.sa_sigaction = onFloatingPointError;
    // SA_NODEFER: the handler is left by a throw, never by sigreturn, so SIGFPE must not stay
    // blocked behind it.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous);
    taken = true;
}

void giveBackX87ErrorSignal()
{
    if (!taken) return;
    sigaction(SIGFPE, &previous, nullptr);
    taken = false;
}
