// The launch action with the command start and the program's end recorded instead of done.

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "InOutError.h"
#include "LaunchAction.h"
#include "scratch_dir.h"

namespace {

struct ProgramEnded {
    int status;
};

class RecordingServices final : public LaunchServices {
public:
    struct Start {
        std::string line;
        int show_state;
    };
    void leave_screen() override { steps.push_back("off screen"); }
    void return_to_screen() override { steps.push_back("back on screen"); }
    void start_command(const char* command_line, int show_state) override
    {
        ASSERT_NE(command_line, nullptr);
        steps.push_back("start");
        starts.push_back({command_line, show_state});
        if (start_runs_out_of_memory)
            throw std::bad_alloc();
    }
    [[noreturn]] void end_program(int status) override
    {
        steps.push_back("end");
        ended = status;
        throw ProgramEnded{status};
    }
    bool start_runs_out_of_memory = false;
    std::vector<Start> starts;
    std::vector<std::string> steps;
    std::optional<int> ended;
};

class LaunchAction : public ScratchDir {
protected:
    RecordingServices services;
};

TEST_F(LaunchAction, StartsTheFirstLineNotActivatedThenEndsWithStatusOne)
{
    write_file("launch.ini", "  \"C:\\Program Files\\app.exe\" -x $HOME  \r\nsecond line\r\n");
    EXPECT_THROW(run_launch_action("launch.ini", services), ProgramEnded);
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].line, "  \"C:\\Program Files\\app.exe\" -x $HOME  ");
    EXPECT_EQ(services.starts[0].show_state, 4);
    EXPECT_EQ(services.ended, 1);
    // The splash is off the screen before the start, which may take a while, and the end.
    EXPECT_EQ(services.steps, (std::vector<std::string>{"off screen", "start", "end"}));
}

TEST_F(LaunchAction, EmptyFirstLineIsStartedAsAnEmptyStringAndStillEndsWithOne)
{
    write_file("launch.ini", "\r\nnot this\r\n");
    EXPECT_THROW(run_launch_action("launch.ini", services), ProgramEnded);
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].line, "");
    EXPECT_EQ(services.ended, 1);
}

TEST_F(LaunchAction, UnreadableFileRaisesAndNeitherStartsNorEnds)
{
    try {
        run_launch_action("launch.ini", services);
        FAIL() << "returned normally";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, 2);
    }
    EXPECT_TRUE(services.steps.empty()) << "the splash must stay up for the report";

    // The next click, once the file is there, launches.
    write_file("launch.ini", "app");
    EXPECT_THROW(run_launch_action("launch.ini", services), ProgramEnded);
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].line, "app");
}

// The program goes on to report it, so the splash must be there again to be clicked or closed.
TEST_F(LaunchAction, StartThatRunsOutOfMemoryPutsTheSplashBackAndDoesNotEnd)
{
    write_file("launch.ini", "app");
    services.start_runs_out_of_memory = true;
    EXPECT_THROW(run_launch_action("launch.ini", services), std::bad_alloc);
    EXPECT_EQ(services.steps, (std::vector<std::string>{"off screen", "start", "back on screen"}));
}

}  // namespace
