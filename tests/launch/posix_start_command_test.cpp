// The command start on POSIX: a program of its own session, with none of the launcher's descriptors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

// Starts a program that reports its process and session and lists its descriptors, while a
// descriptor of the launcher's is open; the program must lead a session of its own and not hold
// that descriptor. Before the start, prepare (when given) runs in a process of its own that makes
// the start and ends.
void expect_own_session_and_no_launcher_descriptor(void (*prepare)() = nullptr)
{
    // A descriptor the launcher would hand on if it did not close its own.
    const int leaked = open(".", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const char* line =
        "sh -c 'echo \"$$ $(cut -d\" \" -f6 /proc/$$/stat)\" > out; ls /proc/$$/fd >> out; "
        "echo done >> out' ignored-arg0";
    if (!prepare)
        platform::start_command(line, 4);
    else if (const pid_t launcher = fork(); launcher == 0) {
        prepare();
        platform::start_command(line, 4);
        _exit(0);
    } else
        waitpid(launcher, nullptr, 0);
    const std::string out = read_when_there("out");
    close(leaked);
    ASSERT_FALSE(out.empty()) << "the command did not run";

    std::istringstream lines(out);
    std::string pid, session;
    lines >> pid >> session;
    EXPECT_EQ(pid, session) << "not a session leader";
    std::string fd;
    while (lines >> fd && fd != "done")
        EXPECT_NE(fd, std::to_string(leaked)) << "inherited the launcher's descriptor";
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

// An executable file that is neither a binary nor starts with #! runs as a shell script, found
// by its path or through PATH, with its arguments.
TEST_F(PosixStartCommand, ScriptWithoutInterpreterLineRunsInTheShell)
{
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoExecError;
    write_file("script", "echo \"$0 $1 $2\" > out\necho done >> out\n");
    ASSERT_EQ(chmod("script", 0755), 0);
    platform::start_command("./script 'one arg' two", 4);
    EXPECT_EQ(read_when_there("out"), "./script one arg two\ndone\n");

    std::filesystem::remove("out");
    std::filesystem::create_directory("bin");
    std::filesystem::rename("script", "bin/found-in-path");
    const std::string path = (dir_ / "bin").string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    platform::start_command("found-in-path x", 4);
    setenv("PATH", path.substr(path.find(':') + 1).c_str(), 1);
    EXPECT_EQ(read_when_there("out"), (dir_ / "bin/found-in-path").string() + " x \ndone\n");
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

// A start whose program cannot run leaves no process behind: by the time the start returns, the
// new process has failed its exec and is gone. And only the launcher goes on from the start: a
// second copy of what follows it would write to the standard output, which is handed on.
TEST_F(PosixStartCommand, ProgramThatCannotRunLeavesNoProcessAndOnlyTheLauncherGoesOn)
{
    if (emulation())
        GTEST_SKIP() << emulation() << ": " << kNoExecError;
    write_file("not-executable", "echo started > out\n");
    for (const char* line : {"/no/such/program", "no-such-program-in-path", "./not-executable"}) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t launcher = fork();
        ASSERT_NE(launcher, -1);
        if (launcher == 0) {
            alarm(20);  // a start that never returns fails the test instead of holding it
            dup2(report[1], 1);
            close(report[0]);
            close(report[1]);
            platform::start_command(line, 4);
            const bool none_left = waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
            dprintf(1, "went on; %s\n", none_left ? "no process left" : "a process left");
            _exit(0);
        }
        close(report[1]);
        std::string out;
        char buffer[256];
        for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(got));
        close(report[0]);
        int status = 0;
        waitpid(launcher, &status, 0);
        EXPECT_EQ(out, "went on; no process left\n") << line;
    }
    EXPECT_FALSE(std::filesystem::exists("out"));
}

TEST_F(PosixStartCommand, NothingToStartIsNoError)
{
    platform::start_command("", 4);
    platform::start_command("   ", 4);
    platform::start_command("/no/such/program arg", 4);
    platform::start_command("no-such-program-in-path", 4);
}

}  // namespace
