// The X resources the program reads from the root window's RESOURCE_MANAGER (Xft.dpi): the
// entry of that name, or one that matches it through the class or a wildcard, and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "x11.h"

namespace {

using platform::x11::x_resource;

TEST(XResources, TheNameItsClassOrAWildcardMatch)
{
    struct Case {
        const char* name;
        std::string resources;
        const char* value;  // nullptr: not found
    } cases[] = {
        {"by name", "Xft.dpi:\t120\n", "120"},
        {"by class", "Xft.Dpi: 110\n", "110"},
        {"loose binding", "*dpi: 100\n", "100"},
        {"loose binding inside", "Xft*dpi: 130\n", "130"},
        {"any component", "?.dpi: 90\n", "90"},
        {"among other entries, without a final newline", "Xcursor.size: 24\nXft.dpi: 144", "144"},
        {"blanks around name and value", "  Xft.dpi  :  120  \n", "120"},
        {"the name wins over a wildcard after it", "Xft.dpi: 120\n*dpi: 96\n", "120"},
        {"a later wildcard entry wins over an earlier one", "*dpi: 96\n*Dpi: 100\n", "100"},
        {"another program's", "Emacs.dpi: 120\n", nullptr},
        {"a longer name", "Xft.dpi.extra: 120\n", nullptr},
        {"a shorter name", "Xft: 120\n", nullptr},
        {"a comment", "! Xft.dpi: 120\n", nullptr},
        {"no colon", "Xft.dpi 120\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const Case& c : cases) {
        const char* value = x_resource(c.resources, "Xft.dpi", "Xft.Dpi");
        if (c.value)
            EXPECT_STREQ(value, c.value) << c.name;
        else
            EXPECT_EQ(value, nullptr) << c.name << ": " << (value ? value : "");
    }
}

}  // namespace
