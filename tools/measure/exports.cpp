/*
 * Turns a measured result into text and pictures: a CSV of single runs, a Markdown table of
 * summaries, and the plot with its time axis and median interval. The CSV and the plot take a
 * unit's runs grouped by processesOf, while the table reads the finished summary. None of it
 * changes the result it is given.
 */
#include "tools/measure/exports.h"

#include <algorithm>
#include <cmath>

#include "tools/measure/report.h"

namespace measure {

std::string csvOf(const MeasureResult& result)
{
    std::string text = "unit,process,run,nanoseconds\n";
    for (const UnitResult& unit : result.units) {
        const ProcessRuns processes = processesOf(unit);
        for (std::size_t p = 0; p < processes.size(); ++p)
            for (std::size_t r = 0; r < processes[p].size(); ++r)
                text += unit.name + "," + std::to_string(p + 1) + "," + std::to_string(r + 1) +
                        "," + std::to_string(processes[p][r]) + "\n";
    }
    return text;
}

std::string markdownOf(const MeasureResult& result)
{
    std::string text =
        "| Unit | Runs | Min | Median | Mean | SD | Max | Factor (min) | Factor (median) |\n"
        "|:---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    char number[32];
    for (const UnitResult& unit : result.units) {
        const Summary& s = unit.summary;
        text += "| " + unit.name + " | " + std::to_string(s.runs) + " | ";
        // Nine columns less the unit and its run count leave seven to fill, so the row keeps the
        // table's width.
        if (s.runs == 0) {
            text += "n/a | n/a | n/a | n/a | n/a | n/a | n/a |\n";
            continue;
        }
        text += durationText(s.min) + " | " + durationText(s.median) + " | " +
                durationText(s.mean) + " | " +
                (s.standardDeviation ? durationText(*s.standardDeviation) : "n/a") + " | " +
                durationText(s.max) + " | ";
        std::snprintf(number, sizeof number, "%.1f | ", factorOf(s.min));
        text += number;
        std::snprintf(number, sizeof number, "%.1f |\n", factorOf(s.median));
        text += number;
    }
    return text;
}

RatioInterval medianInterval(const ProcessRuns& processes)
{
    // The median over a denominator of ones is the median itself.
    return hierarchicalMedianRatio(processes,
                                   {
                                       {1, 1}
    },
                                   false);
}

PlotLayout plotLayoutOf(const std::vector<PlotSeries>& series)
{
    PlotLayout layout;
    layout.lowest = INFINITY;
    for (const PlotSeries& s : series) {
        std::vector<std::int64_t> all;
        for (const auto& runs : s.processes) all.insert(all.end(), runs.begin(), runs.end());
        if (all.empty()) continue;
        std::sort(all.begin(), all.end());
        layout.lowest = std::min(layout.lowest, double(all.front()));
        // The index is rounded down: 200 runs give 0.99 * 199 = 197, leaving two slower runs
        // outside the axis, and 10 runs give 8, leaving out the slowest.
        layout.highest =
            std::max(layout.highest, double(all[std::size_t(0.99 * double(all.size() - 1))]));
    }
    // Still infinite when no series had a run; the axis then ends up as 0 to 1.
    if (!std::isfinite(layout.lowest)) layout.lowest = 0;
    // A little room either side, and an axis even when every time is the same.
    const double margin = std::max((layout.highest - layout.lowest) * 0.05, layout.highest * 1e-3);
    // Times from 1000 to 2000 get a margin of 50 and an axis of 950 to 2050; times all at 1000 get
    // 1 and 999 to 1001.
    layout.lowest = std::max(0.0, layout.lowest - margin);
    layout.highest += margin;
    // xOf divides by this span, so it must not be zero.
    if (layout.highest <= layout.lowest) layout.highest = layout.lowest + 1;
    return layout;
}

bool plotResult(const std::string& path, const MeasureResult& result, std::string& whyNot)
{
    std::vector<PlotSeries> series;
    // A unit without runs is left out, so it has no entry among the series.
    for (const UnitResult& unit : result.units)
        if (!unit.runTimes.empty()) series.push_back({unit.name, processesOf(unit)});
    return plotSeries(path, series, "run times of the benchmark's 199 passes", whyNot);
}

}  // namespace measure
