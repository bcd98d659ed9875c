#include <gtest/gtest.h>

#include "console/formatting.h"
#include "console/number_list.h"
#include "console/text_screen.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/raised_error.h"

// A console routine's error is placed at the program's statement that called it, not inside
// the routine, nor inside a helper the routine hands its work to.
namespace {

volatile int kept = 0;

// Each failing statement in a routine of its own, keeping what it computes as a program's
// statement does, so that the call is no jump out of the routine.
[[gnu::noinline]] void locateOffTheScreen()
{
    locate(26, 1);
    kept = 1;
}

[[gnu::noinline]] void colourOutOfRange()
{
    setColor(32, std::nullopt);
    kept = 1;
}

[[gnu::noinline]] void charOutOfRange() { kept = static_cast<int>(charText(256).size()); }

[[gnu::noinline]] void pictureWithoutField()
{
    printPicture("no field", 1.5f);
    kept = 1;
}

[[gnu::noinline]] void formatWithoutField()
{
    kept = static_cast<int>(formatUsing("none", 1.5f).size());
}

[[gnu::noinline]] void negativeLeft() { kept = static_cast<int>(leftText("abc", -1).size()); }

[[gnu::noinline]] void numberTooLarge() { kept = static_cast<int>(textToNumber("1e400")); }

[[gnu::noinline]] void readPastTheProgramList()
{
    for (int i = 0; i < 32; ++i) kept = static_cast<int>(readListNumber());
    kept = 1;
}

[[gnu::noinline]] void readSyntaxError()
{
    NumberList list{"1x"};
    kept = static_cast<int>(list.read());
}

TEST(ConsoleErrorPlace, IsTheStatementThatCalledTheRoutine)
{
    struct Case {
        const char* name;
        void (*statement)();
        ErrorNumber number;
    };
    const Case cases[] = {
        {"Locate",       &locateOffTheScreen,     ErrorNumber::IllegalFunctionCall},
        {"Color",        &colourOutOfRange,       ErrorNumber::IllegalFunctionCall},
        {"Char",         &charOutOfRange,         ErrorNumber::IllegalFunctionCall},
        {"PrintPicture", &pictureWithoutField,    ErrorNumber::IllegalFunctionCall},
        {"FormatUsing",  &formatWithoutField,     ErrorNumber::IllegalFunctionCall},
        {"Left",         &negativeLeft,           ErrorNumber::IllegalFunctionCall},
        {"TextToNumber", &numberTooLarge,         ErrorNumber::Overflow           },
        {"ProgramList",  &readPastTheProgramList, ErrorNumber::OutOfData          },
        {"NumberList",   &readSyntaxError,        ErrorNumber::SyntaxError        },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rewindNumberList();
        resetTextScreen();
        const auto error = raisedBy(c.statement);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, c.number);
        EXPECT_TRUE(placedIn(error->codeAddress, reinterpret_cast<const void*>(c.statement)));
    }
    rewindNumberList();
    resetTextScreen();
}

}  // namespace
