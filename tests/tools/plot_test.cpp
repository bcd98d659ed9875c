/*
 * Checks the plots of run times drawn from made-up series, in one test down to single pixels.
 * twoSeries builds the data that all the tests draw or lay out, and plotLayoutOf says where on the
 * axis a time has to fall. The pictures go to a temporary folder that is made and removed around
 * each test, and are read back from there. Without cairo only the axis test is built.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/measure/exports.h"

#if QUORIVN_HAS_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace measure;

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the X's, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quorivn-plot-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

// Two series apart on the axis: x87 around 100 us, soft around 130 us, in three processes.
std::vector<PlotSeries> twoSeries()
{
    const auto runs = [](std::int64_t centre) {
        ProcessRuns processes;
        for (int p = 0; p < 3; ++p) {
            std::vector<std::int64_t> times;
            // 21 times, 500 apart, with process p shifted by p * 100. For centre 100000 they reach
            // from 95000 to 105200 over the three processes, and the median of all 63 is 100100.
            for (int k = -10; k <= 10; ++k) times.push_back(centre + k * 500 + p * 100);
            processes.push_back(times);
        }
        return processes;
    };
    return {
        {"x87",  runs(100000)},
        {"soft", runs(130000)}
    };
}

#if QUORIVN_HAS_CAIRO

// The picture is of the stated size, and each series' median is a line of its colour at the
// place on the axis where the data puts its median.
TEST_F(PlotTest, PngOfTheStatedSizeWithTheMediansWhereTheDataPutsThem)
{
    const std::string path = folder + "/runs.png";
    const auto series = twoSeries();
    std::string whyNot;
    ASSERT_TRUE(plotSeries(path, series, "test", whyNot)) << whyNot;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), PlotLayout::width);
    EXPECT_EQ(cairo_image_surface_get_height(image), PlotLayout::height);
    // cairo wants a flush before the pixels are read directly.
    cairo_surface_flush(image);
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const PlotLayout layout = plotLayoutOf(series);
    for (std::size_t k = 0; k < series.size(); ++k) {
        SCOPED_TRACE(series[k].name);
        std::vector<std::int64_t> all;
        for (const auto& runs : series[k].processes)
            all.insert(all.end(), runs.begin(), runs.end());
        const double median = summarize(all).median;
        const PlotColour c = plotColours[k];
        // Above the bars, a row crosses only the medians' lines and their bands.
        const int row = int(PlotLayout::top) + 5;
        double sum = 0;
        int found = 0;
        for (int x = 0; x < PlotLayout::width; ++x) {
            // Rows lie stride bytes apart, which cairo may make more than width * 4.
            const unsigned char* pixel = pixels + row * stride + x * 4;  // B, G, R, A
            const auto near = [](unsigned char byte, double value) {
                return std::abs(int(byte) - int(std::lround(value * 255))) <= 3;
            };
            if (near(pixel[2], c.red) && near(pixel[1], c.green) && near(pixel[0], c.blue)) {
                // Sums the centres of the matching columns: a line over columns 300 and 301 gives
                // a mean of 301.0, the edge between them.
                sum += x + 0.5;
                ++found;
            }
        }
        // Has to stop the test here, since the mean below divides by found.
        ASSERT_GT(found, 0);
        EXPECT_LE(found, 3) << "a line, not a band";
        EXPECT_NEAR(sum / found, layout.xOf(median), 1.0);
    }
    cairo_surface_destroy(image);
}

// Only the path's ending differs from the PNG test's call, so that ending has to choose the
// format.
TEST_F(PlotTest, SvgOfTheStatedSize)
{
    const std::string path = folder + "/runs.svg";
    std::string whyNot;
    ASSERT_TRUE(plotSeries(path, twoSeries(), "test", whyNot)) << whyNot;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string svg = text.str();
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 80);
    EXPECT_NE(svg.find("<svg "), std::string::npos);
    EXPECT_NE(svg.find("width=\"800pt\" height=\"480pt\" viewBox=\"0 0 800 480\""),
              std::string::npos)
        << svg.substr(0, 300);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

#endif

// The axis takes every series from its fastest run, with a margin either side.
TEST(PlotLayout, TheAxisTakesEverySeries)
{
    const PlotLayout layout = plotLayoutOf(twoSeries());
    // 95000 is the fastest x87 run and 135200 the slowest soft one, 130000 + 10 * 500 + 2 * 100.
    // Strict comparisons ask for the margin.
    EXPECT_LT(layout.lowest, 95000);
    EXPECT_GT(layout.highest, 135200);
    EXPECT_DOUBLE_EQ(layout.xOf(layout.lowest), PlotLayout::left);
    EXPECT_DOUBLE_EQ(layout.xOf(layout.highest), PlotLayout::right);
}

}  // namespace
