// The first-line rules on any bytes cut into any blocks, against a byte-by-byte statement of
// the same rules. Input: one byte for the longest line (0 to 255), one that seeds the block
// sizes, then the file's bytes.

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
    if (line.line() != expected_line(file, longest))
        std::abort();
    return 0;
}
