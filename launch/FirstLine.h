#pragma once
// The line rules of the launch file, applied to its bytes as they are read, block by block.

#include <cstddef>
#include <cstdint>
#include <string>

// LF ends the line, and so does CR LF; any other CR is dropped; the end of the file ends it, and
// a Ctrl-Z (0x1A) at a file offset that is a multiple of 128 counts as the end of the file, while
// one anywhere else is an ordinary byte. A UTF-8 byte-order mark (EF BB BF) at the file's start
// is the file's encoding, not a part of the line: it is dropped, and the offsets stay the file's.
//
// A file that starts with a UTF-16 mark (FF FE little-endian, FE FF big-endian) is read as the
// UTF-16 text it spells, and its line comes back in UTF-8. The rules then go by characters: the
// characters LF and CR, and a Ctrl-Z character whose first byte lies at a file offset that is a
// multiple of 128 (the mark counts: the first character is at offset 2). The longest line is
// counted in the UTF-8 bytes that come back. A half surrogate pair, or a last byte without its
// partner, comes back as U+FFFD, the replacement character.
//
// How the file is cut into blocks changes nothing.
class FirstLine {
public:
    // A line that grows past `longest` bytes is complete at longest + 1 bytes: nothing after
    // that can change what becomes of it.
    explicit FirstLine(std::size_t longest);

    // Takes the next block of the file, from where the previous one ended. Returns true once
    // the line is complete; the rest of the file need not be read.
    bool take(const char* block, std::size_t size);

    // The end of the file, or of the reading once take() has returned true: what was held back
    // (a file that ends within what began as a mark, half a UTF-16 character) is taken for what
    // it is. Returns the line; called once, after the last take().
    std::string& finish();

private:
    enum class Encoding { undecided, bytes, utf16le, utf16be };

    bool decide(const char*& block, std::size_t& size);
    void append(const char* bytes, std::size_t count);
    bool take_line_bytes(const char* block, std::size_t size);
    bool take_utf16(const char* block, std::size_t size);
    bool take_unit(std::uint16_t unit, std::uint64_t offset);
    bool take_character(char32_t character);

    std::string line_;
    std::uint64_t offset_ = 0;
    Encoding encoding_ = Encoding::undecided;
    // The file's first bytes while they may still be a mark.
    std::string head_;
    // UTF-16: the first byte of a character whose second has not come yet, and the first half
    // of a surrogate pair.
    int pending_byte_ = -1;
    char16_t pending_high_ = 0;
    std::size_t longest_;
    bool complete_ = false;
};
