#include <gtest/gtest.h>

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

}  // namespace
