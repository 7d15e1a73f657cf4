#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "ErrorReport.h"

namespace {

TEST(ErrorReport, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"JPEG error #55", "JPEG error #55."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"a-", "a-"},                       // '-' is 0x2D, just below '.'
        {"a/", "a/."},                      // '/' is 0x2F, just above it
        {"path\\", "path\\."},
        {"tilde ~", "tilde ~."},
        {"trailing space ", "trailing space "},
        {"soubor nenalezen: myš", "soubor nenalezen: myš."},  // bytes above 0x7F sort after '.'
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReportText(c.message), c.shown) << "message: \"" << c.message << '"';
}

// A failed allocation in a handler or in the report is shown in the class library's words.
TEST(ErrorReport, FailedAllocationReadsOutOfMemory)
{
    EXPECT_EQ(ErrorReportText(std::bad_alloc()), "Out of memory.");
    EXPECT_EQ(ErrorReportText(std::bad_array_new_length()), "Out of memory.");
    EXPECT_EQ(ErrorReportText(std::runtime_error("File not found")), "File not found.");
    EXPECT_STREQ(kOutOfMemoryReport, "Out of memory.");
}

}  // namespace
