/*
 * Runs a table of environments through chooseFloatUnit and checks both the unit picked and the
 * text echoed. The first entry that starts with exactly "NO87=" selects software whatever the
 * coprocessor flag says; without one, the flag alone decides and the echo stays empty.
 */
#include "support/float_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChooseFloatUnit, FirstNo87StringChoosesSoftwareAndEchoesItsValue)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        // True in most rows, because without a coprocessor the answer is software either way and
        // the unit would not show whether an entry matched.
        bool hasCoprocessor;
        FloatUnit unit;
        // Only leading spaces are dropped: "NO87=   on board  " gives "on board  ", while a
        // leading tab stays. An empty echo can mean an empty value or no match.
        const char* echo;
    };
    const Case cases[] = {
        {"Off",                     {"PATH=/bin", "NO87=OFF"},     true,  FloatUnit::Software, "OFF"       },
        {"LeadingSpaces",           {"NO87=   on board  "},        true,  FloatUnit::Software, "on board  "},
        {"OnlySpaces",              {"NO87=    "},                 true,  FloatUnit::Software, ""          },
        {"Empty",                   {"NO87="},                     true,  FloatUnit::Software, ""          },
        {"TabIsNoSpace",            {"NO87=\tx"},                  true,  FloatUnit::Software, "\tx"       },
        {"LowerCase",               {"no87=OFF"},                  true,  FloatUnit::Hardware, ""          },
        {"NameEndsInNo87",          {"XNO87=OFF"},                 true,  FloatUnit::Hardware, ""          },
        {"WithoutEquals",           {"NO87"},                      true,  FloatUnit::Hardware, ""          },
        {"LongerName",              {"NO87X=1"},                   true,  FloatUnit::Hardware, ""          },
        {"FirstMatchWins",          {"NO87=first", "NO87=second"}, true,  FloatUnit::Software, "first"     },
        {"EmptyFirstWins",          {"NO87=", "NO87=second"},      true,  FloatUnit::Software, ""          },
        {"NoMatchCoprocessor",      {"HOME=/root", "TERM=xterm"},  true,  FloatUnit::Hardware, ""          },
        {"NoMatchNone",             {"HOME=/root"},                false, FloatUnit::Software, ""          },
        {"NoEnvironment",           {},                            true,  FloatUnit::Hardware, ""          },
        {"MatchWithoutCoprocessor", {"NO87=yes"},                  false, FloatUnit::Software, "yes"       },
    };
    for (const auto& c : cases) {
        // Names the row in failure messages, since the EXPECT checks let the loop go on.
        SCOPED_TRACE(c.name);
        const FloatChoice choice = chooseFloatUnit(c.environment, c.hasCoprocessor);
        EXPECT_EQ(choice.unit, c.unit);
        EXPECT_EQ(choice.echo, c.echo);
    }
}

}  // namespace
