#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/screen_renderer.h"
#include "host/terminfo.h"
#include "tests/fuzz/fuzz_require.h"

// A compiled terminfo entry is a file anyone can put in ~/.terminfo or $TERMINFO. On arbitrary
// bytes: the key strings and the alternate character set are read or rejected together, every
// string lies within the entry, the line-drawing characters taken are printable ASCII, and the
// key table made from the entry decodes its own strings the same fed whole or a byte at a time.
namespace {

void requireWithin(const std::string& text, std::size_t size)
{
    FUZZ_REQUIRE(text.size() < size);
    FUZZ_REQUIRE(text.find('\0') == std::string::npos);
}

struct Key {
    int functionKey;
    std::uint8_t first, second, length;
    bool operator==(const Key&) const = default;
};

std::vector<Key> decode(const host::KeyTable& table, const std::string& bytes, bool byteByByte)
{
    std::vector<Key> keys;
    auto sink = [&](const host::DecodedKey& key) {
        keys.push_back({key.functionKey, key.code.bytes[0],
                        key.code.length == 2 ? key.code.bytes[1] : std::uint8_t{0},
                        key.code.length});
    };
    host::KeyStream stream(table);
    const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    if (byteByByte) {
        for (std::size_t at = 0; at < input.size(); ++at) stream.feed(input.subspan(at, 1), sink);
    } else {
        stream.feed(input, sink);
    }
    stream.flush(sink);
    FUZZ_REQUIRE(!stream.pending());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> compiled(data, size);
    const auto keys = host::parseTerminfo(compiled);
    const auto charset = host::parseTerminfoCharset(compiled);
    FUZZ_REQUIRE(keys.has_value() == charset.has_value());
    if (!keys) return 0;

    for (const auto& key : keys->functionKeys) requireWithin(key, size);
    for (const std::string* text :
         {&keys->up, &keys->down, &keys->left, &keys->right, &keys->home, &keys->end, &keys->insert,
          &keys->deleteKey, &keys->pageUp, &keys->pageDown, &keys->backTab, &keys->center,
          &keys->scrollUp, &keys->scrollDown, &keys->find, &keys->select})
        requireWithin(*text, size);
    for (const std::string* text :
         {&charset->pairs, &charset->enter, &charset->leave, &charset->enable})
        requireWithin(*text, size);

    if (const auto alternate = host::alternateCharsetOf(*charset)) {
        for (const char c : alternate->characterOfCode)
            FUZZ_REQUIRE(c == 0 || (c > ' ' && c < 127));
    }

    for (const char* type : {"xterm", "linux"}) {
        const host::KeyTable table = host::makeKeyTable(type, &*keys);
        std::string all;
        for (const auto& entry : table.entries) {
            FUZZ_REQUIRE(entry.bytes.size() >= 2 && entry.bytes.size() <= 16);
            all += entry.bytes;
        }
        FUZZ_REQUIRE(decode(table, all, false) == decode(table, all, true));
    }
    return 0;
}
