// The first line of real files, as the launcher cuts it out of the bytes.

#include <gtest/gtest.h>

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
