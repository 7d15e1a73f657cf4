// What the launch file reader makes of the things a POSIX system can put under the file's name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// The code of the error that reading raises when every read of the file fails with the errno,
// from a process of its own under a filter that answers read so (as a network or user-space
// file system may answer: a FUSE re-export of a kernel pipe gives ESPIPE); -1 where no filter
// can be had.
int code_when_reads_fail_with(int error)
{
    int report[2];
    if (pipe(report) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        int code = -1;
        if (filter && seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), SCMP_SYS(read), 0) == 0 &&
            seccomp_load(filter) == 0)
            code = error_code_of("launch.ini");
        (void)!write(report[1], &code, sizeof code);
        _exit(0);
    }
    close(report[1]);
    int code = -1;
    if (read(report[0], &code, sizeof code) != sizeof code)
        code = -1;
    close(report[0]);
    waitpid(child, nullptr, 0);
    return code;
}

// A read error is reported as the Windows code of the same failure, never as the errno's number,
// which means something else there (ESPIPE, 29, is ERROR_WRITE_FAULT).
TEST_F(PosixFileRules, ReadErrorsMapToTheWindowsCodeOfTheSameFailure)
{
    if (std::getenv("VORTELIN_EMULATED"))
        GTEST_SKIP() << "qemu-user refuses the emulated program's seccomp filters";
    write_file("launch.ini", "prog\n");
    const struct {
        const char* what;
        int error, code;
    } reads[] = {
        {"ESPIPE: a pipe behind the name", ESPIPE, 132},  // ERROR_SEEK_ON_DEVICE
        {"EIO", EIO, 1117},                               // ERROR_IO_DEVICE
        {"ENOSYS: a file system without reads", ENOSYS, 50},  // ERROR_NOT_SUPPORTED
        {"EPROTO: a protocol fault", EPROTO, 1117},
        {"ENOTCONN: a file system gone", ENOTCONN, 55},   // ERROR_DEV_NOT_EXIST
    };
    for (const auto& read : reads)
        EXPECT_EQ(code_when_reads_fail_with(read.error), read.code) << read.what;
}

// The kernel's pseudo-file systems: those this machine has mounted, and tracefs, debugfs and
// securityfs mounted in a mount namespace of the test's own (as root). Every file there is
// refused at once, through a link too; trace_pipe, whose read blocks until the kernel traces
// something, would hold the reader (and the splash) for good.
TEST_F(PosixFileRules, KernelPseudoFilesAreAccessDeniedWithoutBlocking)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t reader = fork();
    ASSERT_NE(reader, -1);
    if (reader == 0) {
        alarm(20);  // a read that blocks fails the test instead of holding it
        close(report[0]);
        std::vector<std::string> files;
        for (const char* mounted : {"/sys/fs/cgroup/cgroup.procs", "/sys/fs/cgroup/unified/cgroup.procs",
                                    "/sys/fs/cgroup/pids/tasks", "/proc/sys/fs/binfmt_misc/status"})
            if (std::filesystem::is_regular_file(mounted))
                files.push_back(mounted);
        const std::pair<const char*, const char*> own_mounts[] = {
            {"tracefs", "trace_pipe"}, {"debugfs", "clk/clk_orphan_summary"}, {"securityfs", "lsm"}};
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            for (const auto& [type, file] : own_mounts) {
                const std::string folder = (dir_ / type).string();
                std::filesystem::create_directory(folder);
                const std::string path = folder + "/" + file;
                if (mount("none", folder.c_str(), type, 0, nullptr) == 0 && std::filesystem::is_regular_file(path))
                    files.push_back(path);
            }
        }
        std::string out = "checked " + std::to_string(files.size());
        for (const std::string& file : files) {
            const int direct = error_code_of(file.c_str());
            std::filesystem::remove("launch.ini");
            std::filesystem::create_symlink(file, "launch.ini");
            const int linked = error_code_of("launch.ini");
            if (direct != 5 || linked != 5)
                out += "; " + file + ": " + std::to_string(direct) + ", linked " + std::to_string(linked);
        }
        dprintf(report[1], "%s", out.c_str());
        _exit(0);
    }
    close(report[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    waitpid(reader, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader was held (" << status << ")";
    if (out == "checked 0")
        GTEST_SKIP() << "no pseudo-file system here, and none can be mounted";
    EXPECT_EQ(out.find(';'), std::string::npos) << out;
    std::printf("%s\n", out.c_str());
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
