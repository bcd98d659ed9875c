#include "support/soft_unit.h"

#include "support/runtime_error.h"

namespace soft_unit {

namespace {

thread_local bool inSquareRoot = false;

// Invalid operation, overflow: "Overflow" (a square root's invalid operation: "Illegal
// function call"); division by zero: "Division by zero"; a stack fault: "Illegal function
// call". Underflow, inexact and denormal operands stay masked under floatControl.
void onUnmaskedException(std::uint16_t flags)
{
    if (flags & soft::stackFaultFlag) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    if (flags & soft::zeroDivideFlag) raiseRuntimeError(ErrorNumber::DivisionByZero);
    if ((flags & soft::invalidFlag) && inSquareRoot)
        raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    if (flags & (soft::invalidFlag | soft::overflowFlag)) raiseRuntimeError(ErrorNumber::Overflow);
}

}  // namespace

SquareRootScope::SquareRootScope() : outer_(inSquareRoot) { inSquareRoot = true; }
SquareRootScope::~SquareRootScope() { inSquareRoot = outer_; }

void illegalFunctionCall() { raiseRuntimeError(ErrorNumber::IllegalFunctionCall); }

void installErrorHandler() { soft::setExceptionHandler(onUnmaskedException); }

}  // namespace soft_unit
