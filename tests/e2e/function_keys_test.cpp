#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

// On a clock that stands still a benchmark run measures 0 seconds and ends in "Division by
// zero", so the exit code tells which key the program took: 255 for F1, 0 for F10.
TEST(FunctionKeys, AreTakenWithAnyModifierOnEveryTerminalType)
{
    struct Case {
        const char* term;
        const char* name;
        std::string_view bytes;
        int exitCode;
    };
    const Case cases[] = {
        {"xterm-256color",        "F1",       "\x1bOP",        255},
        {"xterm-256color",        "S-F1",     "\x1b[1;2P",     255},
        {"xterm-256color",        "C-S-F1",   "\x1b[1;6P",     255},
        {"xterm-256color",        "F10",      "\x1b[21~",      0  },
        {"xterm-256color",        "C-F10",    "\x1b[21;5~",    0  },
        {"rxvt-unicode-256color", "F1",       "\x1b[11~",      255},
        {"rxvt-unicode-256color", "S-F1",     "\x1b[23~",      255},
        {"rxvt-unicode-256color", "M-F1",     "\x1b\x1b[11~",  255},
        {"rxvt-unicode-256color", "S-F10",    "\x1b[34~",      0  },
        {"rxvt-unicode-256color", "C-F10",    "\x1b[21^",      0  },
        {"rxvt-unicode-256color", "M-F10",    "\x1b\x1b[21~",  0  },
        {"linux",                 "F1",       "\x1b[[A",       255},
        {"linux",                 "S-F1",     "\x1b[23~",      255},
        {"linux",                 "F10",      "\x1b[21~",      0  },
        {"screen",                "M-F1",     "\x1b[1;3P",     255},
        {"tmux-256color",         "F10",      "\x1b[21~",      0  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.name);
        SessionOptions o;
        o.term = c.term;
        o.fakeTime = "2026-12-20 10:00:00";
        o.output = StandardOutput::Capture;
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        session.send(c.bytes);
        ASSERT_EQ(session.waitForExit(), c.exitCode);
        if (c.exitCode == 255) {
            EXPECT_TRUE(std::regex_search(session.standardOutput(), std::regex("Division by zero")));
        } else {
            EXPECT_EQ(session.standardOutput(), "");
        }
    }
}

}  // namespace
