#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "bench/benchmark.h"
#include "info/info_screen.h"
#include "runtime/continuation_points.h"
#include "runtime/error_report.h"
#include "runtime/key_traps.h"
#include "tests/fakes/program_fakes.h"

// The whole program as a user drives it, through the host's stand-ins: F2 and the space bar
// 91 times, each visit of the information page a handler entry, then one key more.
namespace {

struct LastKey {
    const char* name;
    int key;
    Handler handler;
};

// In a child, as the program ends the process. Each press in the idle loop is written down with
// the tones played before it, so that every visit is seen to have drawn the main screen again.
void runNinetyTwoEntries(const LastKey& last)
{
    fakes::ProgramFakes fakes;
    int spaces[2];
    if (pipe(spaces) != 0) _exit(90);
    const std::string bar(handlerEntryAllowance, ' ');
    if (write(spaces[1], bar.data(), bar.size()) != static_cast<ssize_t>(bar.size())) _exit(91);
    close(spaces[1]);
    dup2(spaces[0], STDIN_FILENO);
    int presses = 0;
    fakes.clock.onRead = [&](int) {
        if (presses > handlerEntryAllowance) _exit(92);  // the 92nd entry was made
        const int key = ++presses <= handlerEntryAllowance ? 2 : last.key;
        fakes::say("press " + std::to_string(presses) + " of F" + std::to_string(key) + " after " +
                   std::to_string(fakes.tones.tones().size()) + " tones");
        host::markPress(key);
    };
    runUnderTraps(drawMainScreen);
}

TEST(HandlerEntries, NinetyOneEntriesAreMadeAndTheNinetySecondEndsWithOutOfStackSpace)
{
    // The report names the place of the handler that was to be entered: the 92nd entry fails
    // whichever key makes it, and F10 reports instead of ending normally.
    const LastKey lastKeys[] = {
        {"F2",  2,  showInfoScreen},
        {"F10", 10, quitProgram   },
        {"F1",  1,  runBenchmark  },
    };
    for (const auto& last : lastKeys) {
        SCOPED_TRACE(last.name);
        std::string presses;
        for (int press = 1; press <= handlerEntryAllowance + 1; ++press)
            presses += "press " + std::to_string(press) + " of F" +
                       std::to_string(press <= handlerEntryAllowance ? 2 : last.key) + " after " +
                       std::to_string(4 * press) + " tones\n";
        const RuntimeError error{ErrorNumber::OutOfStackSpace,
                                 reinterpret_cast<const void*>(last.handler)};
        const auto outcome = fakes::runToTheEnd([&] { runNinetyTwoEntries(last); });
        EXPECT_EQ(outcome.exitCode, 255);
        const auto reportAt = outcome.output.find('\r');
        const auto pressesSeen = outcome.output.substr(0, reportAt);
        EXPECT_TRUE(pressesSeen == presses)
            << "the presses end with:\n"
            << pressesSeen.substr(pressesSeen.size() -
                                  std::min<std::size_t>(pressesSeen.size(), 200));
        EXPECT_EQ(reportAt == std::string::npos ? "" : outcome.output.substr(reportAt),
                  "\r\n" + reportText(error) + "\r\n");
    }
}

}  // namespace
