// The plots, through cairo: a build without it says so.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/measure/exports.h"
#include "tools/measure/output_file.h"
#include "tools/measure/report.h"

#if QUORIVN_HAS_CAIRO
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

namespace measure {

#if QUORIVN_HAS_CAIRO

namespace {

constexpr double plotTop = PlotLayout::top;
constexpr double plotBottom = PlotLayout::bottom;
constexpr int bins = 80;

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Paints in layers, later ones over earlier. It reports no failure itself: cairo keeps the first
// error in cr and ignores the drawing after it, and plotSeries asks for it at the end.
void draw(cairo_t* cr, const std::vector<PlotSeries>& series, const std::string& title)
{
    const PlotLayout layout = plotLayoutOf(series);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, PlotLayout::left, 20);
    cairo_show_text(cr, title.c_str());

    const double binWidth = (layout.highest - layout.lowest) / bins;
    // The bars reach 80% of the height, so that the medians' lines stand above them.
    const double barSpace = (plotBottom - plotTop) * 0.8;
    double legendX = PlotLayout::left;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const PlotColour c = plotColours[k % std::size(plotColours)];
        std::vector<int> counts(bins);
        // The bars pool the runs of all processes, while medianInterval below gets them still
        // grouped by process.
        for (const auto& runs : series[k].processes)
            for (const std::int64_t t : runs) {
                // With lowest at 1000 and a bin width of 10, a time of 1795 falls in bin 79; 1800
                // gives 80 and is left out of the bars, as is a time further right. The cast cuts
                // towards zero, so 995 still lands in bin 0.
                const int bin = int((double(t) - layout.lowest) / binWidth);
                if (bin >= 0 && bin < bins) ++counts[std::size_t(bin)];
            }
        // Bars are scaled to the series' own fullest bin, so they compare shapes, not numbers of
        // runs: with 20 runs there, a bin of 5 gets a quarter of barSpace.
        const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
        const RatioInterval median = medianInterval(series[k].processes);
        // The median's interval as a band, the distribution as bars, the median as a line.
        if (median.low && median.high) {
            const double low = layout.xOf(*median.low), high = layout.xOf(*median.high);
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, 0.2);
            cairo_rectangle(cr, low, plotTop, std::max(1.0, high - low), plotBottom - plotTop);
            cairo_fill(cr);
        }
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, 0.35);
        for (int b = 0; b < bins; ++b) {
            if (counts[std::size_t(b)] == 0) continue;
            const double x0 = layout.xOf(layout.lowest + b * binWidth);
            const double x1 = layout.xOf(layout.lowest + (b + 1) * binWidth);
            const double h = barSpace * counts[std::size_t(b)] / most;
            // y grows downwards, hence the top edge at plotBottom - h. The bars gather in one
            // path, filled once after the loop, so that touching edges do not blend twice.
            cairo_rectangle(cr, x0, plotBottom - h, x1 - x0, h);
        }
        cairo_fill(cr);
        cairo_set_source_rgb(cr, c.red, c.green, c.blue);
        cairo_set_line_width(cr, 2);
        const double x = layout.xOf(median.ratio);
        cairo_move_to(cr, x, plotTop);
        cairo_line_to(cr, x, plotBottom);
        cairo_stroke(cr);
        // The legend: the series' colour, name and median.
        cairo_rectangle(cr, legendX, 30, 10, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, legendX + 14, 40);
        const std::string label = series[k].name + ", median " + durationText(median.ratio);
        cairo_show_text(cr, label.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.c_str(), &extents);
        legendX += 14 + extents.x_advance + 20;
    }
    // The time axis with five marks.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // A line is centred on its path: with a whole plotBottom, the half puts this one, 1 wide, on a
    // single row of pixels instead of half on each of two.
    cairo_move_to(cr, PlotLayout::left, plotBottom + 0.5);
    cairo_line_to(cr, PlotLayout::right, plotBottom + 0.5);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 11);
    for (int mark = 0; mark <= 4; ++mark) {
        // Multiplied before the division, in double, so the quarter is not cut to a whole number:
        // from 1000 to 2000, mark 1 stands at 1250.
        const double t = layout.lowest + (layout.highest - layout.lowest) * mark / 4;
        const double x = layout.xOf(t);
        cairo_move_to(cr, x, plotBottom);
        cairo_line_to(cr, x, plotBottom + 5);
        cairo_stroke(cr);
        const std::string text = durationText(t);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        cairo_move_to(cr, x - extents.x_advance / 2, plotBottom + 20);
        cairo_show_text(cr, text.c_str());
    }
    cairo_move_to(cr, PlotLayout::left, PlotLayout::height - 10);
    cairo_show_text(cr, "run time; bars: runs, line: median, band: its 95% interval");
}

}  // namespace

bool plotSeries(const std::string& path, const std::vector<PlotSeries>& series,
                const std::string& title, std::string& whyNot)
{
    // The size is checked first, as size() - 4 would wrap round for a shorter path. The compare
    // minds case, and whatever does not end in .svg becomes a PNG.
    const bool svg = path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
    // Both formats are gathered here through appendTo, piece by piece, so it has to outlive the
    // surface; the file is touched only once the drawing has succeeded.
    std::string bytes;
    cairo_surface_t* surface =
        svg ? cairo_svg_surface_create_for_stream(appendTo, &bytes, PlotLayout::width,
                                                  PlotLayout::height)
            : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PlotLayout::width,
                                         PlotLayout::height);
    cairo_t* cr = cairo_create(surface);
    draw(cr, series, title);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && !svg)
        status = cairo_surface_write_to_png_stream(surface, appendTo, &bytes);
    // The SVG's last bytes reach the callback here, so bytes is whole only from now on, and the
    // surface's status is asked for afterwards.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    // Has to go before the reset below, which cairo allows only when none of its objects is left.
    cairo_surface_destroy(surface);
    // The fonts' caches are given back: a plot is drawn once, and what they hold would outlive
    // it as memory nothing frees.
    cairo_debug_reset_static_data();
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS) {
        whyNot = std::string("cannot be drawn: ") + cairo_status_to_string(status);
        return false;
    }
    // Written as every result file is: never over what is no regular file.
    return writeOutputFile(path, bytes, whyNot);
}

#else

// The same signature as with cairo, so callers need no condition of their own; it touches no file.
bool plotSeries(const std::string&, const std::vector<PlotSeries>&, const std::string&,
                std::string& whyNot)
{
    whyNot = "this build draws no plots (it was made without cairo)";
    return false;
}

#endif

}  // namespace measure
