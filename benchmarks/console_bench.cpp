// The number texts of the timed loop against the standard library's own correctly rounded
// conversion, to_chars with 15 digits after the point: the same 16-digit expansion that
// formatNumber starts from. The summary prints each cost as a ratio to that anchor.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/formatting.h"
#include "console/text_screen.h"
#include "test_hooks/text_screen_hooks.h"

namespace {

constexpr std::size_t valueCount = 4096;  // cycled through, so that no one value is learnt

// Magnitudes spread from 1e-5 to 1e15, both signs: every form of the text turns up.
const std::vector<double>& doubles()
{
    static const std::vector<double> values = [] {
        // The fixed seed makes runs of one build use the same values, so their times can be
        // compared.
        std::mt19937_64 random(1990);
        std::uniform_real_distribution<double> decade(-5, 15);
        std::vector<double> v(valueCount);
        // The exponent is drawn evenly, not the value, so each decade gets a like share; 2.5, for
        // example, gives about 316. Were the values drawn evenly, about nine in ten would lie
        // above 1e14.
        for (auto& value : v) value = std::pow(10.0, decade(random)) * (random() % 2 ? 1 : -1);
        return v;
    }();
    return values;
}

// The same values narrowed to float, so that the single and double benchmarks cover like
// magnitudes.
const std::vector<float>& singles()
{
    static const std::vector<float> values = [] {
        std::vector<float> v;
        for (const double value : doubles()) v.push_back(static_cast<float>(value));
        return v;
    }();
    return values;
}

void toCharsDouble(benchmark::State& state)
{
    // Fetched before the loop, so that building the values on the first call is not timed.
    const auto& values = doubles();
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        // The longest text has a sign, a digit, the point, 15 digits and a four-character
        // exponent, 22 in all, so it fits in the buffer and the error code needs no test.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ % valueCount],
                                          std::chars_format::scientific, 15);
        // Without these two the compiler could drop the conversion, as nothing reads the buffer.
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
}

void formatNumberDouble(benchmark::State& state)
{
    const auto& values = doubles();
    std::size_t i = 0;
    for (auto _ : state) {
        const NumberText text = formatNumber(values[i++ % valueCount]);
        benchmark::DoNotOptimize(text);
    }
}

void toCharsSingle(benchmark::State& state)
{
    const auto& values = singles();
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                          static_cast<double>(values[i++ % valueCount]),
                                          std::chars_format::scientific, 15);
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
}

void formatNumberSingle(benchmark::State& state)
{
    const auto& values = singles();
    std::size_t i = 0;
    for (auto _ : state) {
        const NumberText text = formatNumber(values[i++ % valueCount]);
        benchmark::DoNotOptimize(text);
    }
}

// As the timed loop prints: a move, then the number with a line end.
void printNumberDouble(benchmark::State& state)
{
    resetTextScreen();
    setScreenObserver(nullptr);
    const auto& values = doubles();
    std::size_t i = 0;
    for (auto _ : state) {
        // The line end moves the cursor off the row, so every iteration has to place it again.
        locate(5, 20);
        printNumber(values[i++ % valueCount], LineEnd::Yes);
    }
    benchmark::DoNotOptimize(textScreen().cells.data());
}

void printNumberInteger(benchmark::State& state)
{
    resetTextScreen();
    setScreenObserver(nullptr);
    std::int16_t i = 2;
    for (auto _ : state) {
        locate(5, 15);
        printNumber(i, LineEnd::Yes);
        // Goes through 2 to 200 as the benchmark's passes do, then starts again; the cast is there
        // because i + 1 is an int.
        i = static_cast<std::int16_t>(i == 200 ? 2 : i + 1);
    }
    benchmark::DoNotOptimize(textScreen().cells.data());
}

// These function names are also the keys that ratio looks up in main; if a name changes in one
// place only, its ratios are silently left out.
BENCHMARK(toCharsDouble);
BENCHMARK(formatNumberDouble);
BENCHMARK(toCharsSingle);
BENCHMARK(formatNumberSingle);
BENCHMARK(printNumberDouble);
BENCHMARK(printNumberInteger);

// Keeps each benchmark's time per iteration for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregates such as means are passed over. With repetitions each run overwrites the one
        // before, so the last one counts.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so whatever is left was not recognised and ends
    // the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.nanoseconds;
    const auto ratio = [&](const char* name, const char* anchor) {
        // A filter on the command line can leave a benchmark out; at would then throw, so the line
        // is skipped instead.
        if (!t.contains(name) || !t.contains(anchor)) return;
        // A time of 150 ns against an anchor of 100 ns prints 1.50; below 1 the first name is the
        // faster.
        std::printf("%-20s / %-14s = %.2f\n", name, anchor, t.at(name) / t.at(anchor));
    };
    std::printf("\nRatios to to_chars(value, scientific, 15), same run:\n");
    ratio("formatNumberDouble", "toCharsDouble");
    ratio("formatNumberSingle", "toCharsSingle");
    ratio("formatNumberSingle", "toCharsDouble");
    ratio("printNumberDouble", "toCharsDouble");
    ratio("printNumberInteger", "toCharsDouble");
    return 0;
}
