// The window icon read from the program's .ico file: every image in order, and nothing read
// past the end of a damaged file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "x11.h"

namespace {

std::string program_icon()
{
    std::ifstream in(ICON_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The width and height of each image in the property, in order.
std::vector<std::pair<unsigned long, unsigned long>> sizes(const std::vector<unsigned long>& property)
{
    std::vector<std::pair<unsigned long, unsigned long>> result;
    for (std::size_t at = 0; at + 2 <= property.size();) {
        unsigned long w = property[at], h = property[at + 1];
        result.emplace_back(w, h);
        at += 2 + w * h;
        EXPECT_LE(at, property.size()) << "image " << w << "x" << h << " runs past the end";
    }
    return result;
}

TEST(WindowIcon, HoldsEveryImageOfTheProgramIcon)
{
    std::vector<unsigned long> property = platform::x11::icon_property(program_icon());
    using Sizes = std::vector<std::pair<unsigned long, unsigned long>>;
    EXPECT_EQ(sizes(property), (Sizes{{48, 48}, {32, 32}, {16, 16}}));
    // The corners of a round-ish icon may be clear; its middle is opaque.
    ASSERT_GT(property.size(), 2u + 48 * 48);
    EXPECT_EQ(property[2 + 24 * 48 + 24] >> 24, 0xFFu);
}

TEST(WindowIcon, ADamagedFileGivesTheCompleteImagesOnly)
{
    const std::string icon = program_icon();
    for (std::size_t length = 0; length < icon.size(); ++length) {
        std::vector<unsigned long> property = platform::x11::icon_property(icon.substr(0, length));
        for (auto [w, h] : sizes(property))
            EXPECT_TRUE(w == 48 || w == 32 || w == 16) << "length " << length << ": " << w << "x" << h;
    }
}

TEST(WindowIcon, NotAnIconGivesNone)
{
    using namespace std::string_literals;
    // empty; a cursor file (type 2); another format; a directory naming an image past the end
    const std::string cases[] = {""s, "\0\0\2\0\1\0"s, "GIF89a"s,
                                 "\0\0\1\0\1\0\x30\x30\0\0\1\0\x08\0\0\1\0\0\xFF\xFF\0\0"s};
    for (const std::string& data : cases)
        EXPECT_TRUE(platform::x11::icon_property(data).empty()) << data.size() << " bytes";
}

}  // namespace
