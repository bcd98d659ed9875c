// What the display writes to the terminal, against a renderer that positions and colours every
// cell afresh: bytes for a benchmark pass (eight prints into rows 5 and 6) and for the main
// screen's background fill (one cell per draw), and the time per draw, through a real pty too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "benchmarks/ratio_report.h"
#include "host/screen_renderer.h"
#include "host/terminal.h"
#include "tests/support_lib/naive_display.h"

namespace {

using Screen = std::array<host::DisplayCell, host::displayRows * host::displayColumns>;

// Prints a text into the model as the console does, returning the range drawn.
std::pair<int, int> print(Screen& screen, int row, int column, const std::string& text,
                          std::uint8_t attribute)
{
    const int first = (row - 1) * host::displayColumns + column - 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        screen[first + i] = {static_cast<std::uint8_t>(text[i]), attribute};
    return {first, first + static_cast<int>(text.size()) - 1};
}

// A number as the program prints it: a sign place in front, a space behind.
std::string numberText(double value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.14g", value);
    return std::string(" ") + digits + " ";
}

// The eight prints of pass i: I and the four results at their places on rows 5 and 6, as
// 3-20 character texts whose digits change from pass to pass.
struct Print {
    int row, column;
    std::string text;
};
std::array<Print, 8> passPrints(int i)
{
    const double y = std::log(std::pow(std::sqrt(i * 0.75), 2.5)) * 1.25;
    const double z = std::pow(y, 1.5) * 0.91;
    const std::string number = numberText(i);
    return {
        {{5, 15, number},
         {5, 20, numberText(y)},
         {6, 15, number},
         {6, 20, numberText(y * 7.874)},
         {5, 49, number},
         {5, 54, numberText(z)},
         {6, 49, number},
         {6, 54, numberText(z * 0.2107)}}
    };
}

Screen clearedScreen()
{
    Screen screen;
    screen.fill({' ', 0x07});
    return screen;
}

using DrawFunction = void (*)(void* context, const Screen&, int, int, std::string&);

void drawWithRenderer(void* renderer, const Screen& screen, int first, int last, std::string& out)
{
    static_cast<host::ScreenRenderer*>(renderer)->draw(screen.data(), first, last, out);
}

void drawNaively(void*, const Screen& screen, int first, int last, std::string& out)
{
    naive_display::draw(screen.data(), first, last, host::displayRows, host::displayColumns, out);
}

// Bytes for all 199 passes, after the screen was cleared and drawn.
std::size_t passBytes(DrawFunction draw, void* context)
{
    Screen screen = clearedScreen();
    std::string out;
    draw(context, screen, 0, 1999, out);
    out.clear();
    std::size_t total = 0;
    for (int i = 2; i <= 200; ++i) {
        for (const auto& p : passPrints(i)) {
            const auto [first, last] = print(screen, p.row, p.column, p.text, 0x0B);
            draw(context, screen, first, last, out);
        }
        total += out.size();
        out.clear();
    }
    return total;
}

// Bytes for rows 1-24 filled with the light shade, one cell per draw.
std::size_t fillBytes(DrawFunction draw, void* context)
{
    Screen screen = clearedScreen();
    std::string out;
    draw(context, screen, 0, 1999, out);
    out.clear();
    for (int index = 0; index < 1920; ++index) {
        screen[index] = {176, 0x07};
        draw(context, screen, index, index, out);
    }
    return out.size();
}

void Pass_Renderer(benchmark::State& state)
{
    host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    Screen screen = clearedScreen();
    std::string out;
    renderer.draw(screen.data(), 0, 1999, out);
    int i = 2;
    for (auto _ : state) {
        out.clear();
        for (const auto& p : passPrints(i)) {
            const auto [first, last] = print(screen, p.row, p.column, p.text, 0x0B);
            renderer.draw(screen.data(), first, last, out);
        }
        benchmark::DoNotOptimize(out.data());
        i = i == 200 ? 2 : i + 1;
    }
    state.SetItemsProcessed(state.iterations() * 8);  // draws
}
BENCHMARK(Pass_Renderer);

void Pass_Naive(benchmark::State& state)
{
    Screen screen = clearedScreen();
    std::string out;
    int i = 2;
    for (auto _ : state) {
        out.clear();
        for (const auto& p : passPrints(i)) {
            const auto [first, last] = print(screen, p.row, p.column, p.text, 0x0B);
            drawNaively(nullptr, screen, first, last, out);
        }
        benchmark::DoNotOptimize(out.data());
        i = i == 200 ? 2 : i + 1;
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(Pass_Naive);

// The texts of the passes alone, to take their making out of the figures above.
void Pass_TextsOnly(benchmark::State& state)
{
    Screen screen = clearedScreen();
    int i = 2;
    for (auto _ : state) {
        for (const auto& p : passPrints(i)) {
            const auto range = print(screen, p.row, p.column, p.text, 0x0B);
            benchmark::DoNotOptimize(range);
        }
        i = i == 200 ? 2 : i + 1;
    }
}
BENCHMARK(Pass_TextsOnly);

// The display itself on a pty whose other side a thread reads all the time: what a draw costs
// the benchmark's loop, the write included.
void Pass_ThroughPty(benchmark::State& state)
{
    static int slave = -1;
    if (slave < 0) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            state.SkipWithError("no pty");
            return;
        }
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::string whyNot;
        if (slave < 0 || !host::openTerminalOn(slave, whyNot)) {
            state.SkipWithError("the display does not open on the pty");
            return;
        }
        std::thread([master] {
            char buffer[65536];
            while (read(master, buffer, sizeof buffer) > 0) {
            }
        }).detach();
    }
    Screen screen = clearedScreen();
    host::drawCells(screen.data(), 0, 1999);
    int i = 2;
    for (auto _ : state) {
        for (const auto& p : passPrints(i)) {
            const auto [first, last] = print(screen, p.row, p.column, p.text, 0x0B);
            host::drawCells(screen.data(), first, last);
        }
        i = i == 200 ? 2 : i + 1;
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(Pass_ThroughPty);

}  // namespace

int main(int argc, char** argv)
{
    host::ScreenRenderer forPasses(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    host::ScreenRenderer forFill(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    const double passRenderer = passBytes(drawWithRenderer, &forPasses) / 199.0;
    const double passNaive = passBytes(drawNaively, nullptr) / 199.0;
    const std::size_t fillRenderer = fillBytes(drawWithRenderer, &forFill);
    const std::size_t fillNaive = fillBytes(drawNaively, nullptr);
    std::printf("bytes per benchmark pass: renderer %.1f, naive %.1f, naive / renderer = %.2f\n",
                passRenderer, passNaive, passNaive / passRenderer);
    std::printf("bytes for the 1920-cell fill: renderer %zu, naive %zu, naive / renderer = %.2f\n",
                fillRenderer, fillNaive, double(fillNaive) / fillRenderer);
    const int result = ratio_report::runAndPrintRatios(argc, argv,
                                                       {
                                                           {"Pass_Naive",      "Pass_Renderer" },
                                                           {"Pass_Renderer",   "Pass_TextsOnly"},
                                                           {"Pass_ThroughPty", "Pass_Renderer" }
    });
    host::restoreTerminal();
    return result;
}
