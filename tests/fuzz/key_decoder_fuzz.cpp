#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "tests/fuzz/fuzz_require.h"

// The key decoder on arbitrary terminal input. The first byte picks the terminal, the second a
// place to cut the input; the rest is what the terminal sent. Whatever the bytes, every result
// stays within them, the pause resolves every incomplete start, and the keys are the same
// however the reads cut the input: fed whole, split at every position (a byte at a time), or
// in two reads at the place picked.
namespace {

using host::DecodedKey;
using host::DecodeStatus;
using host::KeyStream;
using host::KeyTable;
using host::MoreInput;

// A terminfo entry whose strings overlap the built-in grammar and one another, some with other
// meanings.
host::TerminfoKeys overlappingEntry(bool byTen)
{
    host::TerminfoKeys keys;
    keys.functionKeys[1] = "\x1b[[A";
    keys.functionKeys[2] = "\x1bOQ";
    keys.functionKeys[10] = "\x1b[21~";
    keys.functionKeys[11] = "\x1b[23~";
    keys.functionKeys[13] = byTen ? "\x1b[25~" : "\x1b[1;2R";
    keys.functionKeys[22] = "\x1b[1;2Q";
    keys.up = "\x1b[A";
    keys.home = "\x1b[1~";
    keys.insert = "\x1b[2";  // the start of its F10
    keys.end = "\x1b[4~";
    keys.center = "\x1b[G";
    keys.backTab = "\x1b[Z";
    keys.scrollUp = "\x1b[a";
    keys.find = "\x1b[1~";
    keys.select = "\x1bOF";
    keys.numbersShiftedKeysByTen = byTen;
    return keys;
}

// A terminal's table, and a stream on it used again and again: the pause at the end of every
// decoding leaves it empty.
struct Terminal {
    explicit Terminal(const KeyTable& keys) : table(keys), stream(keys) {}
    KeyTable table;
    KeyStream stream;
};

std::vector<Terminal> makeTerminals()
{
    std::vector<Terminal> terminals;
    for (const char* type : {"xterm-256color", "rxvt-unicode", "linux", "screen", "tmux-256color"})
        terminals.emplace_back(host::makeKeyTable(type, nullptr));
    for (const bool byTen : {false, true}) {
        const auto keys = overlappingEntry(byTen);
        terminals.emplace_back(host::makeKeyTable(byTen ? "linux" : "xterm", &keys));
    }
    return terminals;
}

struct Key {
    int functionKey;
    std::uint8_t bytes[2];
    std::uint8_t length;
    bool operator==(const Key&) const = default;
};

// Decodes the input in reads of the given lengths, then the pause.
std::vector<Key> decodeInReads(KeyStream& stream, std::span<const std::uint8_t> input,
                               std::span<const std::size_t> readLengths)
{
    std::vector<Key> keys;
    auto sink = [&](const DecodedKey& key) {
        FUZZ_REQUIRE(key.functionKey >= 0 && key.functionKey <= host::functionKeyCount);
        FUZZ_REQUIRE(key.code.length == 1 || key.code.length == 2);
        const std::uint8_t second = key.code.length == 2 ? key.code.bytes[1] : 0;
        keys.push_back({
            key.functionKey, {key.code.bytes[0], second},
             key.code.length
        });
    };
    std::size_t at = 0;
    for (const std::size_t length : readLengths) {
        stream.feed(input.subspan(at, length), sink);
        at += length;
    }
    FUZZ_REQUIRE(at == input.size());
    stream.flush(sink);
    FUZZ_REQUIRE(!stream.pending());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::vector<Terminal> terminals = makeTerminals();
    if (size < 3) return -1;
    Terminal& terminal = terminals[data[0] % terminals.size()];
    const std::span<const std::uint8_t> input(data + 2, size - 2);
    const std::size_t cut = data[1] % input.size();

    for (const auto more : {MoreInput::MayFollow, MoreInput::None}) {
        const auto result = host::decodeKey(input, terminal.table, more);
        if (result.status == DecodeStatus::NeedMore) {
            FUZZ_REQUIRE(more == MoreInput::MayFollow);
            continue;
        }
        FUZZ_REQUIRE(result.length >= 1 && result.length <= input.size());
    }

    const std::size_t whole[] = {input.size()};
    const std::vector<Key> keys = decodeInReads(terminal.stream, input, whole);
    const std::vector<std::size_t> byteByByte(input.size(), 1);
    FUZZ_REQUIRE(decodeInReads(terminal.stream, input, byteByByte) == keys);
    const std::size_t twoReads[] = {cut, input.size() - cut};
    FUZZ_REQUIRE(decodeInReads(terminal.stream, input, twoReads) == keys);
    return 0;
}
