// The command start on POSIX: a program of its own session, with none of the launcher's descriptors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform.h"
#include "scratch_dir.h"

namespace {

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

TEST_F(PosixStartCommand, ProgramRunsInItsOwnSessionWithoutTheLaunchersDescriptors)
{
    // A descriptor the launcher would hand on if it did not close its own.
    int leaked = open(".", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string line =
        "sh -c 'echo \"$$ $(cut -d\" \" -f6 /proc/$$/stat)\" > out; ls /proc/$$/fd >> out; "
        "echo done >> out' ignored-arg0";
    platform::start_command(line.c_str(), 4);
    std::string out = read_when_there("out");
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

TEST_F(PosixStartCommand, NothingToStartIsNoError)
{
    platform::start_command("", 4);
    platform::start_command("   ", 4);
    platform::start_command("/no/such/program arg", 4);
    platform::start_command("no-such-program-in-path", 4);
}

}  // namespace
