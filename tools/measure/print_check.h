#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
inline constexpr int passRowsWords = passRowsCells * int(sizeof(ScreenCell)) / 8;
using PassRows = std::array<std::uint64_t, passRowsWords>;

// Where a print landed: cell indexes, row-major from 0, inclusive, in one word.
inline std::uint32_t packedRange(int firstIndex, int lastIndex)
{
    return std::uint32_t(firstIndex) << 16 | std::uint32_t(lastIndex);
}

// What a right run prints, from the reference: the range of every print, and for every pass
// rows 5 and 6 as its prints leave them (light cyan on black) with a mask of the cells they
// cover. The eight texts of a pass never overlap, so at the pass's end those rows hold them all.
struct RunExpectation {
    explicit RunExpectation(const ReferenceTable& reference);
    const ReferenceTable& reference;
    std::array<std::uint32_t, printsPerRun> ranges{};
    std::vector<PassRows> rows, mask;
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

// Listens to the console during a run and checks it as it goes, in storage taken once: every
// print's range against the expected one, and after the last print of each pass, rows 5 and 6
// under the pass's mask. That is one compare per print and a masked compare of 320 bytes per
// pass inside the timed interval; only what is wrong is kept, for the report. Passes
// every change on to the display behind it, if there is one.
class PrintChecker final : public ScreenObserver {
public:
    explicit PrintChecker(const RunExpectation& expectation, ScreenObserver* display = nullptr)
        : expectation_(expectation), display_(display)
    {
        // No allocation in a timed run, however many passes are wrong.
        wrongPasses_.reserve(passCount);
        wrongRanges_.reserve(printsPerRun);
    }

    // Forgets the last run.
    void startRun()
    {
        count_ = 0;
        rangesWrong_ = false;
        wrongPasses_.clear();
        wrongRanges_.clear();
    }

    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        const int print = count_++;
        if (print < printsPerRun) [[likely]] {
            if (packedRange(firstIndex, lastIndex) != expectation_.ranges[print]) [[unlikely]]
                noteRange(print, firstIndex, lastIndex);
            if (print % printsPerPass == printsPerPass - 1)
                checkPass(screen, print / printsPerPass);
        }
        if (display_ != nullptr) display_->cellsChanged(screen, firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        if (display_ != nullptr) display_->consoleRestored(screen);
    }

    // After the run: every text of every pass against the reference.
    Verification verification() const;

    int printCount() const { return count_; }
    // The text of a print as rows 5 and 6 held it at the end of its pass, for a print of a pass
    // that was kept (see keptPass); the pass 200 texts are always kept.
    std::string textOf(int print) const;
    bool keptPass(int pass) const;

private:
    void checkPass(const TextScreen& screen, int pass)
    {
        // Straight from the screen, without a copy, which would cost more than the compare.
        const auto* shown = reinterpret_cast<const unsigned char*>(&screen.cells[passRowsStart]);
        const PassRows& expected = expectation_.rows[pass];
        const PassRows& mask = expectation_.mask[pass];
        std::uint64_t differences = 0;
        for (int w = 0; w < passRowsWords; ++w) {
            std::uint64_t word;
            std::memcpy(&word, shown + 8 * w, sizeof word);
            differences |= (word ^ expected[w]) & mask[w];
        }
        if (differences != 0 || rangesWrong_ || pass == passCount - 1) [[unlikely]]
            keepPass(pass, screen);
        rangesWrong_ = false;
    }
    void keepPass(int pass, const TextScreen& screen);
    void noteRange(int print, int firstIndex, int lastIndex);
    // The range of a print: the expected one unless noted otherwise.
    std::uint32_t rangeOf(int print) const;

    const RunExpectation& expectation_;
    ScreenObserver* display_;
    int count_ = 0;
    bool rangesWrong_ = false;  // in the current pass
    struct KeptPass {
        int pass;
        PassRows rows;
    };
    std::vector<KeptPass> wrongPasses_;  // and the last pass
    struct WrongRange {
        int print;
        std::uint32_t range;
    };
    std::vector<WrongRange> wrongRanges_;
};

// "pass 17, Test 2: printed " 12.3 ", expected " 12.4 "".
std::string describe(const Mismatch& mismatch);

}  // namespace measure
