#pragma once
// The line rules of the launch file, applied to its bytes as they are read, block by block.

#include <cstddef>
#include <cstdint>
#include <string>

// LF ends the line, and so does CR LF; any other CR is dropped; the end of the file ends it, and
// a Ctrl-Z (0x1A) at a file offset that is a multiple of 128 counts as the end of the file, while
// one anywhere else is an ordinary byte. A UTF-8 byte-order mark (EF BB BF) at the file's start
// is the file's encoding, not a part of the line: it is dropped, and the offsets stay the file's.
// How the file is cut into blocks changes nothing.
class FirstLine {
public:
    // A line that grows past `longest` bytes is complete at longest + 1 bytes: nothing after
    // that can change what becomes of it.
    explicit FirstLine(std::size_t longest);

    // Takes the next block of the file, from where the previous one ended. Returns true once
    // the line is complete; the rest of the file need not be read. The end of the file also
    // completes it: then the caller just stops.
    bool take(const char* block, std::size_t size);

    std::string& line();

private:
    void append(const char* bytes, std::size_t count);
    bool take_line_bytes(const char* block, std::size_t size);

    std::string line_;
    std::uint64_t offset_ = 0;
    // How many bytes of a byte-order mark the file has begun with, while that is still open.
    std::size_t mark_ = 0;
    bool past_mark_ = false;
    std::size_t longest_;
    bool complete_ = false;
};
