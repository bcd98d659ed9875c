/*
 * Turns compiled terminfo entries into key strings and line-drawing strings. A search walks the
 * terminfo directories in order, reads each candidate file into memory and hands the bytes to a
 * parse function, whose refusal sends the search on to the next candidate. Both parsers go through
 * one view of the entry that checks its layout once and then looks strings up by index. A preload
 * keeps one search result, found or not, in a variable without a lock, so it must not overlap a
 * load on another thread.
 */
#include "host/terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace host {

namespace {

// Written in octal; stored low byte first, 0432 is the bytes 1A 01 and 01036 is 1E 02.
constexpr int legacyMagic = 0432;     // 16-bit numbers
constexpr int extendedMagic = 01036;  // 32-bit numbers
constexpr int maximumEntryBytes = 1 << 16;

// Positions of the key strings in the entry's string table.
struct StringSlot {
    int index;
    std::string TerminfoKeys::*field;
};
// The indexes follow terminfo's fixed order of string capabilities. A wrong one raises no error:
// the field just gets another capability's string.
constexpr StringSlot keySlots[] = {
    {61,  &TerminfoKeys::down      },
    {79,  &TerminfoKeys::left      },
    {83,  &TerminfoKeys::right     },
    {87,  &TerminfoKeys::up        },
    {76,  &TerminfoKeys::home      },
    {164, &TerminfoKeys::end       },
    {77,  &TerminfoKeys::insert    },
    {59,  &TerminfoKeys::deleteKey },
    {82,  &TerminfoKeys::pageUp    },
    {81,  &TerminfoKeys::pageDown  },
    {148, &TerminfoKeys::backTab   },
    {141, &TerminfoKeys::center    },
    {85,  &TerminfoKeys::scrollUp  },
    {84,  &TerminfoKeys::scrollDown},
    {167, &TerminfoKeys::find      },
    {193, &TerminfoKeys::select    },
};

// String index of function key n: kf0 and kf1 first, then kf10, then kf2 to kf9 (the order of
// the capability names), and kf11 to kf63 in a later block.
int functionKeySlot(int n)
{
    if (n == 0) return 65;
    if (n == 1) return 66;
    if (n == 10) return 67;
    if (n <= 9) return 66 + n;
    // So kf11 is 216 and kf63 is 268, while kf2 to kf9 above are 68 to 75.
    return 205 + n;
}

// Little-endian and signed: FF FF gives -1, which marks an absent string. There is no bounds
// check, so the caller makes sure that at + 1 lies inside bytes.
int readShort(std::span<const std::uint8_t> bytes, std::size_t at)
{
    const int value = bytes[at] | (bytes[at + 1] << 8);
    return value >= 0x8000 ? value - 0x10000 : value;
}

// The string table of a compiled entry; empty strings where a capability is absent.
class EntryStrings {
public:
    static std::optional<EntryStrings> read(std::span<const std::uint8_t> compiled)
    {
        constexpr std::size_t headerBytes = 12;
        if (compiled.size() < headerBytes) return std::nullopt;
        const int magic = readShort(compiled, 0);
        if (magic != legacyMagic && magic != extendedMagic) return std::nullopt;
        const int nameBytes = readShort(compiled, 2);
        const int boolCount = readShort(compiled, 4);
        const int numberCount = readShort(compiled, 6);
        const int stringCount = readShort(compiled, 8);
        const int tableBytes = readShort(compiled, 10);
        // Refused before the sums below, where a negative count converted to size_t would become a
        // huge offset.
        if (nameBytes < 0 || boolCount < 0 || numberCount < 0 || stringCount < 0 || tableBytes < 0)
            return std::nullopt;

        // With 20 name bytes and 5 booleans this is 37, padded to 38; ten numbers then put the
        // string offsets at 58 in the legacy format, or at 78 in the 32-bit one.
        std::size_t offsets = headerBytes + nameBytes + boolCount;
        offsets += offsets % 2;  // numbers start on an even byte
        offsets += static_cast<std::size_t>(numberCount) * (magic == extendedMagic ? 4 : 2);
        const std::size_t table = offsets + static_cast<std::size_t>(stringCount) * 2;
        // The table comes last, so this one check covers the offset array as well, and at() can
        // read both without looking at the file size. Bytes after the table are ignored.
        if (table + tableBytes > compiled.size()) return std::nullopt;
        return EntryStrings(compiled, offsets, table, stringCount, tableBytes);
    }

    std::string at(int index) const
    {
        // An entry may hold fewer strings than the format defines: with 200 of them, kf11 at 216
        // reads as empty.
        if (index >= stringCount_) return {};
        const int offset = readShort(compiled_, offsets_ + 2 * index);
        if (offset < 0 || offset >= tableBytes_) return {};  // absent or cancelled
        std::string text;
        // Also stops at the table's end, so a last string without its zero byte does not run on
        // into what follows.
        for (std::size_t at = table_ + offset; at < table_ + tableBytes_ && compiled_[at] != 0;
             ++at)
            text += static_cast<char>(compiled_[at]);
        return text;
    }

private:
    EntryStrings(std::span<const std::uint8_t> compiled, std::size_t offsets, std::size_t table,
                 int stringCount, int tableBytes)
        : compiled_(compiled),
          offsets_(offsets),
          table_(table),
          stringCount_(stringCount),
          tableBytes_(tableBytes)
    {
    }

