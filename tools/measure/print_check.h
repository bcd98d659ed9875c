#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "tools/measure/reference_table.h"

namespace measure {

// Eight prints per pass: I and Test 1, I and Test 2, I and Test 3, I and Test 4.
inline constexpr int printsPerPass = 8;
inline constexpr int printsPerRun = passCount * printsPerPass;

// Rows 5 and 6, where every print of a pass lands, as raw cells in 64-bit words.
inline constexpr int passRowsStart = TextScreen::indexOf(5, 1);
inline constexpr int passRowsCells = 2 * TextScreen::columnCount;
inline constexpr int passRowsWords = passRowsCells * int(sizeof(host::DisplayCell)) / 8;
using PassRows = std::array<std::uint64_t, passRowsWords>;

// Where a print landed: cell indexes, row-major from 0, inclusive, in one word.
inline constexpr std::uint32_t packedRange(int firstIndex, int lastIndex)
{
    return ScreenObserver::packedRange(firstIndex, lastIndex);
}

// What a right run prints, from the reference: the range of every print, and for every pass
// rows 5 and 6 holding its texts (light cyan on black), all other cells zero. The eight texts
// of a pass never overlap, so at the pass's end those rows hold them all.
struct RunExpectation {
    explicit RunExpectation(const ReferenceTable& table);
    const ReferenceTable& reference;
    std::array<std::uint32_t, printsPerRun> ranges{};
    std::vector<PassRows> rows;

    // The four stretches of the rows that the prints cover (I and the test value beside it,
    // twice per row), as cell offsets into rows 5 and 6.
    static constexpr int stretches = 4;
    // I and a test value of up to 19 take 24 cells; 32 make two whole chunks, the cells beyond
    // holding what they held before the run.
    static constexpr int stretchCells = 32;
    std::array<int, stretches> stretchStart{};
};

// 32 bytes compared at once: one instruction where the processor has 32-byte vectors, two or
// more where it has narrower ones.
using CellChunk = unsigned char __attribute__((vector_size(32)));
inline constexpr int chunksPerStretch =
    RunExpectation::stretchCells * int(sizeof(host::DisplayCell)) / int(sizeof(CellChunk));
inline constexpr int chunksPerPass = RunExpectation::stretches * chunksPerStretch;

// A pass's four stretches as a right run leaves them.
struct alignas(64) PassCells {
    CellChunk chunks[chunksPerPass];
};

// One printed text that is not the reference text. pass 0 stands for the run as a whole.
struct Mismatch {
    int pass;
    int text;  // 0 for I, 1 to 4 for Test 1 to Test 4
    std::string printed;
    std::string expected;
};

struct Verification {
    int textsVerified = 0;
    std::vector<Mismatch> mismatches;
};

// The compares a checker is built with: the widest the processor has, or those every processor
// of its kind has (for tests of both).
enum class CompareWidth { Widest, Basic };

// Follows the console during a run and checks it as it goes, in storage taken once. The console
// logs every print's range, to be compared after the run, and calls the checker only after a
// pass's last print, when all its texts are on the screen: the pass's four stretches are then
// compared whole, cell for cell, with what they hold after that pass of a right run begun on the
// same rows: the texts, and around them what earlier prints (or the screen before the run) left
// there. One call and one compare per pass, without a mask, cost the run the least (a call after
// every print, or compares spread over more of its prints, cost it more, though they do no more
// work). Only a pass that differs is copied; its texts are then compared one by one after the
// run, so a difference in the cells around them alone (left by an earlier wrong print) is no
// mismatch. A print too many or too few moves every later call off its pass's end, where the
// compare sees the next pass's first print or a print missing.
class PrintChecker : public ScreenObserver {
public:
    // Always with a log: an operation before the first run is no print of a run.
    void cellsChanged(const TextScreen&, int, int) final {}
    void consoleRestored(const TextScreen&) final {}

    static std::unique_ptr<PrintChecker> make(const RunExpectation& expectation,
                                              CompareWidth width = CompareWidth::Widest);

    // Forgets the last run; the next starts on this screen.
    void startRun(const TextScreen& screen);

    // After the run: every text of every pass against the reference.
    Verification verification() const;

    int printCount() const { return int(next_ - ranges_.data()) + extraPrints_; }
    // Passes copied in the last run for a closer look; none in a right run, so that its timing
    // holds nothing but the compares.
    int passesCopied() const { return int(wrongPasses_.size()); }
    // The text of a print as the screen held it at the end of its pass, for a print of a wrong
    // pass or of pass 200 (while the screen still holds it); empty for the others.
    std::string textOf(int print) const;

protected:
    explicit PrintChecker(const RunExpectation& expectation);

    // markReached, built by each kind of checker for its compares.
    [[gnu::always_inline]] void atPassEnd(const TextScreen& screen)
    {
        const unsigned logged = unsigned(next_ - ranges_.data());
        if (logged < unsigned(printsPerRun)) [[likely]] {
            mark_ = next_ + printsPerPass;
        } else if (logged == unsigned(printsPerRun)) {
            // The spare entry after the run's prints takes any print after them.
            mark_ = next_ + 1;
        } else {
            ++extraPrints_;
            next_ = mark_ = &ranges_[printsPerRun];
            ++mark_;
            return;
        }
        checkPass(screen, logged / printsPerPass - 1);
    }

private:
    [[gnu::always_inline]] void checkPass(const TextScreen& screen, unsigned pass)
    {
        screen_ = &screen;
        // Straight from the screen, without a copy, which would cost more than the compare.
        const auto* rows = reinterpret_cast<const unsigned char*>(&screen.cells[passRowsStart]);
        const PassCells& expected = expected_[pass];
        CellChunk differences{};
        for (int s = 0; s < RunExpectation::stretches; ++s) {
            for (int c = 0; c < chunksPerStretch; ++c) {
                CellChunk chunk;
                std::memcpy(&chunk, rows + stretchBytes_[s] + sizeof chunk * c, sizeof chunk);
                differences |= chunk ^ expected.chunks[s * chunksPerStretch + c];
            }
        }
        std::uint64_t words[sizeof differences / 8];
        std::memcpy(words, &differences, sizeof words);
        std::uint64_t any = 0;
        for (const std::uint64_t word : words) any |= word;
        if (any != 0) [[unlikely]]
            keepPass(int(pass), screen);
    }
    // The stretches after every pass of a right run begun on these rows.
    void expectFrom(const PassRows& startRows);
    // Copies the rows of a pass that differs.
    void keepPass(int pass, const TextScreen& screen);

    struct KeptPass {
        int pass;
        PassRows rows;
    };
    const KeptPass* keptPass(int pass) const;

    const RunExpectation& expectation_;
    std::array<int, RunExpectation::stretches> stretchBytes_{};  // into rows 5 and 6
    std::vector<PassCells> expected_;
    PassRows expectedFrom_{};  // the rows expected_ was made for
    bool expecting_ = false;
    const TextScreen* screen_ = nullptr;
    // The log: every print's range, and one spare entry for the prints after a run's last.
    std::array<std::uint32_t, printsPerRun + 1> ranges_{};
    int extraPrints_ = 0;
    std::vector<KeptPass> wrongPasses_;
};

// Writes print `print` of a right run into the screen as the console does, cells and all, and
// gives its range; for measuring the checker without the run around it.
std::uint32_t writeExpectedPrint(const RunExpectation& expectation, int print, TextScreen& screen);

// "pass 17, Test 2: printed " 12.3 ", expected " 12.4 "".
std::string describe(const Mismatch& mismatch);

}  // namespace measure
