#include "LaunchFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "InOutError.h"
#include "platform.h"

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CTRL_Z = 0x1A;

// Text files were read in 128-byte records; a Ctrl-Z that opens a record marks the end of the file.
constexpr std::uint64_t RECORD_SIZE = 128;
// Reading far more than a record at a time keeps a long line at linear cost; the record rule
// goes by file offset, so it is unaffected.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
constexpr std::uint64_t RESERVE_CAP = 256 * 1024 * 1024;

void check(int error)
{
    if (error != 0)
        throw EInOutError(error);
}

// Length of the part of the block before the first record-opening Ctrl-Z, if any.
std::size_t before_end_mark(const char* block, std::size_t size, std::uint64_t offset)
{
    std::uint64_t first = (RECORD_SIZE - offset % RECORD_SIZE) % RECORD_SIZE;
    for (std::uint64_t i = first; i < size; i += RECORD_SIZE)
        if (block[i] == CTRL_Z)
            return static_cast<std::size_t>(i);
    return size;
}

// Appends the bytes to the line without their CRs: a CR is either half of a CR LF line end
// or a stray one, and neither belongs to the line.
void append_without_cr(std::string& line, const char* bytes, std::size_t size)
{
    const char* end = bytes + size;
    while (bytes < end) {
        const char* cr = static_cast<const char*>(std::memchr(bytes, CR, end - bytes));
        const char* stop = cr ? cr : end;
        line.append(bytes, stop);
        bytes = cr ? cr + 1 : end;
    }
}

// Reads up to the first line end or the end of the file.
std::string read_line(platform::File* file)
{
    std::string line;
    // Reserving the file's size up front lets a long line arrive without being copied as it
    // grows; reserved pages the line never reaches cost no memory. Past the cap, a huge file with
    // a short first line must not ask for all of its size.
    const std::uint64_t hint = platform::size_hint(file);
    line.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(hint, RESERVE_CAP)));
    platform::advise_large_buffer(line.data(), line.capacity());

    const std::size_t block_size =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(hint + 1, RECORD_SIZE, BLOCK_SIZE));
    auto block = std::make_unique<char[]>(block_size);
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        check(platform::read(file, block.get(), block_size, &got));
        if (got == 0)
            break;
        const std::size_t usable = before_end_mark(block.get(), got, offset);
        const char* lf = static_cast<const char*>(std::memchr(block.get(), LF, usable));
        const std::size_t taken = lf ? static_cast<std::size_t>(lf - block.get()) : usable;
        append_without_cr(line, block.get(), taken);
        if (lf || usable < got)
            break;
        offset += got;
    }
    if (line.capacity() > line.size() + line.size() / 2 + 4096)
        line.shrink_to_fit();
    return line;
}

// Closes the file on the way out of an error; a close error there is lost behind the first one.
struct FileCloser {
    void operator()(platform::File* file) const { platform::close(file); }
};

}  // namespace

std::string read_first_line(const char* file_name)
{
    platform::File* raw = nullptr;
    check(platform::open_for_reading(file_name, &raw));
    std::unique_ptr<platform::File, FileCloser> file(raw);
    std::string line = read_line(file.get());
    check(platform::close(file.release()));
    return line;
}
