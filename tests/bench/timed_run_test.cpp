#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench/benchmark.h"
#include "bench/score.h"
#include "console/formatting.h"
#include "tests/fakes/program_fakes.h"
#include "tests/support_lib/run_settings.h"

// A whole run of F1 on a set wall clock: the clock says when it began and when it ended, the
// display shows the elapsed time, the factor and where it falls on the scale.
namespace {

constexpr std::uint8_t white = 15, yellow = 14;
constexpr std::uint8_t blinking = 128;

// Runs the benchmark between the two clock readings; it ends where the idle loop takes over.
template <typename Unit>
bool runBetween(fakes::ProgramFakes& fakes, const host::WallClock& start,
                const host::WallClock& end)
{
    fakes.clock.set(start);
    fakes.clock.onRead = [&](int read) {
        if (read == 2) fakes.clock.set(end);
        if (read == 3) throw fakes::StopHere{};
    };
    return fakes::runUntilStopped(runBenchmarkOn<Unit>);
}

template <typename Unit>
class TimedRunTest : public RunSettings {
};
TYPED_TEST_SUITE(TimedRunTest, BackEnds);

host::WallClock at(int day, int hours, int minutes, int seconds, int hundredths = 0)
{
    return {hours, minutes, seconds, hundredths, 2026, 12, day};
}

std::string numberText(double value) { return formatNumber(value).str() + " "; }

TYPED_TEST(TimedRunTest, TheElapsedTimeDecidesTheFactorAndItsPlaceOnTheScale)
{
    enum class Shown { Marker, SlowMessage, FastMessage };
    struct Case {
        const char* what;
        host::WallClock start, end;
        const char* seconds;  // row 17, columns 13 to 18
        double factor;
        Shown shown;
        int stretch;  // 1 to 50, with the marker
        int markerColumn;
    };
    // The readings are singles: 36000.12 is held as 36000.12109375, so the run of 0.13 s takes
    // 0.12890625 s in the factor's division.
    // clang-format off
    const Case cases[] = {
        {"two seconds", at(20, 10, 0, 0), at(20, 10, 0, 2), "  2.00", 20.37, Shown::Marker, 4, 22},
        {"one second", at(20, 10, 0, 0), at(20, 10, 0, 1), "  1.00", 40.75, Shown::Marker, 7, 48},
        {"seven seconds, the first stretch", at(20, 9, 59, 58, 50), at(20, 10, 0, 5, 50), "  7.00",
         5.82, Shown::Marker, 1, 60},
        {"slower than the XT", at(20, 14, 59, 59), at(20, 15, 0, 40), " 41.00", 0.99,
         Shown::SlowMessage, 0, 0},
        {"past the graph's end", at(20, 10, 0, 0, 12), at(20, 10, 0, 0, 25), "  0.13", 316.12,
         Shown::FastMessage, 0, 0},
        {"across midnight", at(20, 23, 59, 59), at(21, 0, 0, 1), "  2.00", 20.37, Shown::Marker, 4,
         22},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::ProgramFakes fakes;
        ASSERT_TRUE(runBetween<TypeParam>(fakes, c.start, c.end));
        const auto& display = fakes.display;
        EXPECT_EQ(display.rowText(17, 13, 28), std::string(c.seconds) + " seconds  ");
        EXPECT_EQ(display.cell(17, 13).attribute, white);
        const auto factor = numberText(c.factor);
        EXPECT_EQ(display.rowText(11, 66, 65 + static_cast<int>(factor.size())), factor);
        EXPECT_EQ(display.cell(11, 66).attribute, white);
        switch (c.shown) {
            case Shown::Marker:
                EXPECT_EQ(display.rowText(13, 7, 6 + FactorRange::labelLength),
                          factorRanges[c.stretch - 1].labelText());
                EXPECT_EQ(display.cell(12, c.markerColumn).code, 219);
                EXPECT_EQ(display.cell(12, c.markerColumn).attribute, white | blinking);
                EXPECT_EQ(
                    std::count_if(&display.cell(12, 1), &display.cell(12, 80) + 1,
                                  [](const host::DisplayCell& cell) { return cell.code == 219; }),
                    1)
                    << "one marker on the tick line";
                break;
            case Shown::SlowMessage:
                EXPECT_EQ(display.rowText(13, 9, 8 + static_cast<int>(slowMessage.size())),
                          slowMessage);
                EXPECT_EQ(display.cell(13, 9).attribute, yellow);
                break;
            case Shown::FastMessage:
                EXPECT_EQ(display.rowText(13, 8, 7 + static_cast<int>(fastMessage.size())),
                          fastMessage);
                break;
        }
    }
}

}  // namespace