    // A view, not a copy: the bytes given to read must outlive this object.
    std::span<const std::uint8_t> compiled_;
    std::size_t offsets_;
    std::size_t table_;
    int stringCount_;
    int tableBytes_;
};

// Positions of the alternate character set's strings.
constexpr int smacsSlot = 25, rmacsSlot = 38, acscSlot = 146, enacsSlot = 155;

// The entry preloadTerminfo read: its type and compiled bytes (none when there is none).
struct Preloaded {
    std::string type;
    std::optional<std::vector<std::uint8_t>> compiled;
};
// Empty until a preload has run, which is different from a preload that found no entry: that one
// is remembered with no bytes, and the search is not repeated.
std::optional<Preloaded> preloaded;

// Reads the first entry of the type, among the directories searched, that parse accepts.
template <typename Parse>
auto findEntry(std::string_view terminalType, Parse parse) -> decltype(parse({}))
{
    if (preloaded && preloaded->type == terminalType) {
        if (!preloaded->compiled) return std::nullopt;
        return parse(*preloaded->compiled);
    }
    // The type becomes part of a path, so a slash or a leading dot could lead out of the searched
    // folder. The empty test comes first because front() needs a character.
    if (terminalType.empty() || terminalType.find('/') != std::string_view::npos ||
        terminalType.front() == '.')
        return std::nullopt;
    // Unsigned, so that a byte above 7F still prints as two hex digits and fits hexFolder. For
    // xterm the folders are x and 78.
    const auto first = static_cast<unsigned char>(terminalType.front());
    char hexFolder[3];
    std::snprintf(hexFolder, sizeof hexFolder, "%02x", first);
    for (const auto& directory : terminfoDirectories()) {
        // Entries sit in a folder named by their first letter, or by its code in hex.
        for (const std::string& folder :
             {std::string(1, static_cast<char>(first)), std::string(hexFolder)}) {
            std::string path = directory;
            path.append("/").append(folder).append("/").append(terminalType);
            std::ifstream file(path, std::ios::binary);
            if (!file) continue;
            std::vector<std::uint8_t> bytes;
            bytes.reserve(4096);
            // The cap bounds memory and reading even if the file never ends. A longer file is cut,
            // and is refused if its string table reaches past the cut.
            for (std::istreambuf_iterator<char> it(file), end;
                 it != end && bytes.size() < maximumEntryBytes; ++it)
                bytes.push_back(static_cast<std::uint8_t>(*it));
            if (auto parsed = parse(bytes)) return parsed;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<TerminfoKeys> parseTerminfo(std::span<const std::uint8_t> compiled)
{
    const auto strings = EntryStrings::read(compiled);
    if (!strings) return std::nullopt;
    TerminfoKeys keys;
    for (int n = 0; n < 64; ++n) keys.functionKeys[n] = strings->at(functionKeySlot(n));
    for (const auto& slot : keySlots) keys.*slot.field = strings->at(slot.index);
    // An absent kf13 is an empty string and leaves this false.
    keys.numbersShiftedKeysByTen = keys.functionKeys[13] == "\x1b[25~";
    return keys;
}

std::optional<TerminfoCharset> parseTerminfoCharset(std::span<const std::uint8_t> compiled)
{
    const auto strings = EntryStrings::read(compiled);
    if (!strings) return std::nullopt;
    // Filled by position, so the order must match the struct: pairs, enter, leave, enable.
    return TerminfoCharset{strings->at(acscSlot), strings->at(smacsSlot), strings->at(rmacsSlot),
                           strings->at(enacsSlot)};
}

// The order decides which entry wins, since the search stops at the first one accepted.
// Directories are neither checked for existence nor freed of duplicates.
std::vector<std::string> terminfoDirectories()
{
    std::vector<std::string> directories;
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != 0)
        directories.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0)
        directories.push_back(std::string(home) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // Without a colon left, find gives npos and substr takes the whole rest, so the last
            // part needs no separator: /a::/b yields /a and /b.
            const auto part = rest.substr(0, colon);
            // An empty part stands for the system's directories, which follow anyway.
            if (!part.empty()) directories.emplace_back(part);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        directories.emplace_back(system);
    return directories;
}

void preloadTerminfo(std::string_view terminalType)
{
    // Returns a copy because the bytes belong to a buffer local to the search. Only the layout is
    // checked, which is also all that can make either parser refuse, so a kept entry serves both
    // loads.
    auto compiled = findEntry(terminalType, [](std::span<const std::uint8_t> bytes) {
        return EntryStrings::read(bytes)
                   ? std::optional(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
                   : std::nullopt;
    });
    // Replaces any earlier type. Preloading the same type again is answered from the kept result,
    // so changes on disk are not picked up.
    preloaded = Preloaded{std::string(terminalType), std::move(compiled)};
}

std::optional<TerminfoKeys> loadTerminfo(std::string_view terminalType)
{
    return findEntry(terminalType, parseTerminfo);
}

std::optional<TerminfoCharset> loadTerminfoCharset(std::string_view terminalType)
{
    return findEntry(terminalType, parseTerminfoCharset);
}

}  // namespace host
