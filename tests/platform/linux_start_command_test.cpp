// The command start on POSIX: a program of its own session, with none of the launcher's descriptors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "platform.h"
#include "scratch_dir.h"

namespace {

// Under qemu's user-mode emulation (where the test command runs a build for another processor,
// and names it in VORTELIN_EMULATED) two things these tests look at are not the kernel's: qemu
// refuses the emulated program's seccomp filters, and it runs posix_spawn's shared-memory clone
// as a plain fork, so that an exec's error no longer comes back to the caller.
const char* emulation() { return std::getenv("VORTELIN_EMULATED"); }
constexpr const char* kNoFilters = "qemu-user refuses the emulated program's seccomp filters";
constexpr const char* kNoExecError = "qemu-user's posix_spawn reports no exec error back (its clone is a fork)";

std::string read_when_there(const char* name)
{
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("done") != std::string::npos)
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

class PosixStartCommand : public ScratchDir {};

// Closes every descriptor past the standard streams, as a fresh process of the launcher's would
// have none: the test harness keeps its own open (ctest its log as 3), which would hide a leak of
// the lowest descriptor the launcher may hold.
void close_all_past_standard_streams(int but = -1)
{
    std::vector<int> open_fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2 && fd != but)
            open_fds.push_back(fd);
    }
    for (int fd : open_fds)
        close(fd);
}

// Runs body in a child process of the test's, which writes what it found to the descriptor it is
// given, and returns that once the child has ended (a child still there after 20 s is ended).
std::string reported_by_a_child(const std::function<void(int report)>& body)
{
    int report[2];
    if (pipe(report) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == -1)
        return "no process";
    if (child == 0) {
        alarm(20);
        close(report[0]);
        body(report[1]);
        _exit(0);
    }
    close(report[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    waitpid(child, nullptr, 0);
    return out;
}

// Starts a program that reports its process and session and lists its descriptors, from a
// process of its own that holds descriptor 3 and no other past the standard streams; the program
// must lead a session of its own and not hold that descriptor. Before the start, prepare (when
// given) runs in that process.
void expect_own_session_and_no_launcher_descriptor(void (*prepare)() = nullptr)
{
    const char* line =
        "sh -c 'echo \"$$ $(cut -d\" \" -f6 /proc/$$/stat)\" > out; ls /proc/$$/fd >> out; "
        "echo done >> out' ignored-arg0";
    // The descriptor the launcher would hand on if it did not close its own.
    const int leaked = 3;
    if (const pid_t launcher = fork(); launcher == 0) {
        close_all_past_standard_streams();
        if (open(".", O_RDONLY) != leaked)
            _exit(4);
        if (prepare)
            prepare();
        platform::start_command(line, 4);
        _exit(0);
    } else {
        int status = -1;
        waitpid(launcher, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the launcher's process: " << status;
    }
    const std::string out = read_when_there("out");
    ASSERT_FALSE(out.empty()) << "the command did not run";

    std::istringstream lines(out);
    std::string pid, session;
    lines >> pid >> session;
    EXPECT_EQ(pid, session) << "not a session leader";
    std::string fd;
    bool listed_standard_streams = false;
    while (lines >> fd && fd != "done") {
        EXPECT_NE(fd, std::to_string(leaked)) << "inherited the launcher's descriptor";
        listed_standard_streams |= fd == "2";
    }
    EXPECT_TRUE(listed_standard_streams) << out;
}

TEST_F(PosixStartCommand, ProgramRunsInItsOwnSessionWithoutTheLaunchersDescriptors)
{
    expect_own_session_and_no_launcher_descriptor();
}

// Where the kernel refuses to close a range of descriptors (close_range) or to clone by the newer
// call (clone3), the program is started all the same, with none of the launcher's descriptors.
// The filter answers as the kernels and container profiles the program meets do.
template <int Error, bool RefuseClone3>
void refuse_newer_calls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(Error), SCMP_SYS(close_range), 0) != 0 ||
        (RefuseClone3 && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0) ||
        seccomp_load(filter) != 0)
        _exit(3);
    seccomp_release(filter);
}

