// The first line of real files, as the launcher cuts it out of the bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "InOutError.h"
#include "LaunchFile.h"
#include "platform.h"
#include "scratch_dir.h"

namespace {

struct LineCase {
    const char* what;
    std::string bytes;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A long line of distinct-looking bytes, so a lost or doubled block shows.
std::string pattern(std::size_t n)
{
    std::string s(n, 'a');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The bytes of UTF-16 text, with the file's mark before it.
std::string utf16le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string utf16be(std::u16string_view text)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

std::u16string repeat16(char16_t c, std::size_t n) { return std::u16string(n, c); }

const LineCase line_cases[] = {
    {"one line without a line end", "notepad.exe x.txt", "notepad.exe x.txt"},
    {"CR LF ends the line", "a\r\nb", "a"},
    {"LF ends the line", "a\nb", "a"},
    {"a lone CR is dropped", "a\rb\n", "ab"},
    {"bare CR line ends make one long line", "a\rb\rc", "abc"},
    {"CR CR LF: the first CR is dropped", "a\r\r\nb", "a"},
    {"a CR at the end of the file is dropped", "a\r", "a"},
    {"blanks survive", "  x  \r\n", "  x  "},
    {"tabs survive", "\tx\t\n", "\tx\t"},
    {"empty file", "", ""},
    {"file beginning with CR LF", "\r\nsecond", ""},
    {"file beginning with LF", "\nsecond", ""},
    {"Ctrl-Z first byte ends the file", "\x1a" "abc", ""},
    {"Ctrl-Z at offset 5 is a byte", "abcde\x1a" "fg", "abcde\x1a" "fg"},
    {"Ctrl-Z at offset 128 ends a long line", repeat('x', 128) + "\x1a" "tail", repeat('x', 128)},
    {"Ctrl-Z at offset 256 ends a long line", repeat('x', 256) + "\x1a" "tail", repeat('x', 256)},
    {"Ctrl-Z at offset 127 and 129 are bytes", repeat('x', 127) + "\x1a" "y\x1a" "z",
     repeat('x', 127) + "\x1a" "y\x1a" "z"},
    {"Ctrl-Z at offset 128 after the line end is never seen", "a\n" + repeat('x', 126) + "\x1a", "a"},
    {"CRs count in the offset of a Ctrl-Z", repeat('\r', 128) + "\x1a" "x", ""},
    {"Ctrl-Z at offset 65536, past the first read block", pattern(65536) + "\x1a" "tail",
     pattern(65536)},
    {"Ctrl-Z at offset 65536 + 64 is a byte", pattern(65600) + "\x1a", pattern(65600) + "\x1a"},
    {"255 bytes", pattern(255), pattern(255)},
    {"256 bytes", pattern(256) + "\r\n", pattern(256)},
    {"1000 bytes", pattern(1000) + "\n", pattern(1000)},
    {"a line longer than one read block", pattern(200000) + "\r\nsecond", pattern(200000)},
    {"CR LF split across read blocks", pattern(65535) + "\r\nb", pattern(65535)},
    {"a UTF-8 byte-order mark at the file's start is dropped", "\xEF\xBB\xBFprogram arg\r\n", "program arg"},
    {"a file of only the mark", "\xEF\xBB\xBF", ""},
    {"the mark, then a line end", "\xEF\xBB\xBF\r\nsecond", ""},
    {"a mark past the start stays", "a\xEF\xBB\xBF\n", "a\xEF\xBB\xBF"},
    {"a second mark stays", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"the mark's first two bytes are the line's", "\xEF\xBBx", "\xEF\xBBx"},
    {"a file of the mark's first two bytes", "\xEF\xBB", "\xEF\xBB"},
    {"Ctrl-Z right after the mark is a byte", "\xEF\xBB\xBF\x1a" "x", "\x1a" "x"},
    {"after the mark, a Ctrl-Z at offset 128 still ends the file",
     "\xEF\xBB\xBF" + repeat('x', 125) + "\x1a" "tail", repeat('x', 125)},
    {"bytes above 0x7f and NUL pass unchanged", std::string("\xe8\xa9\x00\xff z\n", 7),
     std::string("\xe8\xa9\x00\xff z", 6)},
    // Notepad's "Unicode" and "Unicode big endian": the line in UTF-8.
    {"UTF-16 LE: CR LF ends the line", utf16le(u"notepad.exe x.txt\r\nsecond"), "notepad.exe x.txt"},
    {"UTF-16 BE: CR LF ends the line", utf16be(u"notepad.exe x.txt\r\nsecond"), "notepad.exe x.txt"},
    {"UTF-16: letters beyond ASCII", utf16le(u"C:\\Účetnictví\\start.exe \"€ 5\"\r\n"),
     "C:\\\xC3\x9A\xC4\x8D" "etnictv\xC3\xAD\\start.exe \"\xE2\x82\xAC 5\""},
    {"UTF-16: a surrogate pair is one character", utf16be(u"x\U0001F680y"), "x\xF0\x9F\x9A\x80y"},
    {"UTF-16: LF ends the line", utf16le(u"a\nb"), "a"},
    {"UTF-16: a lone CR is dropped", utf16le(u"a\rb\rc\n"), "abc"},
    {"UTF-16: a file of only the mark", utf16le(u""), ""},
    {"UTF-16: the mark, then a line end", utf16be(u"\r\nsecond"), ""},
    {"UTF-16: a second mark is a character", utf16le(u"\uFEFFx"), "\xEF\xBB\xBFx"},
    {"UTF-16: NUL passes", utf16le(std::u16string(u"a\0b", 3)), std::string("a\0b", 3)},
    {"UTF-16: a lone first half of a pair", utf16le(u"a\xD83Dx"), "a\xEF\xBF\xBDx"},
    {"UTF-16: a lone second half of a pair", utf16be(u"a\xDE80x"), "a\xEF\xBF\xBDx"},
    {"UTF-16: a first half before the line end", utf16le(u"a\xD83D\r\nb"), "a\xEF\xBF\xBD"},
    {"UTF-16: a first half at the end of the file", utf16le(u"a\xD83D"), "a\xEF\xBF\xBD"},
    {"UTF-16: a last byte alone", utf16le(u"ab") + "c", "ab\xEF\xBF\xBD"},
    {"UTF-16: Ctrl-Z right after the mark is a character", utf16le(u"\x1a" u"x"), "\x1a" "x"},
    {"UTF-16: Ctrl-Z at offset 128 ends the file", utf16le(repeat16(u'x', 63) + u"\x1a" u"tail"),
     repeat('x', 63)},
    {"UTF-16 BE: Ctrl-Z at offset 256 ends the file", utf16be(repeat16(u'x', 127) + u"\x1a" u"tail"),
     repeat('x', 127)},
    {"UTF-16: Ctrl-Z at offset 130 is a character", utf16le(repeat16(u'x', 64) + u"\x1a" u"y"),
     repeat('x', 64) + "\x1a" "y"},
    // U+4E1A's first byte in little-endian order is 0x1A.
    {"UTF-16: a byte 0x1A of another character at offset 128 is no Ctrl-Z",
     utf16le(repeat16(u'x', 63) + u"\u4E1A"), repeat('x', 63) + "\xE4\xB8\x9A"},
    {"UTF-16: a line longer than one read block", utf16le(repeat16(u'é', 20000) + u"\r\n"),
     [] {
         std::string line;
         for (int i = 0; i < 20000; ++i)
             line += "\xC3\xA9";
         return line;
     }()},
    {"the first byte of a UTF-16 mark alone", "\xFF", "\xFF"},
    {"the first byte of a UTF-16 mark, then others", "\xFEx\n", "\xFEx"},
    {"a UTF-16 mark past the start stays", "a\xFF\xFE\n", "a\xFF\xFE"},
    {"a UTF-16 mark after the UTF-8 one stays", "\xEF\xBB\xBF\xFF\xFEx", "\xFF\xFEx"},
};

// Above every case's length; the system's own limit is far below some of them on Windows.
constexpr std::size_t kLongest = 1 << 20;

class LineRules : public ScratchDir, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineRules, FirstLine)
{
    write_file("launch.ini", GetParam().bytes);
    EXPECT_EQ(read_first_line("launch.ini", kLongest), GetParam().line) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRules, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A line longer than any command the system can start is not read to its end: it comes back
// one byte longer than the limit, which the command start refuses. CRs do not count.
class LineLimit : public ScratchDir {};

TEST_F(LineLimit, LineLongerThanTheLongestCommandIsCutOneBytePastIt)
{
    const struct {
        const char* bytes;
        const char* line;
    } cases[] = {
        {"0123456789\n", "0123456789"},
        {"0123456789", "0123456789"},
        {"01234\r56789\r\n", "0123456789"},
        {"0123456789A\n", "0123456789A"},
        {"0123456789ABCDEF\n", "0123456789A"},
        {"\r\r0123\r456789ABC", "0123456789A"},
    };
    for (const auto& c : cases) {
        write_file("launch.ini", c.bytes);
        EXPECT_EQ(read_first_line("launch.ini", 10), c.line) << c.bytes;
    }
    write_file("launch.ini", pattern(300000));
    EXPECT_EQ(read_first_line("launch.ini", 200000), pattern(200001));
}

// In a UTF-16 file the limit counts the UTF-8 bytes that come back, cut within a character.
TEST_F(LineLimit, UTF16LineIsCutInItsUTF8Bytes)
{
    const struct {
        std::string bytes;
        const char* line;
    } cases[] = {
        {utf16le(u"0123456789\n"), "0123456789"},
        {utf16be(u"0123456789ABCDEF\n"), "0123456789A"},
        {utf16le(u"éééééé\n"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"},
        {utf16le(u"ééééé\n"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {utf16be(u"01234567\U0001F680"), "01234567\xF0\x9F\x9A"},
    };
    for (const auto& c : cases) {
        write_file("launch.ini", c.bytes);
        EXPECT_EQ(read_first_line("launch.ini", 10), c.line) << c.line;
    }
}

TEST_F(LineLimit, TheSystemsLongestCommandLineIsItsLimit)
{
    const std::size_t longest = platform::longest_command_line();
    write_file("launch.ini", pattern(longest + 1000) + "\n");
    EXPECT_EQ(read_first_line("launch.ini"), pattern(longest + 1));
    write_file("launch.ini", pattern(longest) + "\n");
    EXPECT_EQ(read_first_line("launch.ini"), pattern(longest));
}

class WorkingDirectory : public ScratchDir {};

TEST_F(WorkingDirectory, NameIsResolvedAgainstTheCurrentDirectoryAtTheRead)
{
    std::filesystem::create_directories("elsewhere");
    write_file("elsewhere/launch.ini", "not this one");
    EXPECT_THROW(read_first_line("launch.ini"), EInOutError);

    write_file("launch.ini", "this one");
    EXPECT_EQ(read_first_line("launch.ini"), "this one");
    std::filesystem::current_path("elsewhere");
    EXPECT_EQ(read_first_line("launch.ini"), "not this one");
    std::filesystem::current_path(dir_);
}

TEST_F(WorkingDirectory, EveryReadOpensTheFileAfresh)
{
    write_file("launch.ini", "first");
    EXPECT_EQ(read_first_line("launch.ini"), "first");
    write_file("launch.ini", "second");
    EXPECT_EQ(read_first_line("launch.ini"), "second");
}

}  // namespace
