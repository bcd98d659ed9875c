/*
 * Draws the start screen once and then passes control to armFunctionKeys, which does not return.
 * The box lines are built beforehand as strings, so drawMainScreen only has to place the cursor,
 * choose colours and print. It fills the screen with a pattern first and lays boxes and texts over
 * it. The benchmark, the score and the idle loop later write into this picture at fixed rows and
 * columns, so a box can't move without them.
 */
#include <cmath>
#include <string>

#include "app/function_keys.h"
#include "app/play_tone.h"
#include "console/number_list.h"
#include "console/text_screen.h"
#include "host/clock.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "runtime/screen_text.h"

namespace {

using namespace screen_text;

const std::string titleText = " F(1) BEGIN    F(2) INFO    F(10) QUIT ";
// QUORIVN_VERSION must expand to a string literal, as the compiler joins it to the text before it.
const std::string versionText = "Quorivane Version " QUORIVN_VERSION;
const std::string supportsText = "Supports 8087 287 387 i486";
const std::string contactLines[] = {"Written for the", "Linux terminals", "2026."};

// The large boxes, printed from column 1.
const std::string topEdge = repeat(darkShade, 4) + codes({downSingleRightDouble}) +
                            repeat(doubleHorizontal, 69) + codes({downSingleLeftDouble});
// The inside is 69 characters wide, here 8 + 28 + 6 + 27. That puts Test 1 in columns 8 to 13 and
// Test 3 in 42 to 47, just left of the pass numbers the benchmark prints from 15 and 49.
const std::string testLineA = repeat(darkShade, 4) + codes({vertical}) + "  Test 1" +
                              std::string(28, ' ') + "Test 3" + std::string(27, ' ') +
                              codes({vertical}) + repeat(lightShade, 2);
const std::string testLineB = repeat(darkShade, 4) + codes({vertical}) + "  Test 2" +
                              std::string(28, ' ') + "Test 4" + std::string(27, ' ') +
                              codes({vertical}) + repeat(lightShade, 2);
const std::string bottomEdge = repeat(darkShade, 4) + codes({upSingleRightDouble}) +
                               repeat(doubleHorizontal, 69) + codes({upSingleLeftDouble}) +
                               repeat(lightShade, 2);
// Six dark and 71 light cells put the shadow in columns 7 to 77, the box's columns 5 to 75 moved
// two to the right.
const std::string shadow = repeat(darkShade, 6) + repeat(lightShade, 71);
const std::string blankInside = repeat(darkShade, 4) + codes({vertical}) + std::string(69, ' ') +
                                codes({vertical}) + repeat(lightShade, 2);

// The first tick falls in column 4 + 1 + 1 + 1 = 7 and each next one 11 further on, up to 73. This
// must agree with scoreColumn (7) and maxMarkerOffset (66, so 7 + 66 = 73), or the marker and the
// range numbers would miss the ticks.
std::string makeTickLine()
{
    std::string line = repeat(darkShade, 4) + codes({vertical}) + " " + codes({verticalRight});
    for (int tick = 0; tick < 5; ++tick) line += repeat(horizontal, 10) + codes({downHorizontal});
    return line + repeat(horizontal, 10) + codes({verticalLeft}) + " " + codes({vertical}) +
           repeat(lightShade, 2);
}
const std::string tickLine = makeTickLine();

// The small boxes, printed from their left column.
const std::string smallTopEdge =
    codes({downSingleRightDouble}) + repeat(doubleHorizontal, 29) + codes({downSingleLeftDouble});
const std::string smallSide =
    codes({vertical}) + std::string(29, ' ') + codes({vertical}) + repeat(lightShade, 2);
const std::string smallBottomEdge = codes({upSingleRightDouble}) + repeat(doubleHorizontal, 29) +
                                    codes({upSingleLeftDouble}) + repeat(lightShade, 2);
const std::string smallShadow = repeat(darkShade, 2) + repeat(lightShade, 31);

// Screen positions come from the single-precision loop counters, which only take whole values.
std::int16_t position(float counter) { return static_cast<std::int16_t>(std::lrint(counter)); }

}  // namespace

