/*
 * Runs seeded random bytes through decodeKey and KeyStream and checks what must hold for arbitrary
 * input: a result takes at least one byte and no more than there are, a pause leaves nothing
 * pending, inserted function keys come out in order, and the cutting of reads changes nothing.
 * Stream input mostly passes through decodeInRandomReads, which cuts it, checks each key and
 * collects the function keys. The key tables are built from the type name alone, with no terminfo
 * entry. Each test owns its generator, so its input does not depend on which other tests run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/key_decoder.h"

// Seeded random input for the decoder: garbage, very long input, and function keys mixed into
// it, cut into reads at random places.
namespace {

using host::DecodedKey;
using host::DecodeStatus;
using host::KeyStream;
using host::makeKeyTable;
using host::MoreInput;

// Each test adds its own offset to this, so no two draw from the same engine state. The standard
// fixes the engine's numbers but not those of the distributions, so another standard library may
// make other input from the same seed.
constexpr unsigned seed = 20261220;

// The span views the string's storage, so the string must outlive it; a temporary lasts until the
// end of the full expression. The length comes from size(), so NUL bytes inside garbage are kept.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const char* const terminalTypes[] = {"xterm-256color", "rxvt-unicode", "linux", "screen",
                                     "tmux-256color"};

// Sequences of F1, F2 and F10 with modifiers, as these terminal families send them.
struct FunctionKeySequence {
    std::string bytes;
    // The expected DecodedKey::functionKey. Modifiers do not change it: ESC [1;2P counts as 1 just
    // as ESC OP does.
    int key;
};
std::vector<FunctionKeySequence> functionKeySequences(std::string_view type)
{
    // These must give the same key under every entry of terminalTypes; a sequence whose meaning
    // depends on the type belongs in the branch below.
    std::vector<FunctionKeySequence> sequences = {
        {"\x1bOP",       1 },
        {"\x1bOQ",       2 },
        {"\x1b[21~",     10},
        {"\x1b[1;2P",    1 },
        {"\x1b[1;5Q",    2 },
        {"\x1b[21;3~",   10},
        {"\x1b[1;6P",    1 },
        {"\x1b\x1bOP",   1 },
        {"\x1b[11~",     1 },
        {"\x1b[12^",     2 },
        {"\x1b[21^",     10},
        {"\x1b\x1b[21~", 10},
        {"\x1b[[A",      1 },
        {"\x1b[[B",      2 },
        {"\x1b[34~",     10},
        {"\x1b[1;2Q",    2 },
    };
    // ESC [23~ is Shift+F1 for these types but F11 in xterm's numbering. F11 reports functionKey
    // 0, so in the common list it would leave the expected keys one too long.
    if (type.starts_with("rxvt") || type.starts_with("linux")) {
        sequences.push_back({"\x1b[23~", 1});
        sequences.push_back({"\x1b[24~", 2});
        sequences.push_back({"\x1b[23^", 1});
    }
    return sequences;
}

// Decodes the input cut into reads of random length; checks what every result claims.
struct Outcome {
    std::vector<int> functionKeys;
    std::size_t keys = 0;
};
// The stream is not reset, so bytes still pending from an earlier call join this input. Without
// pauseAtEnd the caller sees only what the bytes completed by themselves.
Outcome decodeInRandomReads(KeyStream& stream, const std::string& input, std::mt19937& random,
                            bool pauseAtEnd = true)
{
    Outcome outcome;
    auto sink = [&](const DecodedKey& key) {
        ++outcome.keys;
        EXPECT_GE(key.functionKey, 0);
        EXPECT_LE(key.functionKey, host::functionKeyCount);
        EXPECT_TRUE(key.code.length == 1 || key.code.length == 2);
        if (key.functionKey != 0) outcome.functionKeys.push_back(key.functionKey);
    };
    // The lower bound of 1 makes every pass advance, so the loop below ends.
    std::uniform_int_distribution<std::size_t> readLength(1, 64);
    for (std::size_t at = 0; at < input.size();) {
        // The last read is cut to what is left: with 6 bytes remaining, a draw of 64 becomes 6.
        const auto length = std::min(readLength(random), input.size() - at);
        stream.feed(bytesOf(input).subspan(at, length), sink);
        at += length;
    }
    if (pauseAtEnd) stream.flush(sink);
    return outcome;
}

std::string garbage(std::mt19937& random, std::size_t length, bool withEscapes)
{
    // Drawn as int because the standard does not allow character types for this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    while (text.size() < length) {
        const int b = byte(random);
        // A dropped Escape is drawn again, so the text still reaches the full length.
        if (!withEscapes && b == 0x1b) continue;
        text += static_cast<char>(b);
    }
    return text;
}

TEST(KeyDecoderFuzz, EveryResultTakesBytesItHasAndNeverStalls)
{
    std::mt19937 random(seed);
    // Never 0: an empty input could not meet both length checks below.
    std::uniform_int_distribution<std::size_t> length(1, 48);
    for (const auto* const type : terminalTypes) {
        const auto table = makeKeyTable(type, nullptr);
        for (int round = 0; round < 20'000; ++round) {
            const auto input = garbage(random, length(random), true);
            for (const auto more : {MoreInput::MayFollow, MoreInput::None}) {
                const auto result = host::decodeKey(bytesOf(input), table, more);
                if (result.status == DecodeStatus::NeedMore) {
                    ASSERT_EQ(more, MoreInput::MayFollow) << "asked for more after the pause";
                    continue;
                }
                // A caller moves on by this length, so 0 would make it loop forever and more than
                // the input would carry it past the end.
                ASSERT_GE(result.length, 1u);
                ASSERT_LE(result.length, input.size());
            }
        }
    }
}

TEST(KeyDecoderFuzz, VeryLongGarbageIsReadToItsEnd)
{
    std::mt19937 random(seed + 1);
    for (const auto* const type : terminalTypes) {
        KeyStream stream(makeKeyTable(type, nullptr));
        const auto input = garbage(random, 1 << 20, true);
        decodeInRandomReads(stream, input, random);
        EXPECT_FALSE(stream.pending()) << type;
    }
    // A sequence that never ends: its start is given up, and what follows is still read.
    KeyStream stream(makeKeyTable("xterm", nullptr));
    // The 100,000 digits bring no final byte; the Escape of the F1 after them must start afresh.
    // Other keys would not disturb the check, as only function keys are compared.
    const std::string endless = "\x1b[" + std::string(100'000, '1') + "\x1bOP";
    const auto outcome = decodeInRandomReads(stream, endless, random);
    EXPECT_EQ(outcome.functionKeys, std::vector<int>{1});
}

TEST(KeyDecoderFuzz, NoFunctionKeyIsLostAmongOtherInput)
{
    // Garbage without Escape can start no sequence, so every function key put between it must
    // come out, in order, however the reads cut the input.
    std::mt19937 random(seed + 2);
    // Length 0 also puts two function keys directly side by side.
    std::uniform_int_distribution<std::size_t> length(0, 12);
    for (const auto* const type : terminalTypes) {
        SCOPED_TRACE(type);
        const auto sequences = functionKeySequences(type);
        std::uniform_int_distribution<std::size_t> pick(0, sequences.size() - 1);
        KeyStream stream(makeKeyTable(type, nullptr));
        for (int round = 0; round < 2'000; ++round) {
            std::string input;
            std::vector<int> expected;
            for (int piece = 0; piece < 8; ++piece) {
                // The piece may end in the first byte of a UTF-8 character, such as 0xc3; the
                // Escape after it must still begin the key.
                input += garbage(random, length(random), false);
                const auto& sequence = sequences[pick(random)];
                input += sequence.bytes;
                expected.push_back(sequence.key);
            }
            input += garbage(random, length(random), false);
            const auto outcome = decodeInRandomReads(stream, input, random);
            ASSERT_EQ(outcome.functionKeys, expected) << "round " << round;
        }
    }
}

TEST(KeyDecoderFuzz, AfterGarbageAndThePauseTheNextKeyIsRead)
{
    // Garbage with Escapes may leave a sequence begun; the pause ends it, and the next
    // function key counts.
    std::mt19937 random(seed + 3);
    std::uniform_int_distribution<std::size_t> length(1, 40);
    for (const auto* const type : terminalTypes) {
        SCOPED_TRACE(type);
        const auto sequences = functionKeySequences(type);
        std::uniform_int_distribution<std::size_t> pick(0, sequences.size() - 1);
        // One stream serves all rounds of a type, so state left over from one round would show in
        // the next.
        KeyStream stream(makeKeyTable(type, nullptr));
        for (int round = 0; round < 5'000; ++round) {
            decodeInRandomReads(stream, garbage(random, length(random), true), random);
            const auto& sequence = sequences[pick(random)];
            // No pause here: the key has to come out of feed alone, and pending() below must
            // already be false.
            const auto outcome = decodeInRandomReads(stream, sequence.bytes, random, false);
            ASSERT_EQ(outcome.functionKeys, std::vector<int>{sequence.key}) << "round " << round;
            ASSERT_FALSE(stream.pending());
        }
    }
}

TEST(KeyDecoderFuzz, TheSameKeysHoweverTheReadsCutTheInput)
{
    std::mt19937 random(seed + 4);
    std::uniform_int_distribution<std::size_t> length(1, 200);
    const auto table = makeKeyTable("xterm-256color", nullptr);
    for (int round = 0; round < 3'000; ++round) {
        const auto input = garbage(random, length(random), true);
        std::vector<std::vector<int>> whole, cut;
        // The returned sink holds a reference to the vector, so whole and cut must outlive the
        // calls that use it.
        auto recordInto = [](std::vector<std::vector<int>>& keys) {
            return [&keys](const DecodedKey& key) {
                // No byte equals -1, so a one-byte code cannot compare equal to a two-byte one.
                keys.push_back({key.functionKey, key.code.bytes[0],
                                key.code.length == 2 ? key.code.bytes[1] : -1});
            };
        };
        KeyStream once(table);
        once.feed(bytesOf(input), recordInto(whole));
        once.flush(recordInto(whole));
        // Byte by byte: a pause can only come between reads, and none comes here.
        KeyStream piecewise(table);
        for (std::size_t at = 0; at < input.size(); ++at)
            piecewise.feed(bytesOf(input).subspan(at, 1), recordInto(cut));
        piecewise.flush(recordInto(cut));
        ASSERT_EQ(whole, cut) << "round " << round;
    }
}

}  // namespace
