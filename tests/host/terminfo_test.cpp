/*
 * Builds compiled terminfo entries in memory and checks what the host's parser makes of them, then
 * does the same with entries found on disk. The compile function lays out the bytes from a map of
 * string capabilities, and most parser tests start from the shared sample map, changing a few
 * strings or bytes of it. The loading tests either point TERMINFO at a temporary folder or use the
 * system's own entries, and those skip when none of the types they ask for is found.
 */
#include "host/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Indices of the string capabilities used here, in the compiled entry's order.
constexpr int kdch1 = 59, kcud1 = 61, kf1 = 66, kf10 = 67, kf2 = 68, kf9 = 75, khome = 76;
// From F11 on the index is 205 + n, so kf13 is 218 and kf63 is 268. The first ten do not follow
// such a rule: kf10 (67) stands between kf1 and kf2.
constexpr int kcuu1 = 87, kcbt = 148, kend = 164, kf11 = 216, kf13 = 218, kf63 = 268;

// The layouts differ in the magic number and in the width of the numbers, 16 or 32 bits; the
// string offsets are 16 bits in both.
enum class Format { Legacy, WideNumbers };

// A compiled entry holding the given strings (index to text); -2 marks a cancelled one.
std::vector<std::uint8_t> compile(const std::map<int, std::string>& strings,
                                  Format format = Format::Legacy, int numberCount = 3)
{
    std::vector<std::uint8_t> out;
    // Low byte first, as the format wants. Negative values come out in two's complement: -1
    // becomes ff ff and -2 becomes fe ff.
    auto put16 = [&](int value) {
        out.push_back(static_cast<std::uint8_t>(value & 0xff));
        out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
    };
    const std::string names = "test|a terminal for tests";
    const int boolCount = 5;  // names + bools odd: a pad byte follows
    // The map is sorted, so its last key is the highest index. With kf63 at 268 the sample gets
    // 269 offsets, most of them for absent strings.
    const int stringCount = strings.empty() ? 0 : strings.rbegin()->first + 1;
    std::string table;
    // -1 stands for an absent capability, and stays wherever the map has no text.
    std::vector<int> offsets(stringCount, -1);
    for (const auto& [index, text] : strings) {
        // A cancelled string gets its marker as the offset and takes no room in the table.
        if (text == "-2") {
            offsets[index] = -2;
            continue;
        }
        // The offset counts from the start of the string table and must be taken before the text
        // is appended.
        offsets[index] = static_cast<int>(table.size());
        table += text;
        table += '\0';
    }
    put16(format == Format::Legacy ? 0432 : 01036);
    // The size includes the zero byte that ends the names: 25 characters give 26.
    put16(static_cast<int>(names.size()) + 1);
    put16(boolCount);
    put16(numberCount);
    put16(stringCount);
    put16(static_cast<int>(table.size()));
    out.insert(out.end(), names.begin(), names.end());
    out.push_back(0);
    for (int i = 0; i < boolCount; ++i) out.push_back(1);
    // Numbers start at an even offset. Here the 12 header bytes, 26 of names and 5 booleans make
    // 43, so one zero is added.
    if (out.size() % 2) out.push_back(0);
    for (int i = 0; i < numberCount; ++i) {
        put16(80 + i);
        // The high half follows the low one, which turns the value into a 32-bit little-endian
        // number. A parser that took these for 16-bit numbers would look for the offsets too
        // early.
        if (format == Format::WideNumbers) put16(0);
    }
    for (const int offset : offsets) put16(offset);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// Covers the three states of a string: present, cancelled (kdch1) and absent (kf3, which is simply
// not listed).
const std::map<int, std::string> sample = {
    {kf1,   "\x1bOP"   },
    {kf2,   "\x1bOQ"   },
    {kf9,   "\x1b[20~" },
    {kf10,  "\x1b[21~" },
    {kf11,  "\x1b[23~" },
    {kf13,  "\x1b[1;2P"},
    {kf63,  "\x1b[1;4R"},
    {kcuu1, "\x1bOA"   },
    {kcud1, "\x1bOB"   },
    {khome, "\x1bOH"   },
    {kend,  "\x1bOF"   },
    {kdch1, "-2"       },
    {kcbt,  "\x1b[Z"   },
};

TEST(ParseTerminfo, ReadsTheKeyStringsOfBothFormats)
{
    for (const auto format : {Format::Legacy, Format::WideNumbers}) {
        SCOPED_TRACE(format == Format::Legacy ? "legacy" : "32-bit numbers");
        const auto keys = host::parseTerminfo(compile(sample, format));
        ASSERT_TRUE(keys);
        // functionKeys is indexed by the number on the key, not by the capability's index, so
        // entry 0 is not a key.
        EXPECT_EQ(keys->functionKeys[1], "\x1bOP");
        EXPECT_EQ(keys->functionKeys[2], "\x1bOQ");
        EXPECT_EQ(keys->functionKeys[9], "\x1b[20~");
        EXPECT_EQ(keys->functionKeys[10], "\x1b[21~");
        EXPECT_EQ(keys->functionKeys[11], "\x1b[23~");
        EXPECT_EQ(keys->functionKeys[13], "\x1b[1;2P");
        EXPECT_EQ(keys->functionKeys[63], "\x1b[1;4R");
        EXPECT_EQ(keys->functionKeys[3], "") << "absent";
        EXPECT_EQ(keys->up, "\x1bOA");
        EXPECT_EQ(keys->down, "\x1bOB");
        EXPECT_EQ(keys->home, "\x1bOH");
        EXPECT_EQ(keys->end, "\x1bOF");
        EXPECT_EQ(keys->backTab, "\x1b[Z");
        EXPECT_EQ(keys->deleteKey, "") << "cancelled";
        EXPECT_FALSE(keys->numbersShiftedKeysByTen);
    }
}

TEST(ParseTerminfo, TellsTheNumberingByTen)
{
    auto byTen = sample;
    // Only kf13 differs from the sample, whose flag is false, so the parser must tell the
    // numbering from this string.
    byTen[kf13] = "\x1b[25~";
    const auto keys = host::parseTerminfo(compile(byTen));
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->numbersShiftedKeysByTen);
}

