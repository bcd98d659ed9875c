/*
 * Works out what a right run prints, checks a run against it pass by pass, and explains afterwards
 * what was wrong. RunExpectation turns the reference texts into a range for every print and a
 * picture of rows 5 and 6 for every pass. A checker lays those pictures over the screen a run
 * starts from, which gives the cells to compare at the pass ends. startRun has to come before a
 * run, because it rewinds the log and drops the copies of wrong passes. verification and textOf
 * read that log and those copies, so they belong between the end of a run and the next startRun.
 */
#include "tools/measure/print_check.h"

#include <algorithm>
#include <stdexcept>

namespace measure {

namespace {

// Row and column count from 1; text is an index into the five texts of a pass, 0 for I.
struct Place {
    int row, column, text;
};
constexpr Place places[printsPerPass] = {
    {5, 15, 0},
    {5, 20, 1},
    {6, 15, 0},
    {6, 20, 2},
    {5, 49, 0},
    {5, 54, 3},
    {6, 49, 0},
    {6, 54, 4}
};

// Light cyan on black, as the run prints.
constexpr std::uint8_t printAttribute = 11;

// Turns a cell index back into a place counted from 1: with 80 columns, index 334 gives 334 / 80 +
// 1 = row 5 and 334 % 80 + 1 = column 15.
std::string placeText(int cellIndex)
{
    return "row " + std::to_string(cellIndex / TextScreen::columnCount + 1) + " column " +
           std::to_string(cellIndex % TextScreen::columnCount + 1);
}

// These two undo packedRange, first cell in the upper 16 bits and last cell in the lower 16, and
// have to change together with it.
int firstOf(std::uint32_t range) { return int(range >> 16); }
int lastOf(std::uint32_t range) { return int(range & 0xFFFF); }

// The offset counts cells from the start of row 5, not from the top of the screen. Going through
// bytes and memcpy lets cells be stored in an array of 64-bit words without breaking the aliasing
// rules.
void setCell(PassRows& rows, int offset, host::DisplayCell cell)
{
    std::memcpy(reinterpret_cast<unsigned char*>(rows.data()) + offset * sizeof(host::DisplayCell),
                &cell, sizeof cell);
}

host::DisplayCell cellOf(const PassRows& rows, int offset)
{
    host::DisplayCell cell;
    std::memcpy(&cell, reinterpret_cast<const unsigned char*>(rows.data()) + offset * sizeof cell,
                sizeof cell);
    return cell;
}

}  // namespace

RunExpectation::RunExpectation(const ReferenceTable& table) : reference(table), rows(passCount)
{
    // Stretch s holds prints 2s and 2s + 1 of every pass: from the first cell any of them prints
    // to the last.
    std::array<int, stretches> firstCell, lastCell;
    // Both start beyond the opposite end, so the first print of a stretch replaces them whatever
    // its place.
    firstCell.fill(passRowsCells);
    lastCell.fill(-1);
    for (int pass = 0; pass < passCount; ++pass) {
        for (int k = 0; k < printsPerPass; ++k) {
            const Place& place = places[k];
            const std::string& text = table[pass][place.text];
            const int first = TextScreen::indexOf(place.row, place.column);
            // The last cell is inclusive, hence the - 1: a text of 5 characters at index 334 takes
            // 334 to 338.
            ranges[pass * printsPerPass + k] = packedRange(first, first + int(text.size()) - 1);
            for (std::size_t c = 0; c < text.size(); ++c)
                setCell(rows[pass], first - passRowsStart + int(c),
                        {std::uint8_t(text[c]), printAttribute});
            firstCell[k / 2] = std::min(firstCell[k / 2], first - passRowsStart);
            lastCell[k / 2] =
                std::max(lastCell[k / 2], first - passRowsStart + int(text.size()) - 1);
        }
    }
    for (int s = 0; s < stretches; ++s) {
        if (lastCell[s] - firstCell[s] + 1 > stretchCells)
            throw std::logic_error("a reference text does not fit its place");
        // Kept inside the rows, moving back where a stretch would run over their end.
        stretchStart[s] = std::min(firstCell[s], passRowsCells - stretchCells);
    }
}

namespace {

// The checker with the compares every processor of its kind has.
class BasicChecker final : public PrintChecker {
public:
    explicit BasicChecker(const RunExpectation& expectation) : PrintChecker(expectation) {}
    void markReached(const TextScreen& screen) override { atPassEnd(screen); }
};

#if defined(__x86_64__) || defined(__i386__)
// The same built for 32-byte compares, where the processor has them: a run's checking costs a
// good part less.
class WideChecker final : public PrintChecker {
public:
    explicit WideChecker(const RunExpectation& expectation) : PrintChecker(expectation) {}
    // The target attribute covers this function alone. atPassEnd and checkPass are forced inline,
    // so their vector compares are built here with AVX2, while the rest of the program still runs
    // on processors without it.
    [[gnu::target("avx2")]] void markReached(const TextScreen& screen) override
    {
        atPassEnd(screen);
    }
};
#endif

}  // namespace

std::unique_ptr<PrintChecker> PrintChecker::make(const RunExpectation& expectation,
                                                 [[maybe_unused]] CompareWidth width)
{
#if defined(__x86_64__) || defined(__i386__)
    // The test is made at run time because a WideChecker on a processor without AVX2 would stop at
    // an illegal instruction. Asking for Widest there gives the basic checker instead.
    if (width == CompareWidth::Widest && __builtin_cpu_supports("avx2"))
        return std::make_unique<WideChecker>(expectation);
#endif
    return std::make_unique<BasicChecker>(expectation);
}

// The expectation is held by reference, as is the table inside it, so both must outlive the
// checker.
PrintChecker::PrintChecker(const RunExpectation& expectation)
    : expectation_(expectation), expected_(passCount)
{
    next_ = ranges_.data();
    mark_ = next_ + printsPerPass;
    // Cell offsets become byte offsets once, here, so that the timed compare has no multiplication
    // by the cell size left to do.
    for (int s = 0; s < RunExpectation::stretches; ++s)
        stretchBytes_[s] = expectation.stretchStart[s] * int(sizeof(host::DisplayCell));
    // No allocation in a timed run, however many passes are wrong.
    wrongPasses_.reserve(passCount);
}

// Old ranges stay in the log; moving next_ back is enough, since verification looks at the ranges
// once the count shows that all of them were written anew.
void PrintChecker::startRun(const TextScreen& screen)
{
    next_ = ranges_.data();
    mark_ = next_ + printsPerPass;
    extraPrints_ = 0;
    wrongPasses_.clear();
    PassRows startRows;
    std::memcpy(startRows.data(), &screen.cells[passRowsStart], sizeof startRows);
    // Made again only when the rows differ from last time: after a right run they are those it
    // left, so from the second run on this is a compare.
    if (!expecting_ || startRows != expectedFrom_) expectFrom(startRows);
}

// Plays a right run on a copy of the starting rows. The rows carry over from pass to pass, because
// a short text leaves the end of a longer earlier one standing, and the real screen shows that
// too.
void PrintChecker::expectFrom(const PassRows& startRows)
{
    PassRows rows = startRows;
    auto* cells = reinterpret_cast<unsigned char*>(rows.data());
    for (int pass = 0; pass < passCount; ++pass) {
        const auto* texts = reinterpret_cast<const unsigned char*>(expectation_.rows[pass].data());
        for (int k = 0; k < printsPerPass; ++k) {
            const std::uint32_t range = expectation_.ranges[pass * printsPerPass + k];
            const std::size_t offset = (firstOf(range) - passRowsStart) * sizeof(host::DisplayCell);
            std::memcpy(cells + offset, texts + offset,
                        (lastOf(range) - firstOf(range) + 1) * sizeof(host::DisplayCell));
        }
        // The snapshot comes after all eight texts of the pass are laid down, matching the moment
        // the screen is compared.
        for (int s = 0; s < RunExpectation::stretches; ++s)
            std::memcpy(&expected_[pass].chunks[s * chunksPerStretch], cells + stretchBytes_[s],
                        chunksPerStretch * sizeof(CellChunk));
    }
    expectedFrom_ = startRows;
    expecting_ = true;
}

// The copy has to be made at once, as the next pass prints over the same rows.
void PrintChecker::keepPass(int pass, const TextScreen& screen)
{
    KeptPass& kept = wrongPasses_.emplace_back();
    kept.pass = pass;
    std::memcpy(kept.rows.data(), &screen.cells[passRowsStart], sizeof kept.rows);
}

// Null means that the pass compared equal or was not reached. The pointer goes into wrongPasses_,
// so it holds until the next startRun or keepPass.
const PrintChecker::KeptPass* PrintChecker::keptPass(int pass) const
{
    for (const KeptPass& kept : wrongPasses_)
        if (kept.pass == pass) return &kept;
    return nullptr;
}

// print counts from 0 over the whole run and must be below printsPerRun; print 1591 / 8 gives pass
// index 198, the last.
std::string PrintChecker::textOf(int print) const
{
    const int pass = print / printsPerPass;
    const unsigned char* rows = nullptr;
    if (const KeptPass* kept = keptPass(pass))
        rows = reinterpret_cast<const unsigned char*>(kept->rows.data());
    else if (pass == passCount - 1 && screen_ != nullptr)
        rows = reinterpret_cast<const unsigned char*>(&screen_->cells[passRowsStart]);
    if (rows == nullptr) return {};
    std::string text;
    for (int cell = firstOf(ranges_[print]); cell <= lastOf(ranges_[print]); ++cell) {
        const int offset = cell - passRowsStart;
        // A range can lead outside rows 5 and 6 when a print landed in the wrong place. Nothing of
        // it was kept there, so the text is cut short and marked.
        if (offset < 0 || offset >= passRowsCells) return text + "...";
        text += char(rows[offset * sizeof(host::DisplayCell)]);
    }
    return text;
}

Verification PrintChecker::verification() const
{
    Verification result;
    // With a print too many or too few, log entries no longer line up with their passes, and
    // comparing them would report a flood of false mismatches. One mismatch for the whole run
    // replaces them, and textsVerified stays 0.
    if (printCount() != printsPerRun) {
        result.mismatches.push_back({0, 0, std::to_string(printCount()) + " prints",
                                     std::to_string(printsPerRun) + " prints"});
        return result;
    }
    result.textsVerified = passCount * textsPerPass;
    // The length comes from the expected ranges, which leaves the spare entry at the end of
    // ranges_ out of the compare.
    const bool rangesRight =
        std::equal(expectation_.ranges.begin(), expectation_.ranges.end(), ranges_.begin());
    if (rangesRight && wrongPasses_.empty()) return result;

    for (int pass = 0; pass < passCount; ++pass) {
        const KeptPass* keptRows = keptPass(pass);
        bool wrong[textsPerPass] = {};
        std::string printed[textsPerPass];
        for (int k = 0; k < printsPerPass; ++k) {
            const int print = pass * printsPerPass + k;
            const int text = places[k].text;
            const std::uint32_t range = ranges_[print];
            const bool rangeRight = range == expectation_.ranges[print];
            const bool shownKept = keptRows != nullptr;
            // A text is reported once per pass, at the first print of it found wrong. A print with
            // the right range in a pass that was not copied needs no look: its cells already
            // compared equal.
            if (wrong[text] || (rangeRight && !shownKept)) continue;
            std::string shown;
            bool inColour = true;
            for (int cell = firstOf(range); shownKept && cell <= lastOf(range); ++cell) {
                const int offset = cell - passRowsStart;
                if (offset < 0 || offset >= passRowsCells) break;
                const host::DisplayCell c = cellOf(keptRows->rows, offset);
                shown += char(c.code);
                inColour = inColour && c.attribute == printAttribute;
            }
            // Without a copy the characters are gone, but the range still tells the length: 334 to
            // 339 becomes "a text of 6 characters".
            const std::string quoted =
                shownKept ? "\"" + shown + "\""
                          : "a text of " + std::to_string(lastOf(range) - firstOf(range) + 1) +
                                " characters";
            // The place is judged first, then the text, then the colour, so a print wrong in
            // several ways is described by the first of them. If all three hold, the pass was
            // copied for cells around this text and nothing is added.
            if (firstOf(range) != firstOf(expectation_.ranges[print])) {
                wrong[text] = true;
                printed[text] = quoted + " at " + placeText(firstOf(range));
            } else if (!shownKept || shown != expectation_.reference[pass][text]) {
                wrong[text] = true;
                printed[text] = quoted;
            } else if (!inColour) {
                wrong[text] = true;
                printed[text] = quoted + " not in light cyan";
            }
        }
        for (int text = 0; text < textsPerPass; ++text)
            if (wrong[text])
                result.mismatches.push_back({kernel::firstPass + pass, text, printed[text],
                                             "\"" + expectation_.reference[pass][text] + "\""});
    }
    return result;
}

// The bytes come from the picture of the print's own pass, print / 8, and carry the colour with
// the characters. The rest of the screen stays as it was, so prints have to be written in order to
// build up what a run leaves.
std::uint32_t writeExpectedPrint(const RunExpectation& expectation, int print, TextScreen& screen)
{
    const std::uint32_t range = expectation.ranges[print];
    const auto* rows =
        reinterpret_cast<const unsigned char*>(expectation.rows[print / printsPerPass].data());
    const int first = firstOf(range);
    std::memcpy(static_cast<void*>(&screen.cells[first]),
                rows + (first - passRowsStart) * sizeof(host::DisplayCell),
                (lastOf(range) - first + 1) * sizeof(host::DisplayCell));
    return range;
}

std::string describe(const Mismatch& mismatch)
{
    // Passes are numbered from kernel::firstPass, which leaves 0 free for the run: "the run: 1591
    // prints, expected 1592 prints".
    if (mismatch.pass == 0)
        return "the run: " + mismatch.printed + ", expected " + mismatch.expected;
    return "pass " + std::to_string(mismatch.pass) + ", " + std::string(textName(mismatch.text)) +
           ": printed " + mismatch.printed + ", expected " + mismatch.expected;
}

}  // namespace measure
