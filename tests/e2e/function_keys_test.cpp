#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "bench/score.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

struct FunctionKeyCase {
    const char* term;
    const char* name;
    std::string_view bytes;
    bool runs;  // F1: a benchmark run; F10: the end
};

const FunctionKeyCase functionKeyCases[] = {
    {"xterm-256color",        "F1",     "\x1bOP",       true },
    {"xterm-256color",        "S-F1",   "\x1b[1;2P",    true },
    {"xterm-256color",        "C-S-F1", "\x1b[1;6P",    true },
    {"xterm-256color",        "F10",    "\x1b[21~",     false},
    {"xterm-256color",        "C-F10",  "\x1b[21;5~",   false},
    {"rxvt-unicode-256color", "F1",     "\x1b[11~",     true },
    {"rxvt-unicode-256color", "S-F1",   "\x1b[23~",     true },
    {"rxvt-unicode-256color", "M-F1",   "\x1b\x1b[11~", true },
    {"rxvt-unicode-256color", "S-F10",  "\x1b[34~",     false},
    {"rxvt-unicode-256color", "C-F10",  "\x1b[21^",     false},
    {"rxvt-unicode-256color", "M-F10",  "\x1b\x1b[21~", false},
    {"linux",                 "F1",     "\x1b[[A",      true },
    {"linux",                 "S-F1",   "\x1b[23~",     true },
    {"linux",                 "F10",    "\x1b[21~",     false},
    {"screen",                "M-F1",   "\x1b[1;3P",    true },
    {"tmux-256color",         "F10",    "\x1b[21~",     false},
};

void PrintTo(const FunctionKeyCase& c, std::ostream* out) { *out << c.term << ' ' << c.name; }

// A test name of letters, digits and underscores: the terminal type, then the key.
std::string caseName(const ::testing::TestParamInfo<FunctionKeyCase>& info)
{
    std::string name = std::string(info.param.term) + "_" + info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class FunctionKeys : public ::testing::TestWithParam<FunctionKeyCase> {};

// On a clock that stands still a benchmark run measures 0 seconds and shows the fast-machine
// message at once, so the screen tells that the program took F1; F10 ends it with exit code 0.
TEST_P(FunctionKeys, AreTakenWithAnyModifierOnEveryTerminalType)
{
    const auto& c = GetParam();
    SessionOptions o;
    o.term = c.term;
    o.fakeTime = "2026-12-20 10:00:00";
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(c.bytes);
    if (c.runs) {
        ASSERT_TRUE(session.waitForText(13, 8, std::string(fastMessage))) << session.rowText(13);
        session.send(keys::f10);
    }
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, FunctionKeys, ::testing::ValuesIn(functionKeyCases), caseName);

}  // namespace
