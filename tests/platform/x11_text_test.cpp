// The error report's text: bytes that are not UTF-8 repaired as Latin-1, the captions that need
// no locale, and lines broken where they are too wide.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace {

using platform::x11::as_utf8;
using platform::x11::code_points;
using platform::x11::to_icccm_string;

// An invalid sequence is not dropped. Each of its bytes becomes the Latin-1 code point of the same
// value. For example, the overlong C0 AF becomes U+00C0 U+00AF, written C3 80 C2 AF. Valid
// sequences of up to four bytes are copied as they are.
TEST(ReportText, BytesThatAreNotUtf8AreReadAsLatin1)
{
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ascii", "File not found", "File not found"},
        {"utf-8 kept", "P\xC5\x99\xC3\xADli\xC5\xA1", "P\xC5\x99\xC3\xADli\xC5\xA1"},
        {"latin-1 byte", "caf\xE9", "caf\xC3\xA9"},
        {"lead byte at the end", "ab\xC5", "ab\xC3\x85"},
        {"lone continuation", "\x80", "\xC2\x80"},
        {"overlong two bytes", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"four bytes kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // Repaired output is valid UTF-8, so running it through as_utf8 again must return it
    // unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(as_utf8(c.in), c.out) << c.name;
        EXPECT_EQ(as_utf8(c.out), c.out) << c.name << ": repaired text stays as it is";
    }
    // Each well-formed sequence of one, two, three or four bytes decodes to exactly one char32_t.
    EXPECT_EQ(code_points("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E9\u20AC\U0001F600");
}

// Captions that can be STRING, which needs no locale, and those that cannot.
TEST(ReportText, IcccmStringOnlyForPrintableLatin1)
{
    std::string latin1;
    // Printable ASCII and Latin-1 convert, and so do tab and newline. The two-byte é becomes the
    // single byte E9.
    EXPECT_TRUE(to_icccm_string("VORTELIN 2.0", latin1));
    EXPECT_EQ(latin1, "VORTELIN 2.0");
    EXPECT_TRUE(to_icccm_string("caf\xC3\xA9\tand\nmore", latin1));
    EXPECT_EQ(latin1, "caf\xE9\tand\nmore");
    // These are rejected: U+0159 lies outside Latin-1, BEL and DEL are control characters, and
    // U+0085 is a C1 control. Resetting latin1 before each case shows that a false result leaves
    // the output untouched.
    for (const char* other : {"P\xC5\x99\xC3\xADli\xC5\xA1", "bell\a", "del\x7F", "c1 \xC2\x85"}) {
        latin1 = "unchanged";
        EXPECT_FALSE(to_icccm_string(other, latin1)) << other;
        EXPECT_EQ(latin1, "unchanged");
    }
}

// Every character is 10 pixels wide.
class TenPixelFont : public platform::x11::Font {
public:
    // Width counts code points, not bytes, so a max_width of 140 holds 14 characters.
    int width(std::u32string_view text) override { return 10 * static_cast<int>(text.size()); }
    void draw(platform::x11::Canvas&, std::u32string_view, int, int, platform::Color, bool) override {}
};

TEST(ReportText, LinesBreakAtLineEndsAndBetweenWordsWhereTooWide)
{
    TenPixelFont font;
    struct Case {
        const char* name;
        std::u32string text;
        int max_width;
        std::vector<std::u32string> lines;
    } cases[] = {
        {"fits", U"File not found.", 150, {U"File not found."}},
        {"one break", U"File not found.", 140, {U"File not", U"found."}},
        {"a word wider than the line", U"a verylongword b", 50, {U"a", U"verylongword", U"b"}},
        {"LF and CR LF", U"one\r\ntwo\nthree", 1000, {U"one", U"two", U"three"}},
        {"empty lines kept", U"one\n\ntwo\n", 1000, {U"one", U"", U"two", U""}},
        {"empty", U"", 1000, {U""}},
    };
    // "File not found." is 15 characters, which is 150 px. It fits at 150 and breaks after "File
    // not" at 140. A word wider than the line gets a line of its own, unsplit. A trailing newline
    // yields a final empty line, and empty text yields one empty line.
    for (const Case& c : cases)
        EXPECT_EQ(platform::x11::wrap(font, c.text, c.max_width), c.lines) << c.name;
}

}  // namespace