TEST(ParseTerminfo, RefusesWhatIsNoEntry)
{
    auto entry = compile(sample);
    EXPECT_FALSE(host::parseTerminfo({}));
    // Without its last byte the entry is shorter than the table size in its header promises.
    EXPECT_FALSE(host::parseTerminfo(std::span(entry).first(entry.size() - 1))) << "cut short";
    auto wrongMagic = entry;
    wrongMagic[0] = 0x1b;
    EXPECT_FALSE(host::parseTerminfo(wrongMagic));
    auto negativeCount = entry;
    // Byte 9 is the high half of the count. 269 is 0x010d, so the field becomes 0xff0d, which is
    // -243 as a signed 16-bit number.
    negativeCount[9] = 0xff;  // string count
    EXPECT_FALSE(host::parseTerminfo(negativeCount));
}

TEST(ParseTerminfo, DamagedEntriesAreReadSafely)
{
    const auto entry = compile(sample);
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(7);
    // Both ends of the distribution are included, hence the - 1 to stay inside the entry.
    std::uniform_int_distribution<std::size_t> at(0, entry.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20'000; ++round) {
        auto damaged = entry;
        // One to four bytes are overwritten, depending on the round. A new value may happen to
        // equal the old one.
        for (int flips = 0; flips < 1 + round % 4; ++flips)
            damaged[at(random)] = static_cast<std::uint8_t>(byte(random));
        // Refusing the entry and reading it are both fine, since damage may hit bytes that do not
        // matter. A key longer than the whole entry would mean that a string ran past its end.
        if (const auto keys = host::parseTerminfo(damaged)) {
            for (const auto& key : keys->functionKeys) ASSERT_LE(key.size(), entry.size());
        }
    }
}

TEST(ParseTerminfoCharset, ReadsTheAlternateSetAndItsSwitches)
{
    constexpr int smacs = 25, rmacs = 38, acsc = 146, enacs = 155;
    auto entry = sample;
    entry[smacs] = "\x0e";
    entry[rmacs] = "\x0f";
    // acsc is a list of pairs: the VT100 name of a glyph, then the character to send for it. Here
    // both are the same.
    entry[acsc] = "``aaqqxx00";
    entry[enacs] = "\x1b)0";
    const auto charset = host::parseTerminfoCharset(compile(entry, Format::WideNumbers));
    ASSERT_TRUE(charset);
    EXPECT_EQ(charset->pairs, "``aaqqxx00");
    EXPECT_EQ(charset->enter, "\x0e");
    EXPECT_EQ(charset->leave, "\x0f");
    EXPECT_EQ(charset->enable, "\x1b)0");
    // An entry without these strings is still a valid entry: the result is there but empty, unlike
    // the refusal of empty data below.
    const auto none = host::parseTerminfoCharset(compile(sample));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->pairs, "");
    EXPECT_FALSE(host::parseTerminfoCharset({}));
}