TEST_F(PosixStartCommand, ProgramStartsWhereTheKernelRefusesNewerCalls)
{
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoFilters;
    const struct {
        const char* where;
        void (*refuse)();
    } kernels[] = {
        {"close_range unknown (kernels before 5.9)", refuse_newer_calls<ENOSYS, false>},
        {"close_range refused (container profiles)", refuse_newer_calls<EPERM, false>},
        {"close_range and clone3 unknown (kernels before 5.3)", refuse_newer_calls<ENOSYS, true>},
    };
    for (const auto& kernel : kernels) {
        SCOPED_TRACE(kernel.where);
        std::filesystem::remove("out");
        expect_own_session_and_no_launcher_descriptor(kernel.refuse);
    }
}

// Signals the launcher's starter ignored or blocked are not handed on.
TEST_F(PosixStartCommand, ProgramGetsDefaultSignalsAndAnEmptyMask)
{
    struct sigaction ignore{}, old_int{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGINT, &ignore, &old_int), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &old_mask), 0);
    // The shell's status names its mask and ignored set, in hex. Only builtins read it: a shell
    // blocks every signal for a moment while it forks, so a child must not be what looks.
    platform::start_command("sh -c 'while read -r l; do case $l in Sig[BI][lg]*) echo \"$l\";; esac;"
                            " done < /proc/$$/status > out; echo done >> out'", 4);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGINT, &old_int, nullptr);

    const std::string out = read_when_there("out");
    ASSERT_FALSE(out.empty()) << "the command did not run";
    EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
    EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
}

// Lines the system cannot start are not started cut or in part: the program named first would run
// if they were, and leave its sign. The kernel takes one word of at most 32 pages, its terminating
// zero included, however short the line.
TEST_F(PosixStartCommand, LinesTheSystemCannotStartStartNothing)
{
    const std::size_t longest = platform::longest_command_line();
    const std::size_t longest_word = 32 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) - 1;
    const std::string start = "sh -c 'echo done > out' ";
    const std::string half(longest_word / 2 + 1, 'x');
    const struct {
        const char* what;
        std::string line;
        bool started;
    } lines[] = {
        {"past the longest command", start + std::string(longest + 1 - start.size(), ' '), false},
        {"a word one byte too long", start + std::string(longest_word + 1, 'x'), false},
        {"a quoted word too long, of two halves", start + "'" + half + " " + half + "'", false},
        {"the longest word", start + std::string(longest_word, 'x'), true},
        {"the same halves as two words", start + half + " " + half, true},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        std::filesystem::remove("out");
        std::filesystem::remove("after");
        platform::start_command(line.line.c_str(), 4);
        if (line.started) {
            EXPECT_EQ(read_when_there("out"), "done\n");
            continue;
        }
        // The positive sign that the refused start is past: the next one has run.
        platform::start_command("sh -c 'echo done > after'", 4);
        EXPECT_EQ(read_when_there("after"), "done\n");
        EXPECT_FALSE(std::filesystem::exists("out"));
    }
}

// Runs the start of a line in a process of the launcher's own and says what is left of it there:
// whether the start returned, and whether it left a process behind. The report is that process's
// standard output, which a started program is handed: a second copy of what follows the start
// (one that did not end where its exec failed) would write there too.
std::string what_the_start_leaves(const char* line)
{
    return reported_by_a_child([line](int report) {
        dup2(report, 1);
        close(report);
        platform::start_command(line, 4);
        const bool none_left = waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
        dprintf(1, "returned; %s", none_left ? "no process left" : "a process left");
    });
}

// A line that starts nothing, as it names nothing or a program that cannot run, is no error and
// leaves no process behind: by the time the start returns, a new process has failed its exec and
// is gone, and only the launcher goes on.
TEST_F(PosixStartCommand, LinesThatStartNothingLeaveNoProcess)
{
    write_file("not-executable", "echo started > out\n");
    const struct {
        const char* line;
        bool exec_fails;  // the start gets as far as an exec, whose error qemu-user does not give back
    } lines[] = {
        {"", false},
        {"   ", false},
        {"\t", false},
        {"''", false},
        {"/no/such/program", true},
        {"/no/such/program arg", true},
        {"no-such-program-in-path", true},
        {"./not-executable", true},
    };
    for (const auto& [line, exec_fails] : lines)
        if (!exec_fails || !emulation())
            EXPECT_EQ(what_the_start_leaves(line), "returned; no process left") << "[" << line << "]";
    EXPECT_FALSE(std::filesystem::exists("out"));
    if (emulation())
        GTEST_SKIP() << "the lines that get as far as an exec: " << emulation() << ": " << kNoExecError;
}

