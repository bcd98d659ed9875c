#pragma once

#include <array>
#include <random>

#include "host/terminal.h"

// Screens and draw sequences that the display probe draws and the tests expect, made the same
// way on both sides from a seed.
namespace display_scenarios {

using Screen = std::array<host::DisplayCell, host::displayRows * host::displayColumns>;

inline int indexOf(int row, int column)  // 1-based
{
    return (row - 1) * host::displayColumns + column - 1;
}

// Every glyph code 0-255 on rows 1-4 (64 a row, light grey on black), every attribute 0-255 on
// rows 6-9 (on a letter), and on the other rows letters that differ from row to row and from
// column to column, so that a cell out of place shows.
inline Screen patternScreen()
{
    Screen screen{};
    for (int row = 1; row <= host::displayRows; ++row) {
        for (int column = 1; column <= host::displayColumns; ++column) {
            const int n = (row - 1) * 37 + (column - 1) * 3;
            screen[indexOf(row, column)] = {
                static_cast<std::uint8_t>('A' + n % 26 + (row % 2) * 32),
                static_cast<std::uint8_t>(1 + (row + column) % 15)};
        }
    }
    for (int code = 0; code < 256; ++code)
        screen[indexOf(1 + code / 64, 1 + code % 64)] = {static_cast<std::uint8_t>(code), 7};
    for (int attribute = 0; attribute < 256; ++attribute) {
        screen[indexOf(6 + attribute / 64, 1 + attribute % 64)] = {
            static_cast<std::uint8_t>('a' + attribute % 26), static_cast<std::uint8_t>(attribute)};
    }
    return screen;
}

struct Range {
    int first, last;
};

// One console-like operation on the screen: a clear, a print of a short text that partly
// repeats what is there, a single cell of a background fill, or a long run across rows.
inline Range randomStep(std::mt19937& random, Screen& screen)
{
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static constexpr std::uint8_t attributes[] = {7, 15, 0x70, 0x8F, 0x7E, 0x0B, 0x0E, 0x17, 0xC4};
    const auto attribute = [&] {
        return pick(0, 4) == 0 ? static_cast<std::uint8_t>(pick(0, 255))
                               : attributes[pick(0, std::size(attributes) - 1)];
    };
    const auto code = [&] {
        static constexpr std::uint8_t codes[] = {' ', '0', '1', '.', 'E', '-', 176, 178, 196, 219};
        return pick(0, 3) == 0 ? static_cast<std::uint8_t>(pick(0, 255))
                               : codes[pick(0, std::size(codes) - 1)];
    };
    const int kind = pick(0, 99);
    if (kind < 3) {
        const host::DisplayCell blank{32, attribute()};
        screen.fill(blank);
        return {0, static_cast<int>(screen.size()) - 1};
    }
    int first = pick(0, static_cast<int>(screen.size()) - 1);
    int length = kind < 30 ? 1 : kind < 90 ? pick(2, 20) : pick(21, 200);
    const int last = std::min<int>(first + length - 1, screen.size() - 1);
    const std::uint8_t runAttribute = attribute();
    for (int i = first; i <= last; ++i) {
        // Some cells stay as they were, as the digits of a number that changes little do.
        if (pick(0, 2) == 0) continue;
        screen[i] = {code(), pick(0, 5) == 0 ? attribute() : runAttribute};
    }
    return {first, last};
}

}  // namespace display_scenarios
