// CPU use of the running program while it sits in its idle loop, over ten seconds of the
// monotonic clock, as a share of one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

// User plus system time of a process so far, in seconds.
double cpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void IdleLoop_CpuShareOverTenSeconds(benchmark::State& state)
{
    for (auto _ : state) {
        e2e::SessionOptions options;
        options.command = {QUORIVN_BINARY};
        e2e::TerminalSession session(options);
        if (!e2e::waitForMainScreen(session)) {
            state.SkipWithError("the main screen did not appear");
            return;
        }
        const double before = cpuSeconds(session.pid());
        const auto start = std::chrono::steady_clock::now();
        // Keep taking in the program's output while it idles, as a terminal would.
        session.waitUntil([](e2e::TerminalSession&) { return false; }, std::chrono::seconds(10));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double used = cpuSeconds(session.pid()) - before;
        state.counters["cpu_percent_of_a_core"] = 100.0 * used / wall;
        state.SetIterationTime(wall);
        session.send(e2e::keys::f10);
        session.waitForExit();
    }
}
BENCHMARK(IdleLoop_CpuShareOverTenSeconds)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
