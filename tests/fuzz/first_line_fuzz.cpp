// The first-line rules on any bytes cut into any blocks, against a byte-by-byte statement of
// the same rules, in bytes and in UTF-16. Input: one byte for the longest line (0 to 255), one
// that seeds the block sizes, then the file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FirstLine.h"

namespace {

// The rules one byte at a time: LF ends the line, a Ctrl-Z opening a 128-byte record ends the
// file, every CR is dropped (a CR LF's LF then ends the line), and a line past the longest
// stops at one byte more. A UTF-8 byte-order mark the file starts with is not looked at.
std::string expected_line(const std::string& file, std::size_t longest)
{
    std::string line;
    for (std::size_t i = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < file.size(); ++i) {
        const char c = file[i];
        if (c == '\n' || (c == 0x1A && i % 128 == 0))
            break;
        if (c == '\r')
            continue;
        line += c;
        if (line.size() > longest)
            break;
    }
    return line;
}

// The same rules for a file that starts with a UTF-16 mark, one character at a time: the
// characters LF, CR and Ctrl-Z (at a byte offset that opens a record), a surrogate pair as one
// character, and U+FFFD for half a pair or a last byte alone; the line in UTF-8.
std::string expected_utf16_line(const std::string& file, std::size_t longest, bool little_endian)
{
    const auto unit_at = [&](std::size_t i) {
        const unsigned first = static_cast<unsigned char>(file[i]), second = static_cast<unsigned char>(file[i + 1]);
        return little_endian ? second * 256 + first : first * 256 + second;
    };
    std::string line;
    const auto add = [&](unsigned long c) {
        std::string bytes;
        if (c < 0x80)
            bytes = {char(c)};
        else if (c < 0x800)
            bytes = {char(0xC0 + (c >> 6)), char(0x80 + c % 64)};
        else if (c < 0x10000)
            bytes = {char(0xE0 + (c >> 12)), char(0x80 + (c >> 6) % 64), char(0x80 + c % 64)};
        else
            bytes = {char(0xF0 + (c >> 18)), char(0x80 + (c >> 12) % 64), char(0x80 + (c >> 6) % 64),
                     char(0x80 + c % 64)};
        line += bytes;
        if (line.size() <= longest)
            return false;
        line.resize(longest + 1);
        return true;
    };
    for (std::size_t i = 2; i < file.size(); i += 2) {
        if (i + 1 == file.size()) {
            add(0xFFFD);
            break;
        }
        const unsigned unit = unit_at(i);
        if (unit == '\n' || (unit == 0x1A && i % 128 == 0))
            break;
        if (unit == '\r')
            continue;
        unsigned long c = unit;
        if (unit >= 0xDC00 && unit < 0xE000)
            c = 0xFFFD;
        if (unit >= 0xD800 && unit < 0xDC00) {
            const unsigned next = i + 3 < file.size() ? unit_at(i + 2) : 0;
            if (next >= 0xDC00 && next < 0xE000) {
                c = 0x10000 + (unit - 0xD800) * 1024 + (next - 0xDC00);
                i += 2;
            } else
                c = 0xFFFD;
        }
        if (add(c))
            break;
    }
    return line;
}

std::string expected_first_line(const std::string& file, std::size_t longest)
{
    if (file.compare(0, 2, "\xFF\xFE") == 0)
        return expected_utf16_line(file, longest, true);
    if (file.compare(0, 2, "\xFE\xFF") == 0)
        return expected_utf16_line(file, longest, false);
    return expected_line(file, longest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t longest = data[0];
    std::uint32_t seed = data[1] * 2654435761u + 1;
    const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);

    FirstLine line(longest);
    bool complete = false;
    for (std::size_t at = 0; at < file.size() && !complete;) {
        seed = seed * 1103515245u + 12345u;
        // Mostly small blocks, to meet every record boundary and CR LF split; now and then 128.
        const std::size_t want = (seed >> 16) % 8 == 0 ? 128 : (seed >> 16) % 300 + 1;
        const std::size_t block = std::min(want, file.size() - at);
        complete = line.take(file.data() + at, block);
        at += block;
    }
    if (line.finish() != expected_first_line(file, longest))
        std::abort();
    return 0;
}
