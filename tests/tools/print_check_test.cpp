/*
 * Tests the checker that watches a run's prints on the text screen and compares them with the
 * reference table. A print changes the screen, the screen tells its observer, and verification
 * gives the mismatches once the run is over. Screen, colour and observer are shared by the whole
 * program, so the fixture sets them up and clears them around each test, and startRun has to come
 * before a run's first print. The real passes are run on the back ends and on a unit with a known
 * fault; after that the reference itself is printed with chosen faults.
 */
#include "tools/measure/print_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bench/passes.h"
#include "console/formatting.h"
#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/run_settings.h"
#include "tests/tools/skewed_unit.h"

namespace {

using namespace measure;

class PrintCheckTest : public RunSettings {
protected:
    void SetUp() override
    {
        RunSettings::SetUp();
        resetTextScreen();
        resetKeyTraps();
        setScreenObserver(&checker);
        // Comes after the resets, so that the run starts from the cleared screen.
        checker.startRun(textScreen());
    }
    void TearDown() override
    {
        // The observer is taken off first: the reset below should not reach the checker, and the
        // fixture's members, the checker among them, are destroyed after TearDown.
        setScreenObserver(nullptr);
        resetTextScreen();
        RunSettings::TearDown();
    }
    // Members are initialized in the order they are declared, so expectation must stay above
    // owned, and owned above the reference to what it holds.
    RunExpectation expectation{kernelReference()};
    std::unique_ptr<PrintChecker> owned = PrintChecker::make(expectation);
    PrintChecker& checker = *owned;
};

template <typename Unit>
class PassesOnUnit : public PrintCheckTest {
};
TYPED_TEST_SUITE(PassesOnUnit, BackEnds);

// The table was made without any of the program's arithmetic; both units must print it exactly.
TYPED_TEST(PassesOnUnit, PrintEveryTextOfTheReference)
{
    setColor(11);
    runPassesOn<TypeParam>();
    // The base class depends on the template parameter, so checker is found only through this->.
    const Verification verification = this->checker.verification();
    EXPECT_EQ(verification.textsVerified, passCount * textsPerPass);
    for (const Mismatch& mismatch : verification.mismatches) ADD_FAILURE() << describe(mismatch);
    // Prints are counted from 0, so the last pass begins at 1592 - 8 = 1584. Its print 1 is Test 1
    // and its print 7, number 1591, is Test 4.
    const int last = printsPerRun - printsPerPass;
    EXPECT_EQ(this->checker.textOf(last + 1), " 4.64229177031256 ");
    EXPECT_EQ(this->checker.textOf(last + 7), " 4.39422874922551 ");
}

// The printed texts end in a blank, as in " 4.39422874922551 ", which is added here to the
// formatted number.
std::string shown(double x) { return formatNumber(x).str() + " "; }

TEST_F(PrintCheckTest, AUnitWrongInOnePassIsCaughtThereWithBothTexts)
{
    // The checker holds the colour to be part of a right print, so it must be set before the
    // passes run.
    setColor(11);
    runPassesOn<SkewedUnit>();
    const Verification verification = checker.verification();
    EXPECT_EQ(verification.textsVerified, passCount * textsPerPass);
    // Pass 100's square root is off: Y and everything made from it, but not I.
    ASSERT_EQ(verification.mismatches.size(), 4u);
    // The wrong texts are worked out with the same skewed unit. Z is made from the skewed y, which
    // is how one bad square root reaches all four tests.
    const double y = kernelY<SkewedUnit>(skewedPass);
    const double z = kernelZ<SkewedUnit>(skewedPass, y);
    const std::string printed[] = {shown(y), shown(scaledY<SkewedUnit>(y)), shown(z),
                                   shown(scaledZ<SkewedUnit>(z))};
    for (int k = 0; k < 4; ++k) {
        const Mismatch& mismatch = verification.mismatches[k];
        EXPECT_EQ(mismatch.pass, skewedPass);
        // Text 0 is I, which stays right, so the four wrong texts are numbers 1 to 4.
        EXPECT_EQ(mismatch.text, k + 1);
        EXPECT_EQ(mismatch.printed, "\"" + printed[k] + "\"");
        // The table begins at pass 2, so pass 100 is its row 98.
        EXPECT_EQ(mismatch.expected, "\"" + kernelReference()[skewedPass - 2][k + 1] + "\"");
        EXPECT_NE(mismatch.printed, mismatch.expected);
    }
    EXPECT_EQ(describe(verification.mismatches[0]),
              "pass 100, Test 1: printed " + verification.mismatches[0].printed + ", expected " +
                  verification.mismatches[0].expected);
}

// A run made of the reference's own texts, printed as the passes print them, with one fault.
struct Print {
    // pass is the number the run shows, 2 to 200, and not the table's row; k is the print's place
    // in its pass, 0 to 7.
    int pass, k, row, column;
    std::string text;
    int copies = 1;  // how often it is printed
};
using Fault = std::function<bool(Print&)>;  // false: leave the print out

void printReference(const Fault& fault)
{
    static const int rows[] = {5, 5, 6, 6, 5, 5, 6, 6};
    static const int columns[] = {15, 20, 15, 20, 49, 54, 49, 54};
    static const int texts[] = {0, 1, 0, 2, 0, 3, 0, 4};
    for (int pass = 0; pass < passCount; ++pass) {
        for (int k = 0; k < printsPerPass; ++k) {
            // The text is a copy, so a fault can change it and leave the reference as it was.
            Print print{pass + 2, k, rows[k], columns[k], kernelReference()[pass][texts[k]]};
            // Set ahead of the fault, which may choose another colour. The next print sets 11
            // again, so such a fault touches one print only.
            setColor(11);
            if (!fault(print)) continue;
            for (int copy = 0; copy < print.copies; ++copy) {
                // A print with LineEnd::Yes moves the cursor on, so a further copy has to be
                // placed again.
                locate(print.row, print.column);
                printText(print.text, LineEnd::Yes);
            }
        }
    }
}

std::string describedAll(const Verification& verification)
{
    std::string all;
    for (const Mismatch& mismatch : verification.mismatches) all += describe(mismatch) + "\n";
    return all;
}

TEST_F(PrintCheckTest, FaultsOfARunAreReportedAsTheyShow)
{
    struct Case {
        const char* what;
        Fault fault;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"none",                                                               [](Print&) { return true; }, {}                                                                                },
        {"one digit",
         [](Print& p) {
             // Character 5 of " 13.915637058073 " is the 1 after the 9. The choice between two
             // digits makes sure that the text really changes.
             if (p.pass == 37 && p.k == 5) p.text[5] = p.text[5] == '1' ? '2' : '1';
             return true;
         },                                                                                                 {"pass 37, Test 3: printed \" 13.925637058073 \", expected \" 13.915637058073 \""}},
        {"I wrong in one of its four prints",
         [](Print& p) {
             // k = 6 is the last of the four prints of I; the three right ones before it must not
             // hide it.
             if (p.pass == 150 && p.k == 6) p.text = " 151 ";
             return true;
         },                                                                                                 {"pass 150, I: printed \" 151 \", expected \" 150 \""}                            },
        {"a print one column off",
         [](Print& p) {
             // The text stays right and only its place is wrong, so the report has to name the
             // place.
             if (p.pass == 2 && p.k == 1) ++p.column;
             return true;
         },                                                                                                 {"pass 2, Test 1: printed \" 1.180832560419 \" at row 5 column 21"}               },
        {"a print in another colour",
         [](Print& p) {
             if (p.pass == 200 && p.k == 7) setColor(14);
             return true;
         },                                                                                                 {"pass 200, Test 4: printed \" 4.39422874922551 \" not in light cyan"}            },
        {"the last digit of the run",
         [](Print& p) {
             // Character 16 is the final digit. No print follows this one, so the checker must not
             // wait for a later print to judge it.
             if (p.pass == 200 && p.k == 7) p.text[16] = '2';
             return true;
         },                                                                                                 {"pass 200, Test 4: printed \" 4.39422874922552 \""}                              },
        {"a text with one character more, left behind by the passes after it",
         [](Print& p) {
             // The extra character can still be on the screen when later passes print, yet only
             // pass 3 may be reported.
             if (p.pass == 3 && p.k == 3) p.text += '7';
             return true;
         },                                                                                                 {"pass 3, Test 2: printed \""}                                                    },
        {"a print left out",
         [](Print& p) { return !(p.pass == 99 && p.k == 3); },
         {"the run: 1591 prints, expected 1592 prints"}                                                                                                                                       },
        {"a print made twice",
         [](Print& p) {
             // The second copy puts the same text in the same place, so only the number of prints
             // gives it away.
             if (p.pass == 50 && p.k == 2) p.copies = 2;
             return true;
         },                                                                                                 {"the run: 1593 prints, expected 1592 prints"}                                    },
        {"prints after the run's last",
         [](Print& p) {
             // Four copies are three prints too many: 1592 + 3 = 1595.
             if (p.pass == 200 && p.k == 7) p.copies = 4;
             return true;
         },                                                                                                 {"the run: 1595 prints, expected 1592 prints"}                                    },
    };
    // Both compare widths have to give the same reports.
    for (const CompareWidth width : {CompareWidth::Widest, CompareWidth::Basic}) {
        const auto checker = PrintChecker::make(expectation, width);
        setScreenObserver(checker.get());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            resetTextScreen();
            checker->startRun(textScreen());
            printReference(c.fault);
            const Verification verification = checker->verification();
            // Must stop the case on a wrong count, because the loop below indexes the mismatches
            // by the reports.
            ASSERT_EQ(verification.mismatches.size(), c.reports.size())
                << describedAll(verification);
            for (std::size_t k = 0; k < c.reports.size(); ++k)
                EXPECT_EQ(describe(verification.mismatches[k]).rfind(c.reports[k], 0), 0u)
                    << describe(verification.mismatches[k]);
        }
    }
}

