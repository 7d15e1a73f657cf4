// What the launch file reader makes of the things a POSIX system can put under the file's name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "InOutError.h"
#include "LaunchFile.h"
#include "scratch_dir.h"

namespace {

class PosixFileRules : public ScratchDir {};

TEST_F(PosixFileRules, FifoIsAccessDeniedAtOnceWithoutBlocking)
{
    ASSERT_EQ(mkfifo("launch.ini", 0644), 0);
    // A blocking open would wait for a writer forever; a leaked descriptor would run out.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(error_code_of("launch.ini"), 5);
}

TEST_F(PosixFileRules, ErrnoMapsToTheWindowsCodeOfTheSameFailure)
{
    write_file("plain", "x");
    ASSERT_EQ(symlink("loop", "loop"), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string too_long(300, 'n');
    const std::pair<const char*, int> cases[] = {
        {"/dev/null", 5},        // a device
        {"/proc/self/pagemap", 5},  // the kernel's files: they pass for regular files
        {"/proc/self/status", 5},
        {"/sys/kernel/mm/transparent_hugepage/enabled", 5},
        {"socket", 5},           // ENXIO
        {"plain/launch.ini", 3},  // ENOTDIR
        {"loop", 1921},           // ELOOP
        {too_long.c_str(), 206},  // ENAMETOOLONG
        {"missing/launch.ini", 2},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(error_code_of(name), code) << name;
    close(listener);
    // Through a link, as the launch file's name may be.
    ASSERT_EQ(symlink("/proc/self/pagemap", "launch.ini"), 0);
    EXPECT_EQ(error_code_of("launch.ini"), 5);
}

TEST_F(PosixFileRules, SymlinkToARegularFileIsRead)
{
    write_file("target", "through the link\n");
    ASSERT_EQ(symlink("target", "launch.ini"), 0);
    EXPECT_EQ(read_first_line("launch.ini"), "through the link");
}

// Root reads anything, so the permission check is made by an unprivileged child.
TEST_F(PosixFileRules, FileWithoutReadPermissionIsAccessDenied)
{
    write_file("launch.ini", "secret\n");
    ASSERT_EQ(chmod("launch.ini", 0200), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(error_code_of("launch.ini"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

// The writer check must not let the kernel's lease-break signal end the reader, and a writer
// that opens the file while the reader holds it must get through once the read is done.
TEST_F(PosixFileRules, WriterOpeningDuringManyReadsEndsNobody)
{
    write_file("launch.ini", "x\n");
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        for (int i = 0; i < 200; ++i) {
            int fd = open("launch.ini", O_WRONLY | O_APPEND);
            if (fd == -1)
                _exit(1);
            close(fd);
        }
        _exit(0);
    }
    for (int i = 0; i < 2000; ++i) {
        try {
            EXPECT_EQ(read_first_line("launch.ini"), "x");
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode, 32);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
