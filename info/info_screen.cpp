/*
 * Builds a framed page of text and shows it until the space bar is pressed. The rows are put
 * together once, during static initialisation, as global strings in which later ones use earlier
 * ones, so their order of definition matters. The sentence about the build tools goes from the
 * compiler's macros through toolSentenceRows, which tries shorter wordings until one fits, into
 * the rows of the page. showInfoScreen prints those rows, overprints two highlighted texts, then
 * loops on pollKey and leaves through drawMainScreen, never by returning.
 */
#include "info/info_screen.h"

#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "host/host_services.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "runtime/program_end.h"
#include "runtime/screen_text.h"

namespace {

using namespace screen_text;

constexpr int textFirstColumn = 6;  // inside the frame: columns 6 to 74

// A frame line with its text starting in column from; spaces elsewhere inside the frame.
std::string framedLine(int from, std::string_view text)
{
    std::string inside(69, ' ');
    // Column 6 is index 0, so text from column 7 starts at index 1 and may hold 68 characters; a
    // longer one would lengthen the string and push the right border out.
    inside.replace(from - textFirstColumn, text.size(), text);
    return std::string(4, ' ') + codes({vertical}) + inside + codes({vertical});
}

std::string edgeLine(std::uint8_t left, std::uint8_t right)
{
    return std::string(4, ' ') + codes({left}) + repeat(horizontal, 69) + codes({right});
}

// Rows 18 to 20: the sentence naming the build tools, beside the chip drawing on rows 20 to 22.
std::string chipLine(std::string_view text, std::string_view chip)
{
    auto line = framedLine(7, text);
    // Index 58 is column 59 because the string starts at column 1. The chip strings are 14 wide,
    // so text from column 7 must end by column 58 or be overwritten.
    line.replace(58, chip.size(), chip);  // columns 59 to 72
    return line;
}

const std::string chipTop = codes({downRight}) + repeat(upHorizontal, 12) + codes({downLeft});
const std::string chipLabel = codes({vertical}) + "   8087-2   " + codes({vertical});
const std::string chipBottom = codes({upRight}) + repeat(downHorizontal, 12) + codes({upLeft});

const std::string blankLine = framedLine(7, "");

// Two steps are needed: # does not expand its argument, so the outer macro first turns __GNUC__
// into, say, 12 and the inner one then makes it "12".
#define QUORIVN_TEXT(x) #x
#define QUORIVN_NUMBER_TEXT(x) QUORIVN_TEXT(x)

#ifndef QUORIVN_CMAKE
#define QUORIVN_CMAKE "CMake"
#endif
#ifndef QUORIVN_BUILD_TOOL
#define QUORIVN_BUILD_TOOL "make"
#endif

constexpr int sentenceRowWidth = 67;  // columns 7 to 73

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        // An empty stretch between two spaces gives no word, so leading, trailing and doubled
        // spaces vanish.
        if (end > at) words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string cut(std::string_view name, std::size_t longest)
{
    return std::string(name.substr(0, longest));
}

// Words (and names, which are never split) flowed over two rows after the fixed beginning;
// false when they need more.
bool flow(const std::vector<std::string>& units, std::array<std::string, 3>& rows)
{
    // Both rows are set afresh on each call, so a failed try with a longer ending leaves nothing
    // behind; rows[2] is not touched.
    rows[0] = "Quorivane " QUORIVN_VERSION "  was compiled  with the";
    rows[1].clear();
    int row = 0;
    for (const auto& unit : units) {
        // The 1 is the joining space: a row of 60 characters takes a unit of 6 (67 in all), while
        // one of 7 moves to the next row.
        const std::size_t needed =
            rows[row].empty() ? unit.size() : rows[row].size() + 1 + unit.size();
        if (needed > sentenceRowWidth) {
            // The unit is not measured again against the new row. That holds because
            // toolSentenceRows cuts its names, leaving units far shorter than 67.
            if (++row == 2) return false;
        }
        if (!rows[row].empty()) rows[row] += ' ';
        rows[row] += unit;
    }
    return true;
}

// Must stay above pageLines, which copies these rows while it is initialised.
const std::array<std::string, 3> toolRows = toolSentenceRows(buildToolsOfThisBuild());

const std::string pageLines[] = {
    edgeLine(downRight, downLeft),
    framedLine(11,
               "Quorivane Version " QUORIVN_VERSION "  was  designed to  test the  mathematical"),
    framedLine(7, "capability of a computer system. The program code directly supports"),
    framedLine(7, "a math  coprocessor such as the INTEL  8087, 80287, and 80387.  The"),
    framedLine(7, "program will also support the INTEL i486 microprocessor,  which has"),
    framedLine(7, "an internal floating point unit superior to the 80387!"),
    blankLine,
    framedLine(11, "You can force the program to ignore the math coprocessor by use"),
    framedLine(7, "of an environment variable. This will  show you  how  efficient the"),
    framedLine(7, "coprocessor can be under ideal situations.  At the  DOS prompt type"),
    framedLine(7, "SET NO87=OFF  and hit ENTER. Run QUORIVN.EXE  and the  program will"),
    framedLine(7, "execute without the help of the coprocessor. Note the times!"),
    blankLine,
    framedLine(11, "To use the coprocessor again, at the DOS prompt type  SET NO87="),
    framedLine(7, "and hit ENTER. Please note that there is NOTHING after the `equals'"),
    framedLine(7, "sign. Now run  QUORIVN.EXE again. There will be a  very significant"),
    framedLine(7, "difference between  the two if you  DO have the  math coprocessor!!"),
    framedLine(7, toolRows[0]),
    framedLine(7, toolRows[1]),
    chipLine(toolRows[2], chipTop),
    chipLine("", chipLabel),
    chipLine("", chipBottom),
    edgeLine(upRight, upLeft),
};

const std::string continueText = "***  Hit The SPACE BAR To Continue  ***";
const std::string chipName = "8087-2";

}  // namespace

