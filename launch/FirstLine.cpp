#include "FirstLine.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CTRL_Z = 0x1A;
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr std::size_t MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

// Text files were read in 128-byte records; a Ctrl-Z that opens a record marks the end of the file.
constexpr std::uint64_t RECORD_SIZE = 128;

// Lines up to this long grow as strings do; a longer one gets room for the longest at once.
constexpr std::size_t SHORT_LINE = 16 * 1024;

// Length of the part of the block before the first record-opening Ctrl-Z, if any.
std::size_t before_end_mark(const char* block, std::size_t size, std::uint64_t offset)
{
    const std::uint64_t first = (RECORD_SIZE - offset % RECORD_SIZE) % RECORD_SIZE;
    for (std::uint64_t i = first; i < size; i += RECORD_SIZE)
        if (block[i] == CTRL_Z)
            return static_cast<std::size_t>(i);
    return size;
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
    if (needed > line_.capacity() && needed > SHORT_LINE)
        line_.reserve(longest_ + 1);
    line_.append(bytes, count);
}

// Windows editors save "UTF-8 with BOM", and so do some Linux tools: the mark is the file's
// encoding, never part of a command. Until the file's first bytes show whether they are one, they
// are held back; if they are not, they are the line's after all.
bool FirstLine::take(const char* block, std::size_t size)
{
    if (complete_)
        return true;
    if (!past_mark_) {
        while (size > 0 && mark_ < MARK_SIZE && *block == BYTE_ORDER_MARK[mark_]) {
            ++mark_;
            ++block;
            --size;
        }
        if (mark_ == MARK_SIZE) {
            past_mark_ = true;
            offset_ = MARK_SIZE;
        } else if (size > 0) {
            past_mark_ = true;
            if (mark_ > 0 && take_line_bytes(BYTE_ORDER_MARK, mark_))
                return true;
        }
        if (size == 0)
            return complete_;
    }
    return take_line_bytes(block, size);
}

std::string& FirstLine::line()
{
    // A file that ends within what began as a mark: those bytes are its line.
    if (!past_mark_ && mark_ > 0) {
        past_mark_ = true;
        take_line_bytes(BYTE_ORDER_MARK, mark_);
    }
    return line_;
}

bool FirstLine::take_line_bytes(const char* block, std::size_t size)
{
    const std::size_t usable = before_end_mark(block, size, offset_);
    const char* lf = static_cast<const char*>(std::memchr(block, LF, usable));
    const char* const end = lf ? lf : block + usable;
    // Every CR is either half of a CR LF line end or a stray one, and neither belongs to the line.
    for (const char* bytes = block; bytes < end;) {
        const char* cr = static_cast<const char*>(std::memchr(bytes, CR, end - bytes));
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
