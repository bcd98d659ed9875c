#pragma once

#include <string>

#include "bench/passes.h"
#include "support/float_back_end.h"

namespace measure {

// A floating-point unit as the tool runs it: taken over once, set up as the program sets it up
// before every run, the F1 handler's passes on it, and handed back at the end.
struct MeasuredUnit {
    std::string name;
    void (*takeOver)();
    void (*prepareRun)();
    void (*runPasses)();
    void (*handBack)();
};

inline void nothingToDo() {}

template <FloatBackEnd Unit>
MeasuredUnit measuredUnitOf(std::string name, void (*takeOver)() = nothingToDo,
                            void (*handBack)() = nothingToDo)
{
    return {std::move(name), takeOver, [] { Unit::reset(); }, [] { runPassesOn<Unit>(); },
            handBack};
}

// Our software unit under the program's control word.
MeasuredUnit softMeasuredUnit();

// The machine's x87 under the program's control word, with its error signal taken as the
// program takes it, and handed back in the platform's own state. Only where processorHasX87():
// on machines of other kinds the build has no x87 and the processor reports none.
MeasuredUnit x87MeasuredUnit();

bool processorHasX87();

}  // namespace measure