// One line per statement, the trap poll first. No trap can be served while the screen is drawn
// (all are off or suspended), so the drawing and its tones always run to the end.
// clang-format off
void drawMainScreen()
{
    pollTraps(); clearScreen();
    // Starts the list over, so that each drawing reads it from the same place: 15 numbers in the
    // first loop below, the next 16 in the second.
    pollTraps(); rewindNumberList();
    pollTraps(); float row = 1;
    do {
        pollTraps(); float column = 1;
        do {
            pollTraps(); locate(position(row), position(column));
            pollTraps(); printText(charText(darkShade), LineEnd::No);
            pollTraps(); column += 1;
        } while (column <= 80);
        pollTraps(); row += 1;
    } while (row <= 24);
    pollTraps(); locate(1, 21);
    pollTraps(); setColor(15);
    pollTraps(); printText(titleText, LineEnd::Yes);
    pollTraps(); setColor(7, 0);
    // Only the first line is placed; each line end moves on one row. The upper box takes rows 4 to
    // 7 with its shadow on 8, the empty print passes over 9, and the lower box takes 10 to 14,
    // with the tick line on 12, where the score puts its marker.
    pollTraps(); locate(4, 1);
    pollTraps(); printText(topEdge, LineEnd::Yes);
    pollTraps(); printText(testLineA, LineEnd::Yes);
    pollTraps(); printText(testLineB, LineEnd::Yes);
    pollTraps(); printText(bottomEdge, LineEnd::Yes);
    pollTraps(); printText(shadow, LineEnd::Yes);
    pollTraps(); printText("", LineEnd::Yes);
    pollTraps(); printText(topEdge, LineEnd::Yes);
    pollTraps(); printText(blankInside, LineEnd::Yes);
    pollTraps(); printText(tickLine, LineEnd::Yes);
    pollTraps(); printText(blankInside, LineEnd::Yes);
    pollTraps(); printText(bottomEdge, LineEnd::Yes);
    pollTraps(); printText(shadow, LineEnd::Yes);
    pollTraps(); printText("", LineEnd::Yes);
    pollTraps(); locate(19, 5);
    pollTraps(); printText(smallTopEdge, LineEnd::Yes);
    pollTraps(); locate(20, 5);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(21, 5);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(22, 5);
    pollTraps(); printText(smallBottomEdge, LineEnd::Yes);
    pollTraps(); locate(23, 5);
    pollTraps(); printText(smallShadow, LineEnd::Yes);
    pollTraps(); locate(17, 45);
    pollTraps(); printText(smallTopEdge, LineEnd::Yes);
    pollTraps(); locate(18, 45);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(19, 45);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(20, 45);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(21, 45);
    pollTraps(); printText(smallSide, LineEnd::Yes);
    pollTraps(); locate(22, 45);
    pollTraps(); printText(smallBottomEdge, LineEnd::Yes);
    pollTraps(); locate(23, 45);
    pollTraps(); printText(smallShadow, LineEnd::Yes);
    pollTraps(); setColor(14);
    pollTraps(); locate(20, 10);
    pollTraps(); printText(versionText, LineEnd::Yes);
    pollTraps(); setColor(11);
    pollTraps(); locate(21, 7);
    pollTraps(); printText(supportsText, LineEnd::Yes);
    pollTraps(); setColor(15);
    pollTraps(); float i = 1;
    do {
        // The list gives character codes as numbers, and position turns them into integers too.
        // The columns run from 1 + 52 = 53 to 67, where the three lines below end as well.
        pollTraps(); const float x = readListNumber();
        pollTraps(); locate(18, position(i + 52));
        pollTraps(); printText(charText(position(x)), LineEnd::No);
        pollTraps(); i += 1;
    } while (i <= 15);
    pollTraps(); locate(19, 53);
    pollTraps(); printText(contactLines[0], LineEnd::Yes);
    pollTraps(); locate(20, 53);
    pollTraps(); printText(contactLines[1], LineEnd::Yes);
    pollTraps(); locate(21, 63);
    pollTraps(); printText(contactLines[2], LineEnd::Yes);
    pollTraps(); setColor(0, 7);
    pollTraps(); i = 1;
    do {
        pollTraps(); const float x = readListNumber();
        pollTraps(); locate(24, position(i + 32));
        pollTraps(); printText(charText(position(x)), LineEnd::No);
        pollTraps(); i += 1;
    } while (i <= 16);
    pollTraps(); setColor(7, 0);
    // playTone returns once its tone is queued, so the last ones may still sound when the keys are
    // armed. For a duration of 1 it computes n = 22 and queues a length of 22 + 11 = 33.
    pollTraps(); playTone(1800, 1.0F);
    pollTraps(); playTone(1200, 1.0F);
    pollTraps(); playTone(1500, 1.0F);
    pollTraps(); playTone(2000, 1.0F);
    armFunctionKeys();
}
// clang-format on