// A file the kernel cannot run goes to the shell only where it is text: an executable file without
// #! runs as a script, found by its path or in a PATH folder past one that lacks it, with its
// arguments; one that is no text (a program for another processor, an object file, a picture)
// starts nothing, though text in it would run as commands in a shell.
TEST_F(PosixStartCommand, OnlyATextFileTheKernelCannotRunGoesToTheShell)
{
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoExecError;
    const std::string commands = "\necho \"$0 $1 $2\" > out\necho done >> out\n";
    // No emulator's binfmt entry takes an object file, whatever is installed.
    std::ifstream object_file(AARCH64_OBJECT, std::ios::binary);
    const std::string aarch64_object{std::istreambuf_iterator<char>(object_file), {}};
    ASSERT_EQ(aarch64_object.size(), 64u) << AARCH64_OBJECT;
    const struct {
        const char* what;
        std::string bytes;
        bool runs;
    } files[] = {
        {"a text file without #!", commands.substr(1), true},
        {"an AArch64 object file", aarch64_object + commands, false},
        {"an ELF header without a NUL in its first line", std::string("\x7f" "ELF\x02\x01\x01") + commands, false},
        {"a NUL in the first line", std::string("x\0y", 3) + commands, false},
        {"a JPEG picture", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + commands, false},
    };
    std::filesystem::create_directory("lacks-it");
    std::filesystem::create_directory("bin");
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", ((dir_ / "lacks-it").string() + ":" + (dir_ / "bin").string() + ":" + old_path).c_str(), 1);
    const std::pair<const char*, std::string> lines[] = {
        {"./bin/tool 'one arg' two", "./bin/tool one arg two\ndone\n"},
        {"tool x", (dir_ / "bin/tool").string() + " x \ndone\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        write_file("bin/tool", file.bytes);
        ASSERT_EQ(chmod("bin/tool", 0755), 0);
        for (const auto& [line, ran] : lines) {
            std::filesystem::remove("out");
            if (file.runs) {
                platform::start_command(line, 4);
                EXPECT_EQ(read_when_there("out"), ran) << line;
            } else {
                EXPECT_EQ(what_the_start_leaves(line), "returned; no process left") << line;
                EXPECT_FALSE(std::filesystem::exists("out")) << line;
            }
        }
    }
    setenv("PATH", old_path.c_str(), 1);
}

// Which "tool" dash runs for the name with the PATH as it stands, and which the launcher runs:
// each tool writes its folder's name to "ran" in here.
struct WhatRan {
    std::string dash, launcher;
};

WhatRan what_dash_and_the_launcher_run(const std::string& here, const std::string& old_path)
{
    std::filesystem::remove("ran");
    if (const pid_t shell = fork(); shell == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl("/bin/dash", "dash", "-c", "tool", nullptr);
        _exit(127);
    } else
        waitpid(shell, nullptr, 0);
    WhatRan ran;
    if (std::filesystem::exists("ran"))
        ran.dash = read_when_there("ran");
    std::filesystem::remove("ran");
    platform::start_command("tool", 4);
    if (ran.dash.empty()) {
        // Without a tool found, the positive sign that the start is past: the next one has run.
        const std::string path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", old_path.c_str(), 1);
        platform::start_command(("sh -c 'echo done > " + here + "/after'").c_str(), 4);
        setenv("PATH", path.c_str(), 1);
        if (read_when_there("after") != "done\n")
            ran.launcher = "(the start after it did not run)";
        std::filesystem::remove("after");
        if (std::filesystem::exists("ran"))
            ran.launcher = read_when_there("ran");
    } else
        ran.launcher = read_when_there("ran");
    return ran;
}

// The same from a process that is not root, where the test is: root may read any file.
WhatRan what_they_run_as_another_user(const std::string& here, const std::string& old_path)
{
    const std::string reported = reported_by_a_child([&](int report) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0)) {
            dprintf(report, "no other user\n");
            return;
        }
        const WhatRan ran = what_dash_and_the_launcher_run(here, old_path);
        dprintf(report, "%s\x1f%s", ran.dash.c_str(), ran.launcher.c_str());
    });
    const std::size_t split = reported.find('\x1f');
    if (split == std::string::npos)
        return {reported, ""};
    return {reported.substr(0, split), reported.substr(split + 1)};
}

