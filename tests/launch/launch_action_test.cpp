// The launch action with the command start and the program's end recorded instead of done.

#include <gtest/gtest.h>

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
    void start_command(const char* command_line, int show_state) override
    {
        ASSERT_NE(command_line, nullptr);
        starts.push_back({command_line, show_state});
    }
    [[noreturn]] void end_program(int status) override
    {
        ended = status;
        throw ProgramEnded{status};
    }
    std::vector<Start> starts;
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
    EXPECT_TRUE(services.starts.empty());
    EXPECT_FALSE(services.ended.has_value());

    // The next click, once the file is there, launches.
    write_file("launch.ini", "app");
    EXPECT_THROW(run_launch_action("launch.ini", services), ProgramEnded);
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].line, "app");
}

}  // namespace
