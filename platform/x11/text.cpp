// Text encodings and line breaking for the error report.

#include "text.h"

namespace platform::x11 {

namespace {

// The length of the UTF-8 sequence at s (at most n bytes), or 0 when it is not one.
std::size_t sequence_length(const unsigned char* s, std::size_t n)
{
    unsigned char c = s[0];
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || length > n)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((s[k] & 0xC0) != 0x80)
            return 0;
    if (length == 2 && c < 0xC2)
        return 0;  // overlong
    char32_t first = s[1] & 0x3F;
    if (length == 3 && ((c == 0xE0 && first < 0x20) || (c == 0xED && first >= 0x20)))
        return 0;  // overlong, or a surrogate
    if (length == 4 && ((c == 0xF0 && first < 0x10) || c > 0xF4 || (c == 0xF4 && first >= 0x10)))
        return 0;  // overlong, or past U+10FFFF
    return length;
}

}  // namespace

std::string as_utf8(std::string_view text)
{
    std::string out;
    auto s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (std::size_t length = sequence_length(s + i, n - i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += static_cast<char>(0xC0 | s[i] >> 6);
            out += static_cast<char>(0x80 | (s[i] & 0x3F));
            ++i;
        }
    }
    return out;
}

std::u32string code_points(std::string_view utf8)
{
    std::u32string out;
    auto s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t length = sequence_length(s + i, n - i);
        if (length == 0) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t c = length == 1 ? s[i] : s[i] & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = c << 6 | (s[i + k] & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

bool to_icccm_string(std::string_view utf8, std::string& latin1)
{
    std::string out;
    for (char32_t c : code_points(utf8)) {
        bool printable = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF) || c == U'\t' || c == U'\n';
        if (!printable)
            return false;
        out += static_cast<char>(c);
    }
    latin1 = std::move(out);
    return true;
}

std::vector<std::u32string> wrap(Font& font, std::u32string_view text, int max_width)
{
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(U'\n', start);
        if (end == std::u32string_view::npos)
            end = text.size();
        std::u32string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == U'\r')
            paragraph.remove_suffix(1);
        std::u32string line;
        std::size_t pos = 0;
        while (pos < paragraph.size()) {
            std::size_t space = paragraph.find(U' ', pos);
            std::size_t word_end = space == std::u32string_view::npos ? paragraph.size() : space;
            std::u32string_view word = paragraph.substr(pos, word_end - pos);
            std::u32string candidate = line;
            if (!line.empty())
                candidate += U' ';
            candidate += word;
            if (!line.empty() && font.width(candidate) > max_width) {
                lines.push_back(line);
                line = word;
            } else {
                line = std::move(candidate);
            }
            pos = word_end + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace platform::x11
