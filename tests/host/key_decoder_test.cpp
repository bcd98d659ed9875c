/*
 * Checks that the bytes terminals send decode to the function key number and keyboard code a PC
 * program would see. Most checks go through decodeAll, which feeds a fresh KeyStream in chosen
 * pieces, flushes it and returns comparable Seen values; others call decodeKey to look at status
 * and length. For rows measured on terminals, expectedFor asks the exceptions first and pcKeys
 * last, while the hand-written cases carry their own results. tableFor builds the key table from a
 * terminal type, with or without the installed terminfo entry, and the results must agree either
 * way. The last tests give makeKeyTable entries made up on the spot.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::DecodedKey;
using host::DecodeStatus;
using host::KeyStream;
using host::KeyTable;
using host::makeKeyTable;
using host::MoreInput;

// What the program sees of a key: the function key taken for a trap (0: none) and the code
// the keyboard queue gets.
struct Seen {
    // Modifiers leave this number alone: F1 and Shift+F1 are both 1 and differ in the code. F11
    // and F12 have 0 here and are told by their code only.
    int functionKey;
    // One byte for a character, such as 97 for a, or two for a key without one: 0 and then a
    // second number, as in 0 59 for F1.
    std::vector<int> code;
    // The vector comparisons in EXPECT_EQ rest on this; it compares the number and the whole code.
    bool operator==(const Seen&) const = default;
};

Seen f1Seen()
{
    Seen seen;
    seen.functionKey = 1;
    seen.code = {0, 59};
    return seen;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Seen. A
// failure then shows F1 as {F1 code 0 59} instead of raw object bytes.
void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << "{F" << seen.functionKey << " code";
    for (const int b : seen.code) *out << ' ' << b;
    *out << '}';
}

Seen seenOf(const DecodedKey& key)
{
    // The first code byte is taken in every case, the second only when the length says it is
    // there. A one-byte code thus never compares equal to a two-byte one.
    Seen seen{key.functionKey, {key.code.bytes[0]}};
    if (key.code.length == 2) seen.code.push_back(key.code.bytes[1]);
    return seen;
}

// The span points into the string and must not outlive it. A literal passed here becomes a
// temporary string that ends at its first NUL, so input holding a NUL needs an explicit length.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every key the bytes make, fed in pieces cut at the given places, then the pause.
std::vector<Seen> decodeAll(const KeyTable& table, const std::string& bytes,
                            const std::vector<std::size_t>& cuts = {})
{
    // A fresh stream for each call, so bytes held back by one case cannot reach the next.
    KeyStream stream(table);
    std::vector<Seen> keys;
    auto sink = [&](const DecodedKey& key) { keys.push_back(seenOf(key)); };
    std::size_t from = 0;
    // Cuts are offsets from the start of the bytes, in ascending order and no greater than the
    // size. Cuts 2 and 4 in five bytes make reads of 2, 2 and 1; a descending pair would make cut
    // - from wrap around.
    for (const auto cut : cuts) {
        stream.feed(bytesOf(bytes).subspan(from, cut - from), sink);
        from = cut;
    }
    stream.feed(bytesOf(bytes).subspan(from), sink);
    // Stands for the pause after the last byte. Without it a lone Escape, or a sequence that
    // begins a longer one, would stay in the stream and be missing from the result.
    stream.flush(sink);
    return keys;
}

KeyTable tableFor(const std::string& type, bool withTerminfo)
{
    if (!withTerminfo) return makeKeyTable(type, nullptr);
    // Where no entry can be loaded, the table is built as if none had been asked for, so the tests
    // also run on machines that lack a type. The run with terminfo then repeats the built-in one.
    const auto terminfo = host::loadTerminfo(type);
    // The pointer leads into the local terminfo, which ends with this function.
    return makeKeyTable(type, terminfo ? &*terminfo : nullptr);
}

// ---------------------------------------------------------------------------------------------
// The sequences measured on real terminals

// What each key name of the measurements gives on the PC.
const std::map<std::string, Seen> pcKeys = {
    {"F1",       {1, {0, 59}}  },
    {"S-F1",     {1, {0, 84}}  },
    {"C-F1",     {1, {0, 94}}  },
    {"M-F1",     {1, {0, 104}} },
    {"C-S-F1",   {1, {0, 94}}  }, // the BIOS takes Ctrl before Shift
    {"F2",       {2, {0, 60}}  },
    {"S-F2",     {2, {0, 85}}  },
    {"C-F2",     {2, {0, 95}}  },
    {"M-F2",     {2, {0, 105}} },
    {"C-S-F2",   {2, {0, 95}}  },
    {"F3",       {3, {0, 61}}  },
    {"S-F3",     {3, {0, 86}}  },
    {"F8",       {8, {0, 66}}  },
    {"S-F8",     {8, {0, 91}}  },
    {"F10",      {10, {0, 68}} },
    {"S-F10",    {10, {0, 93}} },
    {"C-F10",    {10, {0, 103}}},
    {"M-F10",    {10, {0, 113}}},
    {"F11",      {0, {0, 133}} },
    {"F12",      {0, {0, 134}} },
    {"C-c",      {0, {3}}      },
    {"Escape",   {0, {27}}     },
    {"Enter",    {0, {13}}     },
    {"S-Enter",  {0, {13}}     },
    {"C-Enter",  {0, {10}}     },
    {"M-Enter",  {0, {0, 28}}  },
    {"C-m",      {0, {13}}     },
    {"Space",    {0, {32}}     },
    {"C-Space",  {0, {0, 3}}   }, // the terminal sends NUL, the PC's Ctrl+2 (Ctrl+@)
    {"Tab",      {0, {9}}      },
    {"C-i",      {0, {9}}      },
    {"C-Tab",    {0, {0, 148}} },
    {"BTab",     {0, {0, 15}}  },
    {"BSpace",   {0, {8}}      },
    {"a",        {0, {97}}     },
    {"M-a",      {0, {0, 30}}  },
    {"C-a",      {0, {1}}      },
    {"C-S-a",    {0, {1}}      },
    {"M-C-c",    {0, {0, 46}}  }, // Ctrl+Alt+C: Alt's code
    {"Up",       {0, {0, 72}}  },
    {"Down",     {0, {0, 80}}  },
    {"Left",     {0, {0, 75}}  },
    {"Right",    {0, {0, 77}}  },
    {"S-Up",     {0, {0, 72}}  },
    {"C-Up",     {0, {0, 141}} },
    {"M-Up",     {0, {0, 152}} },
    {"S-Left",   {0, {0, 75}}  },
    {"C-Right",  {0, {0, 116}} },
    {"Home",     {0, {0, 71}}  },
    {"End",      {0, {0, 79}}  },
    {"IC",       {0, {0, 82}}  },
    {"DC",       {0, {0, 83}}  },
    {"PPage",    {0, {0, 73}}  },
    {"NPage",    {0, {0, 81}}  },
    {"C-Home",   {0, {0, 119}} },
    {"KP_Home",  {0, {0, 71}}  },
    {"KP_Up",    {0, {0, 72}}  },
    {"KP_NPage", {0, {0, 81}}  },
};

// Rows whose bytes do not tell the key that was pressed, and what they are taken for instead.
struct Exception {
    // Compared as a whole with the row's source, unlike the prefixes in terminalTypeOf.
    const char* source;  // nullptr: any
    // Must always be given: unlike source and bytes, it is compared without a test for nullptr.
    const char* key;
    // Compared as text with the hex column of the data file, so it needs the same letter case and
    // spacing, as in "c3 a1".
    const char* bytes;  // nullptr: any
    // Replaces the pcKeys entry completely. F11 from urxvt, for example, is expected as function
    // key 1 with code 0 84, not as 0 with 0 133.
    std::vector<Seen> seen;
    // Printed when the comparison of the uncut bytes fails.
    const char* why;
};
// clang-format off
const Exception exceptions[] = {
    {"urxvt9.30", "F11", nullptr, {{1, {0, 84}}},
     "rxvt sends F11 and Shift+F1 alike; its type reads them as Shift+F1"},
    {"urxvt9.30", "F12", nullptr, {{2, {0, 85}}}, "likewise F12 and Shift+F2"},
    {"screen4.9 in urxvt9.30", "S-F1", nullptr, {{0, {0, 133}}},
     "screen passes rxvt's Shift+F1 on as its own F11"},
    {"screen4.9 in urxvt9.30", "S-F2", nullptr, {{0, {0, 134}}}, "and Shift+F2 as F12"},
    {"tmux3.3a in urxvt9.30", "S-F1", nullptr, {{0, {0, 133}}},
     "tmux reads rxvt's Shift+F1 as F11 and sends its F11"},
    {"tmux3.3a in urxvt9.30", "S-F2", nullptr, {{0, {0, 134}}}, "and Shift+F2 as F12"},
    {"tmux3.3a in urxvt9.30", "C-S-F1", nullptr, {{0, {0, 137}}}, "and Ctrl+Shift+F1 as Ctrl+F11"},
    {"tmux3.3a in urxvt9.30", "S-F10", nullptr, {{8, {0, 91}}},
     "tmux reads rxvt's Shift+F10 (F20) as Shift+F8 in its own numbering"},
    {"xterm379", "F20", nullptr, {{10, {0, 93}}},
     "F20 is no PC key; ESC [34~ is Shift+F10 where terminals with PC keyboards send it"},
    {nullptr, "M-a", "c3 a1", {{0, {160}}},
     "xterm without metaSendsEscape sets the eighth bit: the character a-acute, as typed"},
    {nullptr, "KP_Home", "1b 4f 77", {{0, {'7'}}}, "the application keypad names its digits"},
    {nullptr, "KP_Up", "1b 4f 78", {{0, {'8'}}}, "the application keypad names its digits"},
    {nullptr, "KP_NPage", "1b 4f 73", {{0, {'3'}}}, "the application keypad names its digits"},
    {nullptr, "KP_Home", "37", {{0, {'7'}}}, "tmux turned the application keypad into digits"},
    {nullptr, "KP_Up", "38", {{0, {'8'}}}, "tmux turned the application keypad into digits"},
    {nullptr, "KP_NPage", "33", {{0, {'3'}}}, "tmux turned the application keypad into digits"},
};
// clang-format on

// The terminal type each measured source runs the program under.
std::string terminalTypeOf(const std::string& source)
{
    // The two longer tmux prefixes must come before the plain one, which would otherwise match
    // first and give tmux-256color for all three.
    if (source.starts_with("tmux3.3a default-terminal=screen")) return "screen";
    if (source.starts_with("tmux3.3a default-terminal=xterm-256color")) return "xterm-256color";
    if (source.starts_with("tmux")) return "tmux-256color";
    // A source such as "screen4.9 in urxvt9.30" counts as screen: the program reads what the
    // multiplexer sends, not what the terminal around it sends.
    if (source.starts_with("screen")) return "screen";
    if (source.starts_with("urxvt")) return "rxvt-unicode-256color";
    if (source.starts_with("kitty")) return "xterm-kitty";
    if (source.starts_with("alacritty")) return "alacritty";
    return "xterm-256color";  // xterm itself and VTE
}

struct Measurement {
    // hex keeps the column as written, for matching exceptions and for messages; bytes is the same
    // sequence decoded.
    std::string source, key, hex, bytes;
};

std::vector<Measurement> measurements()
{
    // The path is the one the compiler was given, so the source tree must still be there when the
    // test runs; a relative path also depends on the working directory.
    const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "terminal-keys.tsv";
    std::ifstream file(path);
    // This does not stop the function. An unreadable file gives an empty list after the failure is
    // recorded.
    EXPECT_TRUE(file) << "cannot read " << path;
    std::vector<Measurement> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Measurement row;
        // Splitting at tabs alone keeps the blanks inside a source name, as in "tmux3.3a
        // default-terminal=screen". Columns after the third are ignored.
        std::getline(fields, row.source, '\t');
        std::getline(fields, row.key, '\t');
        std::getline(fields, row.hex, '\t');
        if (row.hex == "(nothing)") continue;  // the terminal sent nothing
        std::istringstream hex(row.hex);
        // Reads groups parted by blanks, so "1b 4f 50" becomes the three bytes ESC O P. std::stoi
        // throws on a group that does not start with a hex number, which ends the test with an
        // error.
        for (std::string byte; hex >> byte;)
            row.bytes += static_cast<char>(std::stoi(byte, nullptr, 16));
        rows.push_back(row);
    }
    return rows;
}

// Three sources are tried in order: exceptions, a key name typed out as text, then pcKeys. Only
// the first two set why, so the caller should pass it in empty.
std::vector<Seen> expectedFor(const Measurement& row, std::string& why)
{
    // The first match wins, so an entry with nullptr fields placed above a more specific one for
    // the same key would hide it.
    for (const auto& exception : exceptions) {
        if (exception.source != nullptr && row.source != exception.source) continue;
        if (exception.bytes != nullptr && row.hex != exception.bytes) continue;
        if (row.key != exception.key) continue;
        why = exception.why;
        return exception.seen;
    }
    // tmux without extended keys types the key's name when it has no sequence for it.
    if (row.bytes == row.key && row.key.size() > 1) {
        // The size test above keeps single characters out: the key a sends just the byte a, and
        // that is the real key, to be looked up in pcKeys.
        why = "tmux typed the key's name";
        std::vector<Seen> typed;
        // The cast keeps a byte above 127 from turning negative where char is signed, as the
        // decoder's codes are unsigned.
        for (const char c : row.key) typed.push_back({0, {static_cast<unsigned char>(c)}});
        return typed;
    }
    const auto known = pcKeys.find(row.key);
    EXPECT_NE(known, pcKeys.end()) << "no PC key for " << row.key;
    // A name missing from the table has already failed the test; the empty list avoids
    // dereferencing end() and lets the other rows run.
    return known == pcKeys.end() ? std::vector<Seen>{} : std::vector<Seen>{known->second};
}

// The parameter says whether tableFor looks for a terminfo entry.
class MeasuredSequences : public ::testing::TestWithParam<bool> {};

TEST_P(MeasuredSequences, DecodeToThePcKeyPressed)
{
    const bool withTerminfo = GetParam();
    const auto rows = measurements();
    // Without this, a missing or shortened data file would leave the loop little or nothing to
    // check, and the test would pass. ASSERT ends the test here.
    ASSERT_GT(rows.size(), 700u);
    std::map<std::string, KeyTable> tables;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source + " / " + row.key + " / " + row.hex);
        const auto type = terminalTypeOf(row.source);
        // One table per terminal type. try_emplace puts in an empty table only for a new type, and
        // the next line fills it, so the terminfo entry is not loaded again for each of the
        // hundreds of rows.
        auto [table, added] = tables.try_emplace(type);
        if (added) table->second = tableFor(type, withTerminfo);
        std::string why;
        const auto expected = expectedFor(row, why);
        // First the whole sequence in one read; the cut forms below must give the same keys.
        EXPECT_EQ(decodeAll(table->second, row.bytes), expected) << why;
        // Split at every byte boundary, and byte by byte: the same keys.
        for (std::size_t cut = 1; cut < row.bytes.size(); ++cut)
            EXPECT_EQ(decodeAll(table->second, row.bytes, {cut}), expected) << "cut at " << cut;
        // For ESC O P the cuts are 1 and 2, which makes three reads of one byte. A one-byte row
        // has no cuts, so this repeats the uncut check.
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < row.bytes.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(decodeAll(table->second, row.bytes, everyByte), expected) << "byte by byte";
    }
}

// Bool() runs the suite with false and then true, so every row is decoded with both kinds of
// table.
INSTANTIATE_TEST_SUITE_P(BuiltInAndTerminfo, MeasuredSequences, ::testing::Bool(),
                         [](const auto& info) {
                             // GoogleTest wants names that differ and hold only letters, digits
                             // and underscores.
                             return std::string(info.param ? "WithTerminfo" : "BuiltInOnly");
                         });

TEST(MeasuredSequences, TwoSequencesInOneReadAreTwoKeys)
{
    // A measured F1 directly followed by every other measured sequence of the same terminal.
    const auto rows = measurements();
    for (const auto& row : rows) {
        if (row.key != "F1") continue;
        // Built once for each F1 row and used for all its partners, since both sequences come from
        // the same source and so the same type.
        const auto table = tableFor(terminalTypeOf(row.source), false);
        for (const auto& other : rows) {
            // Only rows of one source are paired; F1 followed by itself is among them.
            if (other.source != row.source) continue;
            SCOPED_TRACE(row.source + ": F1 then " + other.key);
            std::string why;
            auto expected = expectedFor(other, why);
            const Seen f1 = f1Seen();
            // F1 goes in front of whatever the second row gives, which may be several keys when
            // tmux typed a name.
            expected.insert(expected.begin(), f1);
            const auto seen = decodeAll(table, row.bytes + other.bytes);
            // A lone Escape needs the pause; inside one read it would prefix the next key.
            if (other.key != "Escape") {
                EXPECT_EQ(seen, expected);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Forms the measurements do not cover

struct Case {
    // Also the name of the generated test, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* type;
    // A hex escape takes in every hex digit that follows it. Text starting with such a character
    // therefore needs a split literal, as in "\x1b" "1"; written together it would be one escape,
    // not two bytes.
    std::string bytes;
    // An empty list means the bytes are consumed without making a key.
    std::vector<Seen> seen;
};

// Keeps the raw control bytes of the case out of the test output.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8. ESC [21;8~ is F10 with 8 =
// 1+1+2+4, and Alt wins over the other two, so the code is 113 as for Alt+F10; the 9 in ESC [1;9Q
// is 1+8, and Meta counts as Alt. Characters get their code page 437 number: e-acute is 130
// whether it comes as UTF-8 or as the single byte 0xe9, and a character outside that page gives no
// key.
const Case cases[] = {
  // The Linux console
    {"LinuxF1",                  "linux",            "\x1b[[A",             {{1, {0, 59}}}            },
    {"LinuxF5",                  "linux",            "\x1b[[E",             {{5, {0, 63}}}            },
    {"LinuxAltF1",               "linux",            "\x1b\x1b[[A",         {{1, {0, 104}}}           },
    {"LinuxShiftF1",             "linux",            "\x1b[23~",            {{1, {0, 84}}}            },
    {"LinuxShiftF10",            "linux",            "\x1b[34~",            {{10, {0, 93}}}           },
    {"LinuxKeypad5",             "linux",            "\x1b[G",              {{0, {0, 76}}}            },
    {"LinuxPauseIsNoKey",        "linux",            "\x1b[P",              {}                        },
 // rxvt's suffixes: ^ Ctrl, $ Shift, @ Ctrl+Shift
    {"RxvtCtrlF10",              "rxvt-unicode",     "\x1b[21^",            {{10, {0, 103}}}          },
    {"RxvtShiftInsert",          "rxvt-unicode",     "\x1b[2$",             {{0, {0, 82}}}            },
    {"RxvtCtrlShiftHome",        "rxvt-unicode",     "\x1b[7@",             {{0, {0, 119}}}           },
    {"RxvtShiftF11",             "rxvt-unicode",     "\x1b[23$",            {{0, {0, 135}}}           },
    {"RxvtCtrlShiftF2",          "rxvt-unicode",     "\x1b[24^",            {{2, {0, 95}}}            },
    {"RxvtAltShiftF1",           "rxvt-unicode",     "\x1b\x1b[23~",        {{1, {0, 104}}}           },
    {"RxvtCtrlDown",             "rxvt-unicode",     "\x1bOb",              {{0, {0, 145}}}           },
 // Shift+F1 or F11: by the terminal type
    {"XtermF11",                 "xterm",            "\x1b[23~",            {{0, {0, 133}}}           },
    {"XtermCtrlF12",             "xterm",            "\x1b[24;5~",          {{0, {0, 138}}}           },
    {"PuttyShiftF1",             "putty",            "\x1b[23~",            {{1, {0, 84}}}            },
    {"UnknownTypeF11",           "no-such-terminal", "\x1b[23~",            {{0, {0, 133}}}           },
 // Other forms of F1 to F10
    {"OldXtermF1",               "xterm",            "\x1b[11~",            {{1, {0, 59}}}            },
    {"Ss3ModifiedF1",            "xterm",            "\x1bO5P",             {{1, {0, 94}}}            },
    {"MetaBitF2",                "xterm",            "\x1b[1;9Q",           {{2, {0, 105}}}           },
    {"AltCtrlShiftF10",          "xterm",            "\x1b[21;8~",          {{10, {0, 113}}}          },
    {"KittyReleaseIsNoPress",    "xterm-kitty",      "\x1b[21;1:3~",        {}                        },
    {"KittyRepeatIsAPress",      "xterm-kitty",      "\x1b[21;1:2~",        {{10, {0, 68}}}           },
 // Keys that are characters
    {"ModifyOtherKeysCtrlEnter", "xterm",            "\x1b[27;5;13~",       {{0, {10}}}               },
    {"CsiUAltX",                 "xterm",            "\x1b[120;3u",         {{0, {0, 45}}}            },
    {"CsiUShiftOne",             "xterm",            "\x1b[49;2u",          {{0, {'!'}}}              },
    {"AltDigit",
     "xterm",                                        "\x1b"
     "1",                                                      {{0, {0, 120}}}           },
    {"AltShiftedDigit",          "xterm",            "\x1b!",               {{0, {0, 120}}}           },
    {"AltBackspace",             "xterm",            "\x1b\x7f",            {{0, {0, 14}}}            },
    {"CtrlBackspaceAsCtrlH",     "xterm",            "\x08",                {{0, {8}}}                },
    {"Utf8E",                    "xterm",            "\xc3\xa9",            {{0, {130}}}              },
    {"Utf8BoxDrawing",           "xterm",            "\xe2\x94\x80",        {{0, {196}}}              },
    {"Utf8WithoutPcCode",        "xterm",            "\xe2\x82\xac",        {}                        },
    {"Latin1Byte",               "xterm",            "\xe9",                {{0, {130}}}              },
    {"StrayContinuation",
     "xterm",                                        "\xa9"
     "a",                                                      {{0, {97}}}               }, // (c) has no PC code
  // What is not a key
    {"FocusReport",              "xterm",            "\x1b[I",              {}                        },
    {"MouseSgr",                 "xterm",            "\x1b[<0;1;1M",        {}                        },
    {"PasteMarks",               "xterm",            "\x1b[200~x\x1b[201~", {{0, {'x'}}}              },
    {"UnknownFinal",             "xterm",            "\x1b[5z",             {}                        },
 // Escape and what it begins, after the pause
    {"EscapeAlone",              "xterm",            "\x1b",                {{0, {27}}}               },
    {"TwoEscapes",               "xterm",            "\x1b\x1b",            {{0, {27}}, {0, {27}}}    },
    {"EscapeThenAltF1",          "xterm",            "\x1b\x1b\x1bOP",      {{0, {27}}, {1, {0, 104}}}},
    {"AltBracketAlone",          "xterm",            "\x1b[",               {{0, {0, 26}}}            },
    {"AltOAlone",                "xterm",            "\x1bO",               {{0, {0, 24}}}            },
    {"BrokenOffCsi",             "xterm",            "\x1b[1;",             {}                        },
    {"CsiBrokenByF1",            "xterm",            "\x1b[1;\x1bOP",       {{1, {0, 59}}}            },
    {"Ss3BrokenByF2",            "xterm",            "\x1bO\x1bOQ",         {{2, {0, 60}}}            },
    {"EscapeThenUtf8",           "xterm",            "\x1b\xc3\xa9",        {{0, {27}}, {0, {130}}}   },
};

class KeyForms : public ::testing::TestWithParam<Case> {};

TEST_P(KeyForms, DecodeWithAndWithoutTerminfo)
{
    const auto& c = GetParam();
    // The expected keys are the same for both tables, so a form may be listed only if an installed
    // entry for its type does not change its meaning.
    EXPECT_EQ(decodeAll(tableFor(c.type, false), c.bytes), c.seen);
    EXPECT_EQ(decodeAll(tableFor(c.type, true), c.bytes), c.seen);
}

// Each case becomes a test of its own, so one failing form does not hide the others.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyForms, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Need more, and the pause

TEST(DecodeKey, AsksForMoreUntilTheSequenceIsComplete)
{
    const auto table = makeKeyTable("xterm", nullptr);
    for (const std::string sequence :
         {"\x1bOP", "\x1b[21;5~", "\x1b[1;2P", "\x1b[[A", "\x1b\x1b[21~", "\x1b[27;5;13~",
          "\xe2\x94\x80", "\xf0\x9f\x98\x80"}) {
        // Leaves out the first byte, mostly an Escape, which could act on the terminal that shows
        // the message.
        SCOPED_TRACE(sequence.substr(1));
        // Tries every proper prefix: for ESC O P these are ESC and ESC O. Deciding at one of them
        // would split the key when a read happens to end there.
        for (std::size_t length = 1; length < sequence.size(); ++length) {
            const auto result =
                host::decodeKey(bytesOf(sequence).first(length), table, MoreInput::MayFollow);
            EXPECT_EQ(result.status, DecodeStatus::NeedMore) << "after " << length << " bytes";
        }
        // More input is still allowed here, so a complete sequence must be decided at once,
        // without waiting for the pause.
        const auto whole = host::decodeKey(bytesOf(sequence), table, MoreInput::MayFollow);
        // The check is only that a decision was made, not that a key came out: the last sequence
        // is a four-byte character with no PC code.
        EXPECT_NE(whole.status, DecodeStatus::NeedMore);
        // One result covers the whole sequence, so no byte of it is left to be read as a separate
        // key.
        EXPECT_EQ(whole.length, sequence.size());
    }
}

TEST(DecodeKey, NeverAsksForMoreAfterThePause)
{
    const auto table = makeKeyTable("xterm", nullptr);
    for (const std::string start :
         {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b\x1b", "\x1b[[", "\xe2\x94", "\xf0"}) {
        // MoreInput::None tells the decoder that the pause has passed, so it has to settle for
        // what is there.
        const auto result = host::decodeKey(bytesOf(start), table, MoreInput::None);
        EXPECT_NE(result.status, DecodeStatus::NeedMore) << start.substr(1);
        // The result need not take all the bytes: two Escapes, for instance, come out as two keys.
        // Taking at least one lets a caller that repeats the call come to an end.
        EXPECT_GT(result.length, 0u);
    }
}

TEST(KeyStream, HoldsALoneEscapeUntilThePause)
{
    KeyStream stream(makeKeyTable("xterm", nullptr));
    std::vector<Seen> keys;
    auto sink = [&](const DecodedKey& key) { keys.push_back(seenOf(key)); };
    // The a is complete and comes out at once; only the Escape, which could begin a sequence, is
    // held.
    stream.feed(bytesOf("a\x1b"), sink);
    EXPECT_EQ(keys, (std::vector<Seen>{
                        {0, {'a'}}
    }));
    EXPECT_TRUE(stream.pending());
    // The pause turns the held byte into the Escape key and leaves the stream empty, ready for the
    // next part of the test.
    stream.flush(sink);
    EXPECT_EQ(keys, (std::vector<Seen>{
                        {0, {'a'}},
                        {0, {27} }
    }));
    EXPECT_FALSE(stream.pending());
    // Before the pause, the rest of the sequence makes it F1.
    stream.feed(bytesOf("\x1b"), sink);
    // The held Escape and these two bytes together form ESC O P, although they came in separate
    // reads with no flush between them.
    stream.feed(bytesOf("OP"), sink);
    const Seen f1 = f1Seen();
    // Only the last key is compared, as the vector still holds the two from before.
    EXPECT_EQ(keys.back(), f1);
    EXPECT_FALSE(stream.pending());
}

TEST(DecodeKey, BackspaceIsEightAndNulIsCtrlTwo)
{
    const auto table = makeKeyTable("xterm", nullptr);
    // 0x7f, which many terminals send for Backspace, becomes the PC's 8.
    EXPECT_EQ(decodeAll(table, "\x7f"), (std::vector<Seen>{
                                            {0, {8}}
    }));
    // The length is given because a literal holding only a NUL would convert to an empty string
    // and feed nothing.
    EXPECT_EQ(decodeAll(table, std::string(1, '\0')), (std::vector<Seen>{
                                                          {0, {0, 3}}
    }));
    // Other control characters keep their value as a one-byte code: Ctrl+C is 3 and Ctrl+Z is 26.
    EXPECT_EQ(decodeAll(table, "\x03\x1a"), (std::vector<Seen>{
                                                {0, {3} },
                                                {0, {26}}
    }));
}

// ---------------------------------------------------------------------------------------------
// The terminfo entry's part

TEST(KeyTableFromTerminfo, TakesTheEntrysOwnSequences)
{
    // A terminal whose F1 and F2 follow no common grammar.
    host::TerminfoKeys keys;
    // The index is the function key's number, so F1 is at 1, not 0.
    keys.functionKeys[1] = "\x1bXa";
    keys.functionKeys[2] = "\x1bXb";
    keys.up = "\x1bXu";
    // The name matches no known family, so these sequences can only come from the entry.
    const auto table = makeKeyTable("odd-terminal", &keys);
    // All three arrive in one read, so each must end exactly where the next begins. The entry
    // supplies the bytes alone; the codes are the usual ones for F1, F2 and Up.
    EXPECT_EQ(decodeAll(table, "\x1bXa\x1bXb\x1bXu"),
              (std::vector<Seen>{
                  {1, {0, 59}},
                  {2, {0, 60}},
                  {0, {0, 72}}
    }));
    // Its start asks for more, though without the entry it would be Alt+X.
    EXPECT_EQ(host::decodeKey(bytesOf("\x1bX"), table, MoreInput::MayFollow).status,
              DecodeStatus::NeedMore);
}

TEST(KeyTableFromTerminfo, ASequenceThatStartsALongerOneWaitsForTheRest)
{
    // An entry whose Right is the start of its F1: the keys must not depend on where a read ends.
    host::TerminfoKeys keys;
    keys.functionKeys[1] = "\x1bXa";
    // The two bytes of Right are also the first two of F1, so after them the decoder cannot yet
    // tell which key it is.
    keys.right = "\x1bX";
    const auto table = makeKeyTable("odd-terminal", &keys);
    const Seen f1{
        1, {0, 59}
    };
    const Seen right{
        0, {0, 77}
    };
    // Hides the Case of the enclosing namespace inside this test; this one adds the places where
    // reads end.
    struct Case {
        const char* bytes;
        std::vector<std::size_t> cuts;
        std::vector<Seen> keys;
    };
    // The longer sequence wins whenever its last byte arrives, wherever the reads end. With ESC X
    // alone the pause settles on Right. In ESC X z, cut at 2, Right is held after the first read;
    // z cannot continue F1, so Right comes out and z follows as a key of its own. In the last row
    // the second Escape does the same, and the sequence it begins is completed as F1 by the third
    // read.
    const Case cases[] = {
        {"\x1bXa",      {},     {f1}                   },
        {"\x1bXa",      {2},    {f1}                   },
        {"\x1bXa",      {1, 2}, {f1}                   },
        {"\x1bX",       {},     {right}                },
        {"\x1bXz",      {2},    {right, Seen{0, {'z'}}}},
        {"\x1bX\x1bXa", {2, 4}, {right, f1}            },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes).substr(1));
        EXPECT_EQ(decodeAll(table, c.bytes, c.cuts), c.keys);
    }
}

TEST(KeyTableFromTerminfo, NumberingFollowsTheEntry)
{
    host::TerminfoKeys shiftByTen;
    // With shifted keys numbered ten higher, number 11 is Shift+F1 and 13 is Shift+F3.
    shiftByTen.functionKeys[11] = "\x1b[23~";
    shiftByTen.functionKeys[13] = "\x1b[25~";
    shiftByTen.numbersShiftedKeysByTen = true;
    host::TerminfoKeys xtermLike;
    // Number 11 has the same bytes in both entries and cannot tell them apart. Here 13 is ESC
    // [1;2P, which is Shift+F1, so shifted keys are numbered twelve higher and 11 is a real F11.
    xtermLike.functionKeys[11] = "\x1b[23~";
    xtermLike.functionKeys[13] = "\x1b[1;2P";
    // The entry decides even against the name.
    EXPECT_EQ(makeKeyTable("xterm-like", &shiftByTen).numbering, host::KeyNumbering::ShiftAddsTen);
    // The name begins like rxvt, which by itself would give ShiftAddsTen, as the silent entry
    // below shows.
    EXPECT_EQ(makeKeyTable("rxvt-like", &xtermLike).numbering, host::KeyNumbering::Xterm);
    // The numbering also has to reach the decoding: ESC [23~ comes out as function key 1 with
    // Shift's code 84, where xterm's numbering would give F11 with 0 133.
    EXPECT_EQ(decodeAll(makeKeyTable("xterm-like", &shiftByTen), "\x1b[23~"), (std::vector<Seen>{
                                                                                  {1, {0, 84}}
    }));
    // An entry silent on it leaves the name to decide.
    host::TerminfoKeys silent;
    // The empty entry must neither count as a vote for xterm's numbering nor block the rule for
    // the name; the next line shows the same for a type of the other kind.
    EXPECT_EQ(makeKeyTable("rxvt-unicode", &silent).numbering, host::KeyNumbering::ShiftAddsTen);
    EXPECT_EQ(makeKeyTable("screen", &silent).numbering, host::KeyNumbering::Xterm);
}

}  // namespace
