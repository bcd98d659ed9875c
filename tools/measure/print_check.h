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

    // The same for the check, in the four stretches of the rows that the prints can cover (I and
    // the test value beside it, twice per row): per pass the expected words and their masks.
    static constexpr int stretches = 4;
    static constexpr int stretchWords = 6;      // 24 cells: I and a test value of up to 19
    std::array<int, stretches> stretchStart{};  // byte offsets into rows 5 and 6
    struct alignas(64) PassCheck {
        std::array<std::uint64_t, stretches * stretchWords> expected, mask;
    };
    std::vector<PassCheck> checks;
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

// Listens to the console during a run and checks it as it goes, in storage taken once. Every
// print's range is kept, to be compared after the run. Each of the four stretches of a pass is
// compared, under the pass's mask, as late as it can be: just before the next pass overwrites
// it, so that the cells the compare reads were written long enough ago to be read at full speed
// (stretches 0 and 1 after the pass's last print, 2 and 3 after the next pass's second; those of
// pass 200 after the run). Only a pass found wrong is copied, for the report. Passes every
// change on to the display behind it, if there is one.
class PrintChecker final : public ScreenObserver {
public:
    explicit PrintChecker(const RunExpectation& expectation, ScreenObserver* display = nullptr)
        : expectation_(expectation), display_(display)
    {
        // No allocation in a timed run, however many passes are wrong.
        wrongPasses_.reserve(passCount);
    }

    // Forgets the last run.
    void startRun()
    {
        count_ = 0;
        wrongPasses_.clear();
    }

    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        const int print = count_++;
        if (print < printsPerRun) [[likely]] {
            ranges_[print] = packedRange(firstIndex, lastIndex);
            const int k = print % printsPerPass;
            if (k == printsPerPass - 1) {
                checkStretches(screen, print / printsPerPass, 0);
                screen_ = &screen;
            } else if (k == 1 && print > printsPerPass) {
                checkStretches(screen, print / printsPerPass - 1, 2);
            }
        }
        if (display_ != nullptr) [[unlikely]]
            display_->cellsChanged(screen, firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        if (display_ != nullptr) display_->consoleRestored(screen);
    }

    // After the run: every text of every pass against the reference.
    Verification verification() const;

    int printCount() const { return count_; }
    // The text of a print as the screen held it at the end of its pass, for a print of a wrong
    // pass or of pass 200 (while the screen still holds it); empty for the others.
    std::string textOf(int print) const;

private:
    // Stretches first and first + 1 of a pass.
    void checkStretches(const TextScreen& screen, int pass, int first)
    {
        if (differencesIn(screen, pass, first) != 0) [[unlikely]]
            keepPass(pass, screen, first == 0 ? 0 : 2);
    }
    std::uint64_t differencesIn(const TextScreen& screen, int pass, int first) const
    {
        // Straight from the screen, without a copy, which would cost more than the compare.
        const auto* rows = reinterpret_cast<const unsigned char*>(&screen.cells[passRowsStart]);
        const RunExpectation::PassCheck& check = expectation_.checks[pass];
        std::uint64_t differences = 0;
        for (int s = first; s < first + 2; ++s) {
            const unsigned char* stretch = rows + expectation_.stretchStart[s];
            for (int w = 0; w < RunExpectation::stretchWords; ++w) {
                const int k = s * RunExpectation::stretchWords + w;
                std::uint64_t word;
                std::memcpy(&word, stretch + 8 * w, sizeof word);
                differences |= (word ^ check.expected[k]) & check.mask[k];
            }
        }
        return differences;
    }
    // Copies the rows of a wrong pass; prints before firstKept are already the next pass's.
    void keepPass(int pass, const TextScreen& screen, int firstKept);

    struct KeptPass {
        int pass;
        int firstKept;
        PassRows rows;
    };
    const KeptPass* keptPass(int pass) const;
    std::vector<KeptPass> lastPassKept() const;

    const RunExpectation& expectation_;
    ScreenObserver* display_;
    const TextScreen* screen_ = nullptr;
    std::array<std::uint32_t, printsPerRun> ranges_{};
    int count_ = 0;
    std::vector<KeptPass> wrongPasses_;
};

// Writes print `print` of a right run into the screen as the console does, cells and all, and
// gives its range; for measuring the checker without the run around it.
std::uint32_t writeExpectedPrint(const RunExpectation& expectation, int print, TextScreen& screen);

// "pass 17, Test 2: printed " 12.3 ", expected " 12.4 "".
std::string describe(const Mismatch& mismatch);

}  // namespace measure
