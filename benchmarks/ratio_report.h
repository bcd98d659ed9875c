#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks and then prints, for each pair (measured, anchor), the ratio of
// their CPU times per iteration taken in this one run.
namespace ratio_report {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

inline int runAndPrintRatios(int argc, char** argv,
                             const std::vector<std::pair<std::string, std::string>>& pairs)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [measured, anchor] : pairs) {
        const auto m = reporter.times.find(measured);
        const auto a = reporter.times.find(anchor);
        if (m == reporter.times.end() || a == reporter.times.end() || a->second == 0) continue;
        std::printf("ratio %s / %s = %.3f\n", measured.c_str(), anchor.c_str(),
                    m->second / a->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace ratio_report