// What a run finds around its texts depends on what was on the screen before it: a right run
// begun on any rows, or straight after a wrong run, is right.
TEST_F(PrintCheckTest, ARightRunIsRightWhateverTheRowsHeldBefore)
{
    const Fault none = [](Print&) { return true; };
    const Fault longTexts = [](Print& p) {
        p.text += "#########";
        return true;
    };
    // Pass 200 has eight prints, so two more copies of each add 16 to the run.
    const Fault printsAfterTheLast = [](Print& p) {
        if (p.pass == 200) p.copies = 3;
        return true;
    };
    for (const CompareWidth width : {CompareWidth::Widest, CompareWidth::Basic}) {
        const auto checker = PrintChecker::make(expectation, width);
        setScreenObserver(checker.get());
        // The screen is reset once for each width and not between the runs, so a run finds what
        // the one before it left.
        resetTextScreen();
        setColor(13, 1);
        // Rows 5 and 6 are the ones the passes print on. They are filled before startRun, so the
        // fill belongs to no run.
        for (const int row : {5, 6}) {
            locate(row, 1);
            printText(std::string(80, '%'), LineEnd::No);
        }
        setColor(7, 0);
        // Pointers are used because two std::function objects cannot be compared, while an address
        // tells whether a run is a right one.
        for (const Fault* fault : {&none, &longTexts, &none, &printsAfterTheLast, &none}) {
            checker->startRun(textScreen());
            printReference(*fault);
            const Verification verification = checker->verification();
            EXPECT_EQ(verification.mismatches.empty(), fault == &none)
                << describedAll(verification);
            if (fault == &none) {
                // The same checker serves all five runs, so a wrong run must not leave its count
                // to the right run after it.
                EXPECT_EQ(checker->passesCopied(), 0);
            }
        }
    }
}

}  // namespace
