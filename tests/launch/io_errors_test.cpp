// The I/O errors of the launch file: codes and messages, on the system's real files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "InOutError.h"
#include "LaunchFile.h"
#include "platform.h"
#include "scratch_dir.h"

namespace {

TEST(InOutErrorMessage, TableOfCodes)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},        {3, "Invalid filename"},  {4, "Too many open files"},
        {5, "File access denied"},    {100, "Read beyond end of file"},
        {101, "Disk full"},           {106, "Invalid numeric input"},
        {32, "I/O error 32"},         {0, "I/O error 0"},        {1117, "I/O error 1117"},
        {-1, "I/O error -1"},         {2147483647, "I/O error 2147483647"},
    };
    for (const auto& [code, message] : cases) {
        EInOutError error(code);
        EXPECT_EQ(error.ErrorCode, code);
        EXPECT_EQ(error.Message(), message) << code;
    }
}

class IoErrors : public ScratchDir {};

// The waits for another program, 30 s natively, last this many times longer where the
// test command says programs run slower (the 32-bit build under emulation).
double wait_scale()
{
    const char* scale = std::getenv("VORTELIN_WAIT_SCALE");
    return scale && std::atof(scale) > 0 ? std::atof(scale) : 1;
}

TEST_F(IoErrors, MissingFileIsFileNotFound)
{
    try {
        read_first_line("launch.ini");
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, 2);
        EXPECT_EQ(error.Message(), "File not found");
    }
}

TEST_F(IoErrors, DirectoryOfThatNameIsAccessDenied)
{
    std::filesystem::create_directory("launch.ini");
    EXPECT_EQ(error_code_of("launch.ini"), 5);
}

TEST_F(IoErrors, NoHandleOutlivesARead)
{
    // More reads than a process may have files open at once.
    write_file("launch.ini", "x\n");
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(read_first_line("launch.ini"), "x") << i;
}

// Another process holds the file open for writing: a sharing violation, until it lets go.
TEST_F(IoErrors, FileHeldOpenForWritingIsASharingViolation)
{
    write_file("launch.ini", "x\n");
    const std::string holder = (previous_dir() / HOLDER_NAME).string();
    platform::start_command(("\"" + holder + "\" launch.ini ready stop").c_str(), 0);
    for (int i = 0; i < 300 * wait_scale() && !std::filesystem::exists("ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists("ready")) << "the holder did not start: " << holder;

    try {
        read_first_line("launch.ini");
        ADD_FAILURE() << "read a file held open for writing";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, 32);
        EXPECT_EQ(error.Message(), "I/O error 32");
    }

    write_file("stop", "");
    int code = -1;
    for (int i = 0; i < 300 * wait_scale() && code != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        code = error_code_of("launch.ini");
    }
    EXPECT_EQ(code, 0) << "still refused after the writer closed the file";
}

}  // namespace
