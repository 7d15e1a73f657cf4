#include "FirstLine.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = 0x1A;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// Text files were read in 128-byte records; a Ctrl-Z that opens a record marks the end of the file.
constexpr std::uint64_t kRecordSize = 128;

// Lines up to this long grow as strings do; a longer one gets room for the longest at once.
constexpr std::size_t kShortLine = 16 * 1024;

// Length of the part of the block before the first record-opening Ctrl-Z, if any.
std::size_t before_end_mark(const char* block, std::size_t size, std::uint64_t offset)
{
    const std::uint64_t first = (kRecordSize - offset % kRecordSize) % kRecordSize;
    for (std::uint64_t i = first; i < size; i += kRecordSize)
        if (block[i] == kCtrlZ)
            return static_cast<std::size_t>(i);
    return size;
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The UTF-8 bytes of a character; returns how many.
std::size_t utf8_of(char32_t c, char bytes[4])
{
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | c >> 6);
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | c >> 12);
        bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | c >> 18);
    bytes[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace

FirstLine::FirstLine(std::size_t longest) : longest_(longest) {}

// A command line is short, and a short line costs a small allocation, not one of the longest
// line's size. Past a short line the room for the longest is taken in one go: the line never
// moves again, so a long line costs one copy of a short one, and the pages it does not reach
// are never touched and cost no memory.
void FirstLine::append(const char* bytes, std::size_t count)
{
    const std::size_t needed = line_.size() + count;
    if (needed > line_.capacity() && needed > kShortLine)
        line_.reserve(longest_ + 1);
    line_.append(bytes, count);
}

// Windows editors save "UTF-8 with BOM" or, as Notepad's "Unicode", UTF-16; so do some Linux
// tools. The mark is the file's encoding, never part of a command. Until the file's first bytes
// show whether they are one, they are held back; if they are not, they are the line's after all.
bool FirstLine::take(const char* block, std::size_t size)
{
    if (complete_)
        return true;
    if (encoding_ == Encoding::undecided && (decide(block, size) || size == 0))
        return complete_;
    if (encoding_ == Encoding::bytes)
        return take_line_bytes(block, size);
    return take_utf16(block, size);
}

// Takes the block's bytes for as long as they may be a mark's; returns true once the line is
// complete (only a limit of a byte or two does that).
bool FirstLine::decide(const char*& block, std::size_t& size)
{
    static constexpr struct {
        std::string_view mark;
        Encoding encoding;
    } marks[] = {
        {"\xEF\xBB\xBF", Encoding::bytes}, {"\xFF\xFE", Encoding::utf16le}, {"\xFE\xFF", Encoding::utf16be}};
    while (size > 0) {
        const std::string candidate = head_ + *block;
        const auto begins = [&candidate](const auto& m) { return m.mark.substr(0, candidate.size()) == candidate; };
        const auto* found = std::find_if(std::begin(marks), std::end(marks), begins);
        if (found == std::end(marks)) {
            encoding_ = Encoding::bytes;
            const std::string held = std::move(head_);
            return take_line_bytes(held.data(), held.size());
        }
        head_ = candidate;
        ++block;
        --size;
        if (head_ == found->mark) {
            encoding_ = found->encoding;
            offset_ = head_.size();
            head_.clear();
            return false;
        }
    }
    return false;
}

std::string& FirstLine::finish()
{
    if (encoding_ == Encoding::undecided) {
        // A file that ends within what began as a mark: those bytes are its line.
        encoding_ = Encoding::bytes;
        if (!complete_)
            take_line_bytes(head_.data(), head_.size());
    } else if (encoding_ != Encoding::bytes && !complete_) {
        if (pending_high_ != 0)
            complete_ = take_character(kReplacementCharacter);
        if (pending_byte_ >= 0 && !complete_)
            complete_ = take_character(kReplacementCharacter);
        pending_high_ = 0;
        pending_byte_ = -1;
    }
    return line_;
}

bool FirstLine::take_line_bytes(const char* block, std::size_t size)
{
    const std::size_t usable = before_end_mark(block, size, offset_);
    const char* lf = static_cast<const char*>(std::memchr(block, kLineFeed, usable));
    const char* const end = lf ? lf : block + usable;
    // Every CR is either half of a CR LF line end or a stray one, and neither belongs to the line.
    for (const char* bytes = block; bytes < end;) {
        const char* cr = static_cast<const char*>(std::memchr(bytes, kCarriageReturn, end - bytes));
        const char* stop = cr ? cr : end;
        const std::size_t room = longest_ + 1 - line_.size();
        if (static_cast<std::size_t>(stop - bytes) >= room) {
            append(bytes, room);
            return complete_ = true;
        }
        append(bytes, static_cast<std::size_t>(stop - bytes));
        bytes = cr ? cr + 1 : end;
    }
    offset_ += size;
    complete_ = lf || usable < size;
    return complete_;
}

bool FirstLine::take_utf16(const char* block, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i, ++offset_) {
        const int byte = static_cast<unsigned char>(block[i]);
        if (pending_byte_ < 0) {
            pending_byte_ = byte;
            continue;
        }
        const auto unit = static_cast<std::uint16_t>(encoding_ == Encoding::utf16le ? byte << 8 | pending_byte_
                                                                                    : pending_byte_ << 8 | byte);
        pending_byte_ = -1;
        if (take_unit(unit, offset_ - 1))
            return complete_ = true;
    }
    return false;
}

// Takes the UTF-16 unit whose first byte is at the file offset; true once the line is complete.
bool FirstLine::take_unit(std::uint16_t unit, std::uint64_t offset)
{
    if (pending_high_ != 0) {
        const char32_t high = pending_high_;
        pending_high_ = 0;
        if (is_low_surrogate(unit))
            return take_character(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00u));
        if (take_character(kReplacementCharacter))
            return true;
    }
    if (unit == kLineFeed || (unit == kCtrlZ && offset % kRecordSize == 0))
        return true;
    if (unit == kCarriageReturn)
        return false;
    if (is_high_surrogate(unit)) {
        pending_high_ = static_cast<char16_t>(unit);
        return false;
    }
    return take_character(is_low_surrogate(unit) ? kReplacementCharacter : unit);
}

// Appends the character in UTF-8; true once the line has grown past the longest.
bool FirstLine::take_character(char32_t character)
{
    char bytes[4];
    const std::size_t count = utf8_of(character, bytes);
    const std::size_t room = longest_ + 1 - line_.size();
    append(bytes, std::min(count, room));
    return count >= room;
}
