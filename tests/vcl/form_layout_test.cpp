/*
 * Tests that place and scale a form's layout. CentreOnMonitor turns a monitor rectangle and a
 * window size into the window's top-left corner. MulDiv is the rounding multiply-divide, and
 * ScaleLayout scales the client size and every control rectangle of a TFormLayout by a text height
 * against the designed one of 13. The PrintTo overload below lets gtest show a TFormLayout in a
 * failure message, which makes the scaling cases readable when they fail.
 */
#include <gtest/gtest.h>

#include "FormLayout.h"

#include <ostream>

// gtest calls this overload to print a TFormLayout. It prints the client size, then each control
// as left,top and width x height, so a mismatch shows which rectangle differs.
void PrintTo(const TFormLayout& layout, std::ostream* out)
{
    *out << layout.ClientWidth << "x" << layout.ClientHeight;
    for (const platform::Rect& r : layout.Controls)
        *out << " [" << r.left << "," << r.top << " " << r.width << "x" << r.height << "]";
}

namespace {

// Each corner is the monitor origin plus half the spare room, truncated. For example, 0 + (1024 -
// 350) / 2 = 337 and 0 + (768 - 250) / 2 = 259. A 349-wide window gives 337.5, which also becomes
// 337. A monitor at x 1280 gives 1280 + 465 = 1745, and one at y -600 gives -600 + 175 = -425.
// Where the window is larger than the monitor on an axis, that coordinate is the monitor's own
// edge, so the top-left stays visible.
TEST(Placement, CentresOnThePrimaryMonitorAndKeepsItsTopLeftOnScreen)
{
    const struct {
        const char* what;
        platform::Rect monitor;
        int width, height;
        TPoint corner;
    } cases[] = {
        {"vortelin-start on 1024x768", {0, 0, 1024, 768}, 350, 250, {337, 259}},
        {"sarvonik-start on 1024x768", {0, 0, 1024, 768}, 349, 250, {337, 259}},
        {"primary left of a second monitor", {0, 0, 1280, 1024}, 350, 250, {465, 387}},
        {"primary right of a second monitor", {1280, 0, 1280, 1024}, 350, 250, {1745, 387}},
        {"primary right of one at negative x", {-1024, 0, 1024, 768}, 350, 250, {-687, 259}},
        {"primary below another", {0, -600, 800, 600}, 350, 250, {225, -425}},
        {"monitor smaller than the window", {0, 0, 320, 200}, 350, 250, {0, 0}},
        {"smaller monitor away from the origin", {-320, 100, 320, 200}, 350, 250, {-320, 100}},
        {"only the width too large", {0, 0, 300, 600}, 350, 250, {0, 175}},
        {"odd difference truncates", {0, 0, 1025, 769}, 350, 250, {337, 259}},
        {"window exactly the monitor", {10, 20, 350, 250}, 350, 250, {10, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentreOnMonitor(c.monitor, c.width, c.height), c.corner) << c.what;
}

// Each result is number * numerator / denominator with halves rounded away from zero. For example,
// -11 * 120 / 96 = -13.75 gives -14, 350 * 16 / 13 = 430.8 gives 431, 3 / 2 = 1.5 gives 2, -3 / 2
// gives -2, and 5 * 2 / -4 = -2.5 gives -3, so a negative denominator rounds the same way.
TEST(Scaling, MulDivRoundsHalvesAwayFromZero)
{
    const struct {
        int number, numerator, denominator, result;
    } cases[] = {
        {-11, 96, 96, -11}, {-11, 120, 96, -14}, {-11, 144, 96, -17}, {-11, 192, 96, -22},
        {-11, 72, 96, -8},  {350, 16, 13, 431},  {250, 16, 13, 308},  {265, 16, 13, 326},
        {3, 1, 2, 2},       {-3, 1, 2, -2},      {5, 2, -4, -3},      {0, 7, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

// Every expected number is the designed one times text_height / 13, rounded as MulDiv rounds. At
// 16 px this gives 350 → 431, 250 → 308, 264 → 325, 152 → 187, 75 → 92 and 25 → 31. At 13 px the
// layout comes back unchanged.
TEST(Scaling, ScalesClientSizeAndControlsByTheTextHeight)
{
    const TFormLayout vortelin{350, 250, {{0, 0, 361, 265}, {264, 152, 75, 25}}};
    const TFormLayout sarvonik{349, 250, {{0, 0, 361, 257}, {264, 152, 75, 25}}};
    const struct {
        const char* what;
        TFormLayout designed;
        int text_height;
        TFormLayout scaled;
    } cases[] = {
        {"designed text height: unchanged", vortelin, 13, vortelin},
        {"120 dpi (16 px)", vortelin, 16, {431, 308, {{0, 0, 444, 326}, {325, 187, 92, 31}}}},
        {"144 dpi (20 px)", sarvonik, 20, {537, 385, {{0, 0, 555, 395}, {406, 234, 115, 38}}}},
        {"72 dpi (10 px)", vortelin, 10, {269, 192, {{0, 0, 278, 204}, {203, 117, 58, 19}}}},
        {"a font one pixel taller (14 px)", sarvonik, 14, {376, 269, {{0, 0, 389, 277}, {284, 164, 81, 27}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleLayout(c.designed, c.text_height, 13), c.scaled) << c.what;
}

}  // namespace
