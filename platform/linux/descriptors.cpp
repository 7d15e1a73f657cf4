// The launcher's descriptors made close-on-exec before a start. The C library's way to close them
// in the new process (posix_spawn_file_actions_addclosefrom_np) is younger than the oldest C
// library the program runs with, so the launcher, which ends after the start, marks its own. In
// order of cost: the kernel's close_range with its close-on-exec flag (Linux 5.11), then the list
// of open descriptors in /proc, then, where neither is there (a chroot or container without
// /proc, an older kernel or a filter), a search of every possible descriptor that asks the kernel
// about a thousand at a time.

#include "descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

// The kernel's call and flag (linux/close_range.h), which the C libraries before 2.34 neither wrap
// nor name. The number is that of every architecture the program is built for (all but alpha
// share it since the common table of Linux 5.1).
#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform::posix {

namespace {

// The system call itself, as the C library's wrapper is missing before glibc 2.34. A kernel that
// does not know the call or the flag (ENOSYS, EINVAL), or a filter that refuses it (EPERM), makes
// it fail, and the next way is taken.
bool mark_with_close_range()
{
    return syscall(SYS_close_range, kFirstOwnDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
}

bool mark_listed_in_proc()
{
    DIR* open_files = opendir("/proc/self/fd");
    if (!open_files)
        return false;
    const int own = dirfd(open_files);
    while (const dirent* entry = readdir(open_files)) {
        const char* name = entry->d_name;
        const char* end = name + std::strlen(name);
        int fd = -1;
        if (std::from_chars(name, end, fd).ptr == end && fd >= kFirstOwnDescriptor && fd != own)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    closedir(open_files);
    return true;
}

}  // namespace

// The limits on open files say nothing of the descriptors already open (a caller may lower them
// after opening), so the search goes up to the kernel's ceiling. poll answers POLLNVAL for every
// descriptor that is not open, without waiting and without touching the open ones; it takes no
// more descriptors at a time than the soft limit allows. At the ceiling that is about a thousand
// calls, a few milliseconds, where one call per descriptor would be a million.
void mark_open_descriptors_below(int end)
{
    rlimit limit{};
    rlim_t batch = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        batch = std::max<rlim_t>(1, std::min(batch, limit.rlim_cur));
    std::vector<pollfd> asked(static_cast<std::size_t>(batch));
    for (int first = kFirstOwnDescriptor; first < end;) {
        const int count = std::min(static_cast<int>(batch), end - first);
        for (int i = 0; i < count; ++i)
            asked[i] = pollfd{first + i, 0, 0};
        if (poll(asked.data(), static_cast<nfds_t>(count), 0) == -1) {
            // Not answered as a whole (no memory for it): asked one by one.
            for (int fd = first; fd < first + count; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        } else {
            for (int i = 0; i < count; ++i)
                if (!(asked[i].revents & POLLNVAL))
                    fcntl(asked[i].fd, F_SETFD, FD_CLOEXEC);
        }
        first += count;
    }
}

void close_descriptors_on_exec()
{
    if (mark_with_close_range() || mark_listed_in_proc())
        return;
    mark_open_descriptors_below(kDescriptorCeiling);
}

}  // namespace platform::posix
