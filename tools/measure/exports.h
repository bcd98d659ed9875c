#pragma once

#include <string>
#include <vector>

#include "tools/measure/session.h"
#include "tools/measure/statistics.h"

namespace measure {

// Every run as a row of "unit,process,run,nanoseconds" under that header; processes and runs
// counted from 1.
std::string csvOf(const MeasureResult& result);

// The table of statistics in Markdown: one row per unit.
std::string markdownOf(const MeasureResult& result);

// One distribution of run times to draw: its name, its runs process by process.
struct PlotSeries {
    std::string name;
    ProcessRuns processes;
};

// Where a plot puts what it draws: the size of the picture, and the time axis's span in it.
struct PlotLayout {
    static constexpr int width = 800;
    static constexpr int height = 480;
    static constexpr double left = 70;
    static constexpr double right = width - 20;
    static constexpr double top = 50;  // of the drawing, above it the title and the legend
    static constexpr double bottom = height - 50;
    double lowest = 0, highest = 0;  // nanoseconds at the axis's ends
    // The horizontal position of a time.
    double xOf(double nanoseconds) const
    {
        return left + (nanoseconds - lowest) / (highest - lowest) * (right - left);
    }
};

// The colours of the series in turn, as red, green and blue from 0 to 1; each series' median
// is a line of its colour, unblended, from the drawing's top to its bottom.
struct PlotColour {
    double red, green, blue;
};
inline constexpr PlotColour plotColours[] = {
    {0.12, 0.47, 0.71},
    {1.00, 0.50, 0.05},
    {0.17, 0.63, 0.17},
    {0.84, 0.15, 0.16},
    {0.58, 0.40, 0.74},
    {0.55, 0.34, 0.29},
};

// The axis that takes every series: from the fastest run to the slowest series' 99th
// percentile, a few runs the machine held up left beyond it.
PlotLayout plotLayoutOf(const std::vector<PlotSeries>& series);

// The distributions on one time axis, each as a histogram with its median drawn as a line and
// the median's 95% interval as a band, into an .svg or .png file of PlotLayout's size. False,
// with the reason, on failure, or where the build draws no plots.
bool plotSeries(const std::string& path, const std::vector<PlotSeries>& series,
                const std::string& title, std::string& whyNot);

// The units of a result, plotted.
bool plotResult(const std::string& path, const MeasureResult& result, std::string& whyNot);

// The median of runs made in processes with its 95% interval by the hierarchical bootstrap.
RatioInterval medianInterval(const ProcessRuns& processes);

}  // namespace measure
