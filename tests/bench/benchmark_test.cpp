/*
 * Runs the whole benchmark on each float back end and checks what it prints. A PrintRecorder
 * observes the console and ends the run by throwing RecordingEnded once printing reaches row 17.
 * One test compares the recorded prints with values recomputed through the kernel functions; the
 * other reads the final cells against fixed texts, which would also catch an error in the kernel
 * itself.
 */
#include "bench/benchmark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/kernel.h"
#include "console/formatting.h"
#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "support/float_unit.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/print_recorder.h"
#include "tests/support_lib/run_settings.h"

namespace {

// The passes are all behind the run when it prints its elapsed time on row 17; the score and
// the idle loop after it are not this test's business.
bool passesDone(int firstIndex) { return firstIndex >= TextScreen::indexOf(17, 1); }

template <typename Unit>
class RunBenchmarkTest : public RunSettings {
protected:
    void SetUp() override
    {
        RunSettings::SetUp();
        resetTextScreen();
        resetKeyTraps();
        setScreenObserver(&recorder);
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so the console must let go of it before the
        // fixture is destroyed.
        setScreenObserver(nullptr);
        resetTextScreen();
        RunSettings::TearDown();
    }
    PrintRecorder recorder{passesDone};
};
TYPED_TEST_SUITE(RunBenchmarkTest, BackEnds);

// The overloads keep the pass number an integer and the results doubles when formatted; the added
// blank is the one printed after a number.
std::string shown(std::int16_t i) { return formatNumber(i).str() + " "; }
std::string shown(double x) { return formatNumber(x).str() + " "; }

TYPED_TEST(RunBenchmarkTest, EveryPassPrintsItsEightValuesInOrder)
{
    EXPECT_THROW(runBenchmarkOn<TypeParam>(), RecordingEnded);
    const auto& prints = this->recorder.prints;

    constexpr int passes = 199;
    // Must stop the test on a mismatch, as the loop below indexes prints without a check.
    ASSERT_EQ(prints.size(), passes * 8u);
    struct Place {
        int row, column;
    };
    const Place places[8] = {
        {5, 15},
        {5, 20},
        {6, 15},
        {6, 20},
        {5, 49},
        {5, 54},
        {6, 49},
        {6, 54}
    };
    // The run's own values recomputed on the side, pass by pass.
    for (int pass = 0; pass < passes; ++pass) {
        // The last of the 199 passes shows 200, so the first has index 2.
        const auto i = static_cast<std::int16_t>(kernel::firstPass + pass);
        SCOPED_TRACE(::testing::Message() << "pass " << i);
        const double y = kernelY<TypeParam>(i);
        const double z = kernelZ<TypeParam>(i, y);
        const std::string texts[8] = {shown(i), shown(y), shown(i), shown(scaledY<TypeParam>(y)),
                                      shown(i), shown(z), shown(i), shown(scaledZ<TypeParam>(z))};
        for (int k = 0; k < 8; ++k) {
            // The prints lie in one flat list, eight to a pass: the third print of the fourth pass
            // (pass 3, k 2) is at index 26.
            const Print& print = prints[pass * 8 + k];
            EXPECT_EQ(print.row, places[k].row);
            EXPECT_EQ(print.column, places[k].column);
            EXPECT_EQ(print.text, texts[k]);
            EXPECT_EQ(print.attribute, 11);  // light cyan on black
        }
        // One wrong pass is enough to report; the later ones would likely repeat the failure.
        if (testing::Test::HasFailure()) break;
    }
}

TYPED_TEST(RunBenchmarkTest, LastPassStaysOnScreenWithTheReferenceValues)
{
    EXPECT_THROW(runBenchmarkOn<TypeParam>(), RecordingEnded);
    const TextScreen& screen = textScreen();
    const auto textAt = [&](int row, int column, std::size_t length) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k)
            text += static_cast<char>(screen.at(row, column + k).code);
        return text;
    };
    // Five cells from column 15 end just before the value at column 20, so this also shows that
    // the two texts do not overlap.
    EXPECT_EQ(textAt(5, 15, 5), " 200 ");
    EXPECT_EQ(textAt(5, 20, 18), " 4.64229177031256 ");
    EXPECT_EQ(textAt(6, 20, 18), " 36.5534057359109 ");
    EXPECT_EQ(textAt(5, 54, 18), " 20.8506149121955 ");
    EXPECT_EQ(textAt(6, 54, 18), " 4.39422874922551 ");
}

}  // namespace