BuildTools buildToolsOfThisBuild()
{
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ too and would otherwise be named as GNU.
    return {
        "Clang C++ compiler",
        "clang++ " QUORIVN_NUMBER_TEXT(__clang_major__) "." QUORIVN_NUMBER_TEXT(__clang_minor__),
        QUORIVN_CMAKE, QUORIVN_BUILD_TOOL};
#elif defined(__GNUC__)
    return {"GNU C++ compiler",
            "g++ " QUORIVN_NUMBER_TEXT(__GNUC__) "." QUORIVN_NUMBER_TEXT(__GNUC_MINOR__),
            QUORIVN_CMAKE, QUORIVN_BUILD_TOOL};
#else
    return {"C++ compiler", "", QUORIVN_CMAKE, QUORIVN_BUILD_TOOL};
#endif
}

std::array<std::string, 3> toolSentenceRows(const BuildTools& tools)
{
    const auto named = [](std::string_view name, std::string_view otherwise, std::size_t longest) {
        return cut(name.empty() ? otherwise : name, longest);
    };
    // Names are cut so that the shortest wording below always fits the two rows.
    std::vector<std::string> units = splitWords(named(tools.compiler, "C++ compiler", 20));
    units.back() += ',';
    if (!tools.compilerVersion.empty()) {
        for (auto& word : splitWords(cut(tools.compilerVersion, 14))) units.push_back(word);
        units.back() += ',';
    }
    // CMake and the build tool go in as single units, so "GNU Make 4.3" stays on one row, while
    // the compiler's name and version may break between words.
    units.insert(units.end(), {"built", "by", named(tools.cmake, "CMake", 12), "and",
                               named(tools.buildTool, "make", 14)});
    std::array<std::string, 3> rows;
    rows[2] = "by hand on Saturday April 7, 1990 at 5:00 pm.";
    // Longest wording first. With version 4.5, "g++ 12.2", "CMake 3.25" and "GNU Make 4.3", row 0
    // ends after "12.2," at 65 characters and row 1 reaches 64 with the first ending, so that one
    // is taken.
    for (const char* ending :
         {"from a design first written", "from a design written", ", written"}) {
        auto withEnding = units;
        // The comma belongs to the build tool's name, not to a word of its own, so it is attached
        // there and skipped in the ending.
        if (ending[0] == ',') withEnding.back() += ',';
        for (auto& word : splitWords(ending[0] == ',' ? ending + 1 : ending))
            withEnding.push_back(word);
        if (flow(withEnding, rows)) return rows;
    }
    flow({}, rows);  // not reached with the cut names
    return rows;
}

// One line per statement, the trap poll first. F1 and F10 are off here and F2 stays suspended,
// so no poll of this page can enter a handler.
// clang-format off
void showInfoScreen()
{
    pollTraps(); clearScreen();
    pollTraps(); setColor(7);
    for (const auto& line : pageLines) {
        pollTraps(); printText(line, LineEnd::Yes);
    }
    pollTraps(); setColor(14);
    pollTraps(); locate(22, 12);
    pollTraps(); printText(continueText, LineEnd::Yes);
    // Overprints the name inside the chip drawn on row 21: its border is at column 59, followed by
    // three spaces, so the name starts at column 63.
    pollTraps(); locate(21, 63);
    pollTraps(); printText(chipName, LineEnd::Yes);
    pollTraps(); setColor(7);
    pollTraps(); disarmKeyTrap(1);
    pollTraps(); disarmKeyTrap(10);
    std::string key;
    do {
        pollTraps(); key = pollKey();
        if (key.empty()) host::waitForEvent(20);  // a key wakes it at once
        // Only the single character matches; a key of code 0 and a scan code, or no key at all,
        // goes round again.
        pollTraps();
    } while (key != " ");
    pollTraps(); drawMainScreen();
}
// clang-format on

std::string pollKey()
{
    // A display with keys of its own keeps using the key queue even when standard input is
    // redirected.
    if (!host::standardInputIsTerminal() && !host::hostServices().displayHasOwnKeys) {
        const int byte = host::readStandardInputByte();
        if (byte < 0) endOfInput();
        return std::string(1, static_cast<char>(byte));
    }
    host::KeyCode key;
    if (!host::takeKey(key)) return "";
    // The length is passed explicitly because a key may begin with code 0, which would end a C
    // string at once and look like no key.
    return std::string(reinterpret_cast<const char*>(key.bytes), key.length);
}
