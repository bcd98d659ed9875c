/*
 * Connects the keys to their actions: all three are armed first, then bound, and control passes
 * for good to idleLoop, whose own polls let a later press run its handler.
 */
#include "app/function_keys.h"

#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "runtime/program_end.h"

// clang-format off
void armFunctionKeys()
{
    pollTraps(); armKeyTrap(1);
    pollTraps(); armKeyTrap(2);
    pollTraps(); armKeyTrap(10);
    pollTraps(); setKeyTrapHandler(1, runBenchmark);
    pollTraps(); setKeyTrapHandler(2, showInfoScreen);
    pollTraps(); setKeyTrapHandler(10, quitProgram);
    idleLoop();
}

void quitProgram()
{
    pollTraps(); setColor(7);
    pollTraps(); locate(24, 14);
    pollTraps(); endProgram();
}
// clang-format on
