// Starting a command and ending the process on POSIX systems.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "constants.h"
#include "platform.h"
#include "program_start.h"

namespace platform {

void prepare_process()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the missing one, as the ones below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null == -1)
            _exit(kExitFailed);
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::size_t longest_command_line()
{
    // The kernel takes the arguments and the environment together up to a quarter of the stack
    // limit, which sysconf reports, but never more than 6 MiB (three quarters of its 8 MiB
    // default stack limit): with an unlimited stack sysconf's answer is unbounded.
    constexpr long kKernelCap = 6L * 1024 * 1024;
    const long arg_max = sysconf(_SC_ARG_MAX);
    return static_cast<std::size_t>(arg_max > 0 ? std::min(arg_max, kKernelCap) : 128L * 1024);
}

namespace {
// The longest word the kernel passes on as one argument, its terminating zero included
// (MAX_ARG_STRLEN: 32 pages, 128 KiB with 4 KiB pages), however short the whole line is.
std::size_t longest_argument() { return 32 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
}  // namespace

void start_command(const char* command_line, int /*show_state: windows only*/)
{
    if (std::strlen(command_line) > longest_command_line())
        return;
    const std::vector<std::string> words = posix::split_command_line(command_line);
    // The kernel would refuse such a line (E2BIG); it is not the file's command cut short either.
    if (std::any_of(words.begin(), words.end(),
                    [](const std::string& word) { return word.size() + 1 > longest_argument(); }))
        return;
    // The outcome is not looked at, and the program is not waited for.
    posix::start_program(words);
}

void end_process(int status) { _exit(status); }

// Nothing on this system hands a program a show command (it takes no arguments, and no variable
// carries one), so every start is a normal one.
int startup_show_command() { return kShowNormal; }

}  // namespace platform
