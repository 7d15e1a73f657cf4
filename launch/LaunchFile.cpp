#include "LaunchFile.h"

#include <memory>

#include "FirstLine.h"
#include "InOutError.h"
#include "platform.h"

namespace {

// Far more than a 128-byte record at a time keeps a long line at linear cost; the record rule
// goes by file offset, so it is unaffected.
constexpr std::size_t kBlockSize = 16 * 1024;

void check(int error)
{
    if (error != 0)
        throw EInOutError(error);
}

std::string read_line(platform::File* file, std::size_t longest)
{
    FirstLine line(longest);
    auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        std::size_t got = 0;
        check(platform::read(file, block.get(), kBlockSize, &got));
        if (got == 0 || line.take(block.get(), got))
            break;
    }
    return std::move(line.finish());
}

// Closes the file on the way out of an error; a close error there is lost behind the first one.
struct FileCloser {
    void operator()(platform::File* file) const { platform::close(file); }
};

}  // namespace

std::string read_first_line(const char* file_name)
{
    return read_first_line(file_name, platform::longest_command_line());
}

std::string read_first_line(const char* file_name, std::size_t longest)
{
    platform::File* raw = nullptr;
    check(platform::open_for_reading(file_name, &raw));
    std::unique_ptr<platform::File, FileCloser> file(raw);
    std::string line = read_line(file.get(), longest);
    check(platform::close(file.release()));
    return line;
}
