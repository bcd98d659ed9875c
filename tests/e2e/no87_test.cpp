/*
 * Starts the program with different environments and checks which of them make it echo a value,
 * and in exactly which bytes. The first test captures standard output and compares it after F10
 * has ended the program. The second leaves the output on the terminal, where the echo and the
 * drawing share one stream and their order can be seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

TEST(No87, EchoesTheValueOnStandardOutputBeforeTheScreen)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        // The whole of standard output, line end included. Where it is empty, not even a line end
        // may be written.
        const char* echoed;
    };
    const Case cases[] = {
        {"a value",                               {"NO87=OFF"},                  "OFF\r\n"    },
        {"leading spaces dropped, trailing kept", {"NO87=   on  it "},           "on  it \r\n"},
        {"empty",                                 {"NO87="},                     ""           },
        {"spaces only",                           {"NO87=    "},                 ""           },
        {"lower case does not count",             {"no87=OFF"},                  ""           },
        {"a longer name does not count",          {"XNO87=OFF"},                 ""           },
        {"without the equals sign",               {"NO87"},                      ""           },
        {"the first match wins",                  {"NO87=first", "NO87=second"}, "first\r\n"  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated names cannot reach a program under the emulator (target::qemuEnvironment).
        if (c.environment.size() > 1 && !target::emulator().empty()) continue;
        SessionOptions o;
        o.environment = c.environment;
        o.output = StandardOutput::Capture;
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        session.send(keys::f10);
        ASSERT_EQ(session.waitForExit(), 0);
        // Compared after the exit, so anything written late, while the program ends, would fail
        // the case as well.
        EXPECT_EQ(session.standardOutput(), c.echoed);
    }
}

TEST(No87, OnTheTerminalTheEchoComesBeforeTheFirstDrawing)
{
    SessionOptions o;
    o.environment = {"NO87=OFF"};
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    // Six bytes: three letters, carriage return, line feed and the escape that opens the first
    // drawing. Nothing may stand before or between them.
    EXPECT_EQ(session.terminalBytes().substr(0, 6), "OFF\r\n\x1b");
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace
