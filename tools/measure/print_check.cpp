#include "tools/measure/print_check.h"

namespace measure {

namespace {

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

std::string placeText(int cellIndex)
{
    return "row " + std::to_string(cellIndex / TextScreen::columnCount + 1) + " column " +
           std::to_string(cellIndex % TextScreen::columnCount + 1);
}

int firstOf(std::uint32_t range) { return int(range >> 16); }
int lastOf(std::uint32_t range) { return int(range & 0xFFFF); }

void setCell(PassRows& rows, int offset, ScreenCell cell)
{
    std::memcpy(reinterpret_cast<unsigned char*>(rows.data()) + offset * sizeof(ScreenCell), &cell,
                sizeof cell);
}

ScreenCell cellOf(const PassRows& rows, int offset)
{
    ScreenCell cell;
    std::memcpy(&cell, reinterpret_cast<const unsigned char*>(rows.data()) + offset * sizeof cell,
                sizeof cell);
    return cell;
}

}  // namespace

RunExpectation::RunExpectation(const ReferenceTable& table)
    : reference(table), rows(passCount), mask(passCount)
{
    for (int pass = 0; pass < passCount; ++pass) {
        for (int k = 0; k < printsPerPass; ++k) {
            const Place& place = places[k];
            const std::string& text = table[pass][place.text];
            const int first = TextScreen::indexOf(place.row, place.column);
            ranges[pass * printsPerPass + k] = packedRange(first, first + int(text.size()) - 1);
            for (std::size_t c = 0; c < text.size(); ++c) {
                const int offset = first - passRowsStart + int(c);
                setCell(rows[pass], offset, {std::uint8_t(text[c]), printAttribute});
                setCell(mask[pass], offset, {0xFF, 0xFF});
            }
        }
    }
}

void PrintChecker::keepPass(int pass, const TextScreen& screen)
{
    KeptPass& kept = wrongPasses_.emplace_back();
    kept.pass = pass;
    std::memcpy(kept.rows.data(), &screen.cells[passRowsStart], sizeof kept.rows);
}

void PrintChecker::noteRange(int print, int firstIndex, int lastIndex)
{
    wrongRanges_.push_back({print, packedRange(firstIndex, lastIndex)});
    rangesWrong_ = true;
}

std::uint32_t PrintChecker::rangeOf(int print) const
{
    for (const WrongRange& wrong : wrongRanges_)
        if (wrong.print == print) return wrong.range;
    return expectation_.ranges[print];
}

bool PrintChecker::keptPass(int pass) const
{
    for (const KeptPass& kept : wrongPasses_)
        if (kept.pass == pass) return true;
    return false;
}

std::string PrintChecker::textOf(int print) const
{
    const int pass = print / printsPerPass;
    for (const KeptPass& kept : wrongPasses_) {
        if (kept.pass != pass) continue;
        std::string text;
        for (int cell = firstOf(rangeOf(print)); cell <= lastOf(rangeOf(print)); ++cell) {
            const int offset = cell - passRowsStart;
            if (offset < 0 || offset >= passRowsCells) return text + "...";
            text += char(cellOf(kept.rows, offset).code);
        }
        return text;
    }
    return {};
}

Verification PrintChecker::verification() const
{
    Verification result;
    if (count_ != printsPerRun) {
        result.mismatches.push_back(
            {0, 0, std::to_string(count_) + " prints", std::to_string(printsPerRun) + " prints"});
        return result;
    }
    result.textsVerified = passCount * textsPerPass;
    for (const KeptPass& kept : wrongPasses_) {
        const int pass = kept.pass;
        bool wrong[textsPerPass] = {};
        std::string printed[textsPerPass];
        for (int k = 0; k < printsPerPass; ++k) {
            const int print = pass * printsPerPass + k;
            const int text = places[k].text;
            if (wrong[text]) continue;
            const std::uint32_t range = rangeOf(print);
            std::string shown;
            bool inColour = true;
            for (int cell = firstOf(range); cell <= lastOf(range); ++cell) {
                const int offset = cell - passRowsStart;
                if (offset < 0 || offset >= passRowsCells) break;
                const ScreenCell c = cellOf(kept.rows, offset);
                shown += char(c.code);
                inColour = inColour && c.attribute == printAttribute;
            }
            const std::string quoted = "\"" + shown + "\"";
            if (firstOf(range) != firstOf(expectation_.ranges[print])) {
                wrong[text] = true;
                printed[text] = quoted + " at " + placeText(firstOf(range));
            } else if (shown != expectation_.reference[pass][text]) {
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

std::string describe(const Mismatch& mismatch)
{
    if (mismatch.pass == 0)
        return "the run: " + mismatch.printed + ", expected " + mismatch.expected;
    return "pass " + std::to_string(mismatch.pass) + ", " + std::string(textName(mismatch.text)) +
           ": printed " + mismatch.printed + ", expected " + mismatch.expected;
}

}  // namespace measure
