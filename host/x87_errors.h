#pragma once

#include <cstdint>

#include "support/runtime_error.h"

// The x87's error signal: with the invalid-operation, zero-divide and overflow exceptions
// unmasked, the next waiting instruction after a faulting one raises SIGFPE. The handler turns
// it into a RuntimeError thrown from the faulting point, so that the error arises before the
// statement completes and unwinds the program's routines like any other raise.

// The opcode (the x87's 11-bit form) of fsqrt, whose invalid operation is a square root of a
// negative number.
inline constexpr std::uint16_t fsqrtOpcode = 0x1FA;

// The error for a SIGFPE with signal code signalCode (FPE_FLTDIV, ...), the x87 status word and
// the opcode of the faulting x87 instruction at the time of the fault.
ErrorNumber x87ErrorNumber(int signalCode, std::uint16_t statusWord, std::uint16_t opcode);

// Whether a SIGFPE is the x87's error signal: a floating-point fault (an FPE_FLT* code) in the
// thread that runs the program's arithmetic. Anything else (sent from outside, raised by
// another thread, an integer fault) is a deadly signal like any other.
bool isX87ErrorSignal(int signalCode, bool fromArithmeticThread);

// Installs the SIGFPE handler (once; later calls do nothing). The calling thread is the one
// that runs the program's arithmetic.
void takeX87ErrorSignal();

// Puts back the SIGFPE handler found by takeX87ErrorSignal.
void giveBackX87ErrorSignal();