// The PATH search against dash's, for every form PATH takes. A program "tool" is in the working
// directory, in "bin" and in "other"; each says where it ran from. dash runs the same name with
// the same PATH first, and the launcher must run the same one. Files in PATH that cannot run are
// passed over, whatever the reason, by dash and by the launcher alike.
TEST_F(PosixStartCommand, PathIsSearchedAsDashSearchesIt)
{
    // Some files in PATH that cannot run are passed over on their exec error.
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoExecError;
    if (access("/bin/dash", X_OK) != 0)
        GTEST_SKIP() << "no dash to compare with";
    const std::string here = dir_.string();
    // Another user's tools write here too.
    ASSERT_EQ(chmod(here.c_str(), 0777), 0);
    for (const char* folder : {".", "bin", "other", "busy"}) {
        std::filesystem::create_directories(folder);
        write_file(std::string(folder) + "/tool", std::string("#!/bin/sh\necho ") + folder + " > " + here +
                                                       "/ran\necho done >> " + here + "/ran\n");
        ASSERT_EQ(chmod((std::string(folder) + "/tool").c_str(), 0755), 0);
    }
    // Files that would run as commands in a shell if they were taken for scripts.
    const std::string commands = "\necho wrong > " + here + "/ran\necho done >> " + here + "/ran\n";
    std::string aarch64_object("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x01\0\xb7\0\x01\0\0\0", 24);
    aarch64_object.resize(64, '\0');
    const struct {
        const char* folder;
        std::string bytes;
        mode_t mode;
    } refused[] = {
        {"locked", "echo locked\n", 0644},
        {"foreign", aarch64_object + commands, 0755},
        {"utf16", std::string("\xff\xfe" "e\0c\0h\0o\0", 10) + commands, 0755},
        {"mz", std::string("MZ\x90\0\x03\0\0\0", 8) + commands, 0755},
        {"unreadable", commands, 0111},
    };
    for (const auto& file : refused) {
        std::filesystem::create_directories(file.folder);
        write_file(std::string(file.folder) + "/tool", file.bytes);
        ASSERT_EQ(chmod((std::string(file.folder) + "/tool").c_str(), file.mode), 0);
    }
    std::filesystem::create_directories("a-folder/tool");
    std::filesystem::create_directories("empty");
    write_file("a-file", "");
    const std::string bin = here + "/bin", other = here + "/other";
    const std::string too_long = "/" + std::string(5000, 'a');
    const std::string nearly_too_long = "/" + std::string(PATH_MAX - 8, 'a');
    const struct {
        const char* what;
        const char* path;  // nullptr: PATH unset
        std::string value;
        bool as_another_user = false;
    } forms[] = {
        {"empty", "", ""},
        {"an empty entry first", "", ":" + bin},
        {"an empty entry last", "", "/no/such/folder:"},
        {"an empty entry between", "", "/nowhere::" + bin},
        {"dot", "", "."},
        {"dot first", "", ".:" + bin},
        {"a relative entry", "", "bin:" + other},
        {"a folder without the tool, then another", "", here + "/empty:" + other},
        {"a file that is not executable, then another", "", here + "/locked:" + bin},
        {"a missing folder, then another", "", "/no/such/folder:" + other},
        {"a file as a folder, then another", "", here + "/a-file:" + bin},
        {"a folder named as the tool, then another", "", here + "/a-folder:" + bin},
        {"a binary for another processor, then another", "", here + "/foreign:" + bin},
        {"a binary for another processor, alone", "", here + "/foreign"},
        {"a UTF-16 text, then another", "", here + "/utf16:" + bin},
        {"an MZ program, then another", "", here + "/mz:" + bin},
        {"a script without #! the user may not read, then another", "", here + "/unreadable:" + other, true},
        {"a script without #! the user may not read, alone", "", here + "/unreadable", true},
        {"a program being written, then another", "", here + "/busy:" + other},
        {"every file that cannot run, then another", "",
         here + "/locked:" + here + "/foreign:" + here + "/utf16:" + here + "/mz:" + here + "/busy:" + here +
             "/a-folder:" + bin},
        {"an entry too long for a path, then another", "", too_long + ":" + bin},
        {"an entry too long, alone", "", too_long},
        {"an entry nearly too long, then another", "", nearly_too_long + ":" + other},
        {"a name too long in an entry, then another", "", "/" + std::string(NAME_MAX + 1, 'a') + ":" + bin},
        {"a trailing slash", "", bin + "/"},
        {"unset", nullptr, ""},
    };
    // "busy/tool" is being written: the kernel refuses to run it (ETXTBSY).
    const int writer = open("busy/tool", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_NE(writer, -1);
    const std::string old_path = std::getenv("PATH");
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        if (form.path)
            setenv("PATH", form.value.c_str(), 1);
        else
            unsetenv("PATH");
        const WhatRan ran = form.as_another_user ? what_they_run_as_another_user(here, old_path)
                                                 : what_dash_and_the_launcher_run(here, old_path);
        EXPECT_EQ(ran.launcher, ran.dash) << "PATH=" << form.value.substr(0, 80);
        // Each of these was meant to reach a tool that runs; the empty forms, none.
        if (form.value.find(bin) != std::string::npos || form.value.find(other) != std::string::npos) {
            EXPECT_NE(ran.dash.find("done"), std::string::npos) << "dash ran no tool";
        }
    }
    close(writer);
    setenv("PATH", old_path.c_str(), 1);
}