TEST(LoadTerminfoCharset, ReadsTheSystemsEntries)
{
    struct Case {
        const char* type;
        const char* enter;
        bool hasBlock;  // '0' in acsc
    };
    const Case cases[] = {
        {"xterm-256color", "\x1b(0", false},
        {"vt100",          "\x0e",   false},
        {"linux",          "\x0e",   true },
    };
    int found = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto charset = host::loadTerminfoCharset(c.type);
        // A type that is not installed is passed over, and the test is skipped only if none was
        // found.
        if (!charset) continue;
        ++found;
        EXPECT_EQ(charset->enter, c.enter);
        // q is the horizontal line in the VT100 set.
        EXPECT_NE(charset->pairs.find("qq"), std::string::npos);
        EXPECT_EQ(charset->pairs.find("00") != std::string::npos, c.hasBlock);
    }
    if (found == 0) GTEST_SKIP() << "no terminfo entries on this system";
    const auto dumb = host::loadTerminfoCharset("dumb");
    if (dumb) {
        EXPECT_EQ(dumb->pairs, "");
    }
}

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    // Keeps the name as a pointer, so the text must outlive the object, as a literal does.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv runs, because getenv's pointer may not stay valid
        // after the change.
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set before is removed again rather than left empty.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LoadTerminfo, FindsEntriesByLetterAndByHexFolder)
{
    // mkdtemp writes the real name into this array.
    char folderTemplate[] = "/tmp/terminfo-test-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    auto write = [](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before it is loaded.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    auto letterEntry = sample;
    // The two entries carry different F1 strings, so the checks below show which file was really
    // read.
    letterEntry[kf1] = "\x1b[letter";
    auto hexEntry = sample;
    hexEntry[kf1] = "\x1b[hex";
    write(folder / "q" / "quux-term", compile(letterEntry));
    write(folder / "71" / "qhex-term", compile(hexEntry));  // 'q' is 71 in hex
    {
        // The inner block ends the variable's life, and so restores TERMINFO, before the folder is
        // deleted.
        const ScopedEnvironment terminfo("TERMINFO", folder.string());
        const auto byLetter = host::loadTerminfo("quux-term");
        ASSERT_TRUE(byLetter);
        EXPECT_EQ(byLetter->functionKeys[1], "\x1b[letter");
        const auto byHex = host::loadTerminfo("qhex-term");
        ASSERT_TRUE(byHex);
        EXPECT_EQ(byHex->functionKeys[1], "\x1b[hex");
        EXPECT_FALSE(host::loadTerminfo("no-such-terminal"));
        EXPECT_FALSE(host::loadTerminfo("../q/quux-term")) << "no paths";
        EXPECT_FALSE(host::loadTerminfo(""));
    }
    std::filesystem::remove_all(folder);
}

// The system's entries, where Debian's ncurses-base installs them.
struct SystemCase {
    const char* type;
    const char* f1;
    bool byTen;
};

TEST(LoadTerminfo, ReadsTheSystemsEntries)
{
    const SystemCase cases[] = {
        {"xterm-256color",        "\x1bOP",   false},
        {"linux",                 "\x1b[[A",  true },
        {"rxvt-unicode-256color", "\x1b[11~", true },
        {"screen",                "\x1bOP",   false},
        {"tmux-256color",         "\x1bOP",   false},
    };
    int found = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto keys = host::loadTerminfo(c.type);
        if (!keys) continue;
        ++found;
        EXPECT_EQ(keys->functionKeys[1], c.f1);
        // F10 is the same for the five types, while F1 comes in three forms, so this also catches
        // a parser that mixes up kf10 with its neighbours kf1 and kf2.
        EXPECT_EQ(keys->functionKeys[10], "\x1b[21~");
        EXPECT_EQ(keys->numbersShiftedKeysByTen, c.byTen);
    }
    if (found == 0) GTEST_SKIP() << "no terminfo entries on this system";
}

}  // namespace
