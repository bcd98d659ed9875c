/*
 * Makes strings of single-byte character codes, so that a string's length is also its width in
 * columns.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Building blocks for the fixed texts of the screens, in code page 437 codes.
namespace screen_text {

// count copies of one code.
inline std::string repeat(std::uint8_t code, int count)
{
    // The count must not be negative, as the cast would turn it into a huge size.
    return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

// The codes given, in order.
inline std::string codes(std::initializer_list<std::uint8_t> list)
{
    // Appending code by code keeps a code 0 as an ordinary character.
    std::string text;
    for (const auto code : list) text += static_cast<char>(code);
    return text;
}

inline constexpr std::uint8_t lightShade = 176;
inline constexpr std::uint8_t darkShade = 178;
inline constexpr std::uint8_t vertical = 179;
inline constexpr std::uint8_t verticalLeft = 180;
inline constexpr std::uint8_t downSingleLeftDouble = 184;
inline constexpr std::uint8_t upSingleLeftDouble = 190;
// The names tell where a piece's arms point, not where it sits: downLeft is the top right corner
// of a frame, and downRight the top left.
inline constexpr std::uint8_t downLeft = 191;
inline constexpr std::uint8_t upRight = 192;
inline constexpr std::uint8_t upHorizontal = 193;
inline constexpr std::uint8_t downHorizontal = 194;
inline constexpr std::uint8_t verticalRight = 195;
inline constexpr std::uint8_t horizontal = 196;
inline constexpr std::uint8_t doubleHorizontal = 205;
inline constexpr std::uint8_t upSingleRightDouble = 212;
inline constexpr std::uint8_t downSingleRightDouble = 213;
inline constexpr std::uint8_t upLeft = 217;
inline constexpr std::uint8_t downRight = 218;
inline constexpr std::uint8_t fullBlock = 219;

}  // namespace screen_text