// Reports which of the descriptors given are open without the close-on-exec flag.
std::string open_without_close_on_exec(std::initializer_list<int> fds)
{
    std::string open;
    for (int fd : fds) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags != -1 && !(flags & FD_CLOEXEC))
            open += std::to_string(fd) + " ";
    }
    return open;
}

// Opens descriptor 3, a FIFO's ends at 251 and 1000, then lowers the soft limit on open files
// to 100, as a caller may after opening; false where they cannot be had.
bool hold_descriptors_past_a_lowered_limit()
{
    int fifo[2];
    if (open(".", O_RDONLY) != 3 || pipe(fifo) != 0 || dup2(fifo[0], 251) != 251 || dup2(fifo[1], 1000) != 1000)
        return false;
    close(fifo[0]);
    close(fifo[1]);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 100;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Where nothing lists the open descriptors, every one is found, however far past the limits on
// open files: the caller may have lowered them after opening (a soft limit of 100 here, with a
// FIFO at 251 and a file at 1000), and the lowest is 3.
TEST_F(PosixStartCommand, DescriptorsAreFoundWithoutAList)
{
    const std::string reported = reported_by_a_child([](int report) {
        const int out = fcntl(report, F_DUPFD_CLOEXEC, 2000);
        close_all_past_standard_streams(out);
        if (!hold_descriptors_past_a_lowered_limit()) {
            dprintf(out, "no descriptors to look for");
            return;
        }
        const std::string before = open_without_close_on_exec({3, 251, 1000});
        platform::posix::mark_open_descriptors_below(platform::posix::kDescriptorCeiling);
        dprintf(out, "before: %s; after: %s", before.c_str(), open_without_close_on_exec({3, 251, 1000}).c_str());
    });
    EXPECT_EQ(reported, "before: 3 251 1000 ; after: ");
}

// The whole start with /proc hidden (a mount namespace of the test's own, as root) and the
// kernel refusing close_range: the started program holds none of the launcher's descriptors.
TEST_F(PosixStartCommand, NoDescriptorLeaksWithoutProc)
{
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoFilters;
    if (access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash to look at descriptors past 9 with";
    const std::string here = dir_.string();
    const std::string line = "bash -c 'for fd in 3 251 1000; do (: <&$fd) 2>/dev/null && echo $fd; done > " + here +
                             "/out; echo done >> " + here + "/out'";
    const std::string reported = reported_by_a_child([&line](int report) {
        const int out = fcntl(report, F_DUPFD_CLOEXEC, 2000);
        close_all_past_standard_streams(out);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            dprintf(out, "skip: no mount namespace of the test's own (%s)", std::strerror(errno));
            return;
        }
        if (!hold_descriptors_past_a_lowered_limit()) {
            dprintf(out, "no descriptors to look for");
            return;
        }
        refuse_newer_calls<ENOSYS, false>();
        platform::start_command(line.c_str(), 4);
        dprintf(out, "started");
    });
    if (reported.rfind("skip:", 0) == 0)
        GTEST_SKIP() << reported;
    ASSERT_EQ(reported, "started");
    EXPECT_EQ(read_when_there("out"), "done\n");
}

}  // namespace
