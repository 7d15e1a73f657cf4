/*
 * Integer helpers for placing and scaling forms. MulDiv does the rounded scaling that ScaleLayout
 * applies to every size and position of a layout. CentreOnMonitor works out a window's top-left
 * corner on its own, and operator== compares two layouts.
 */
#include "FormLayout.h"

#include <algorithm>
#include <cstdint>

int MulDiv(int number, int numerator, int denominator)
{
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    // The half-divisor is added to the magnitude before truncating, so halves round away from
    // zero: MulDiv(5, 3, 2) gives 15/2 = 7.5, which becomes 8, and MulDiv(-5, 3, 2) gives -8.
    const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product) + half;
    const std::int64_t quotient = magnitude / (denominator < 0 ? -denominator : denominator);
    return static_cast<int>(negative ? -quotient : quotient);
}

TPoint CentreOnMonitor(const platform::Rect& monitor, int width, int height)
{
    TPoint corner{monitor.left + (monitor.width - width) / 2,
                  monitor.top + (monitor.height - height) / 2};
    // A 2000-wide window on a 1920-wide monitor at left 0 gets (1920 - 2000) / 2 = -40, which is
    // clamped to 0.
    if (corner.x < monitor.left)
        corner.x = monitor.left;
    if (corner.y < monitor.top)
        corner.y = monitor.top;
    return corner;
}

bool operator==(const TFormLayout& a, const TFormLayout& b)
{
    auto same = [](const platform::Rect& r, const platform::Rect& s) {
        return r.left == s.left && r.top == s.top && r.width == s.width && r.height == s.height;
    };
    // The four-iterator std::equal also requires both control lists to have the same length.
    return a.ClientWidth == b.ClientWidth && a.ClientHeight == b.ClientHeight &&
           std::equal(a.Controls.begin(), a.Controls.end(), b.Controls.begin(), b.Controls.end(), same);
}

TFormLayout ScaleLayout(TFormLayout layout, int text_height, int designed_text_height)
{
    // Equal heights return early, and a zero design height also returns early, because it would
    // otherwise be used as MulDiv's divisor.
    if (text_height == designed_text_height || designed_text_height == 0)
        return layout;
    auto scale = [&](int value) { return MulDiv(value, text_height, designed_text_height); };
    layout.ClientWidth = scale(layout.ClientWidth);
    layout.ClientHeight = scale(layout.ClientHeight);
    for (platform::Rect& control : layout.Controls)
        control = {scale(control.left), scale(control.top), scale(control.width), scale(control.height)};
    return layout;
}
