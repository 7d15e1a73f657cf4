#pragma once
// A fresh directory for a test's files, made the working directory while the test runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "InOutError.h"
#include "LaunchFile.h"

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Of this run alone: another build's tests may run the same test at the same time.
        dir_ = std::filesystem::temp_directory_path() /
               ("vortelin-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    static void write_file(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The working directory the test started in: where the test programs are.
    const std::filesystem::path& previous_dir() const { return previous_; }
    std::filesystem::path dir_;

private:
    std::filesystem::path previous_;
};

// The code of the I/O error that reading the file raises, or 0 when it reads.
inline int error_code_of(const char* name)
{
    try {
        read_first_line(name);
        return 0;
    } catch (const EInOutError& error) {
        return error.ErrorCode;
    }
}
