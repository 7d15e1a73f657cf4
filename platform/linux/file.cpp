// Files on POSIX systems, with the Windows rules the launcher relies on: only regular files are
// read, and a file that some process holds open for writing is refused as a sharing violation.

#include <fcntl.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"
#include "platform.h"

namespace platform {

struct File {
    int fd;
    bool leased;
};

namespace {

constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_SHARING_VIOLATION = 32;

int last_error() { return posix::windows_error_code(errno); }

// The kernel's own files pass for regular files, but their contents are made up as they are
// read: some never end, some block until the kernel has something to say (tracefs' trace_pipe,
// which would freeze the splash), some have effects. They are no more files to read a command
// from than devices are. These are the file systems that hold only such files.
constexpr unsigned long kKernelFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC, TRACEFS_MAGIC, DEBUGFS_MAGIC, SECURITYFS_MAGIC, SELINUX_MAGIC,
    SMACK_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, RDTGROUP_SUPER_MAGIC, BPF_FS_MAGIC,
    PSTOREFS_MAGIC, EFIVARFS_MAGIC, BINFMTFS_MAGIC, NSFS_MAGIC, USBDEVICE_SUPER_MAGIC,
    0x62656570,  // configfs, whose magic no kernel header names
    0x65735543,  // fusectl, the same
    0x19800202,  // mqueue, the same
};

bool on_kernel_file_system(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) == -1)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    for (unsigned long kernel : kKernelFileSystems)
        if (type == kernel)
            return true;
    return false;
}

void close_fd(int fd)
{
    // The descriptor is released even when close reports EINTR; retrying could close another.
    ::close(fd);
}

// A read lease is refused exactly when some process has the file open for writing, which is the
// share rule we need. The lease is held while reading: a writer that opens the file meanwhile is
// held back by the kernel until it is released. Its break notice must not end the program, so it
// is sent as SIGURG, whose default is to be ignored, and to no process at all.
// Returns 0, ERROR_SHARING_VIOLATION, or -1 when no lease can be had for another reason (not the
// file's owner, a file system without leases); the file is then read without the check.
int take_read_lease(int fd)
{
    if (fcntl(fd, F_SETSIG, SIGURG) == -1)
        return -1;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == -1)
        return errno == EAGAIN ? ERROR_SHARING_VIOLATION : -1;
    fcntl(fd, F_SETOWN, 0);
    return 0;
}

}  // namespace

int open_for_reading(const char* name, File** file)
{
    // Without blocking, so that a FIFO of that name cannot hold the program; checked below.
    int fd;
    do
        fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd == -1 && errno == EINTR);
    // A write lease held by another process makes it fail with EWOULDBLOCK: the sharing
    // violation of a file in use by a writer.
    if (fd == -1)
        return last_error();

    struct stat st;
    if (fstat(fd, &st) == -1) {
        int error = last_error();
        close_fd(fd);
        return error;
    }
    // Windows answers so for a directory of that name; FIFOs and devices are not files to read
    // a command from either.
    if (!S_ISREG(st.st_mode) || on_kernel_file_system(fd)) {
        close_fd(fd);
        return ERROR_ACCESS_DENIED;
    }
    int lease = take_read_lease(fd);
    if (lease == ERROR_SHARING_VIOLATION) {
        close_fd(fd);
        return ERROR_SHARING_VIOLATION;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    *file = new File{fd, lease == 0};
    return 0;
}

int read(File* file, void* buffer, std::size_t size, std::size_t* got)
{
    ssize_t n;
    do
        n = ::read(file->fd, buffer, size);
    while (n == -1 && errno == EINTR);
    if (n == -1) {
        *got = 0;
        return last_error();
    }
    *got = static_cast<std::size_t>(n);
    return 0;
}

int close(File* file)
{
    if (file->leased)
        fcntl(file->fd, F_SETLEASE, F_UNLCK);
    int result = ::close(file->fd) == -1 && errno != EINTR ? last_error() : 0;
    delete file;
    return result;
}

}  // namespace platform
