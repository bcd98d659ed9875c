// Where the benchmark's measured time goes: the whole timed loop of 199 passes on the x87 with
// the display drawn on a pseudo-terminal, against its parts measured in the same run:
//   - the kernel arithmetic alone (the same 199 passes of Y, Z, Y x m4 and Z / d5);
//   - the loop with its polls and console operations but no display behind the screen model;
//   - only writing to the pseudo-terminal the very bytes that one full run sends to it.
// The full loop is the program's own routine, entered as the F1 handler would; it is left at
// the elapsed-time line by an observer that throws, so the score and idle loop do not run.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/benchmark.h"
#include "bench/kernel.h"
#include "console/text_screen.h"
#include "host/screen_renderer.h"
#include "host/terminal.h"
#include "host/x87_errors.h"
#include "runtime/key_traps.h"
#include "support/soft_unit.h"
#include "support/x87_unit.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"

namespace {

// Thrown when the run reaches its elapsed-time line: the 199 passes are behind it.
struct PassesDone {};

constexpr int elapsedLineStart = TextScreen::indexOf(17, 1);

// A pseudo-terminal whose other side is read and thrown away, as a fast terminal would.
class DrainedPty {
public:
    DrainedPty()
    {
        openpty(&master_, &slave_, nullptr, nullptr, nullptr);
        drainer_ = std::thread([this] {
            char buffer[65536];
            while (read(master_, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~DrainedPty()
    {
        close(slave_);
        drainer_.join();
        close(master_);
    }
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::thread drainer_;
};

DrainedPty& pty()
{
    static DrainedPty instance;
    return instance;
}

// The program's display: the screen model's changes drawn on the terminal.
class Display : public ScreenObserver {
public:
    bool draw = true;
    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        if (firstIndex >= elapsedLineStart) throw PassesDone{};
        if (draw) host::drawCells(screen.cells.data(), firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen&) override {}
};

// Records the bytes each change of one run sends, in the renderer the display uses.
class Recorder : public ScreenObserver {
public:
    host::ScreenRenderer renderer{host::glyphSetOfLocale(), host::colourDepthOfEnvironment()};
    std::vector<std::string> writes;
    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        if (firstIndex >= elapsedLineStart) throw PassesDone{};
        std::string bytes;
        renderer.draw(screen.cells.data(), firstIndex, lastIndex, bytes);
        if (!bytes.empty()) writes.push_back(std::move(bytes));
    }
    void consoleRestored(const TextScreen&) override {}
};

void runPasses()
{
    try {
        runBenchmarkOn<X87Unit>();
    } catch (const PassesDone&) {
    }
}

// The run's arithmetic settings and error signal around a benchmark.
struct RunSettings {
    RunSettings()
    {
        takeX87ErrorSignal();
        X87Unit::reset();
    }
    ~RunSettings()
    {
        giveBackX87ErrorSignal();
        x87::reset(0x037F);
    }
};

void TimedLoop_DisplayOnPty(benchmark::State& state)
{
    static bool opened = [] {
        std::string whyNot;
        return host::openTerminalOn(pty().slave(), whyNot);
    }();
    if (!opened) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    RunSettings settings;
    resetTextScreen();
    resetKeyTraps();
    Display display;
    setScreenObserver(&display);
    for (auto _ : state) runPasses();
    setScreenObserver(nullptr);
}
BENCHMARK(TimedLoop_DisplayOnPty)->Unit(benchmark::kMillisecond);

void TimedLoop_ScreenModelOnly(benchmark::State& state)
{
    RunSettings settings;
    resetTextScreen();
    resetKeyTraps();
    Display display;
    display.draw = false;
    setScreenObserver(&display);
    for (auto _ : state) runPasses();
    setScreenObserver(nullptr);
}
BENCHMARK(TimedLoop_ScreenModelOnly)->Unit(benchmark::kMillisecond);

template <typename Unit>
void kernelPasses(benchmark::State& state)
{
    RunSettings settings;
    Unit::reset();
    for (auto _ : state) {
        for (std::int16_t i = kernel::firstPass; i <= kernel::lastPass; ++i) {
            benchmark::DoNotOptimize(i);
            const double y = kernelY<Unit>(i);
            const double z = kernelZ<Unit>(i, y);
            benchmark::DoNotOptimize(scaledY<Unit>(y));
            benchmark::DoNotOptimize(scaledZ<Unit>(z));
        }
    }
}

void KernelArithmeticOnly(benchmark::State& state) { kernelPasses<X87Unit>(state); }
BENCHMARK(KernelArithmeticOnly)->Unit(benchmark::kMillisecond);

// The same passes on the software unit, for the comparison the program exists to make.
void KernelArithmeticOnly_SoftUnit(benchmark::State& state) { kernelPasses<SoftUnit>(state); }
BENCHMARK(KernelArithmeticOnly_SoftUnit)->Unit(benchmark::kMillisecond);

void DisplayBytesOnlyOnPty(benchmark::State& state)
{
    std::vector<std::string> writes;
    {
        RunSettings settings;
        resetTextScreen();
        Recorder recorder;
        setScreenObserver(&recorder);
        runPasses();
        setScreenObserver(nullptr);
        writes = std::move(recorder.writes);
    }
    std::size_t total = 0;
    for (const auto& bytes : writes) total += bytes.size();
    state.counters["writes"] = static_cast<double>(writes.size());
    state.counters["bytes"] = static_cast<double>(total);
    const int fd = pty().slave();
    for (auto _ : state) {
        for (const auto& bytes : writes) {
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
    }
}
BENCHMARK(DisplayBytesOnlyOnPty)->Unit(benchmark::kMillisecond);

}  // namespace

// Wall-clock ratios, as the program's measured time is wall-clock time; the drainer thread's
// share of reading the pseudo-terminal would escape a CPU-time ratio.
class WallTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WallTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"TimedLoop_DisplayOnPty",    "KernelArithmeticOnly"     },
        {"TimedLoop_DisplayOnPty",    "DisplayBytesOnlyOnPty"    },
        {"TimedLoop_DisplayOnPty",    "TimedLoop_ScreenModelOnly"},
        {"TimedLoop_ScreenModelOnly", "KernelArithmeticOnly"     },
        {"DisplayBytesOnlyOnPty",     "TimedLoop_DisplayOnPty"   },
        {"KernelArithmeticOnly",      "TimedLoop_DisplayOnPty"   },
    };
    for (const auto& [measured, anchor] : pairs) {
        const auto m = reporter.times.find(measured);
        const auto a = reporter.times.find(anchor);
        if (m == reporter.times.end() || a == reporter.times.end() || a->second == 0) continue;
        std::printf("ratio (wall) %s / %s = %.3f\n", measured, anchor, m->second / a->second);
    }
    benchmark::Shutdown();
    host::restoreTerminal();
    return 0;
}
