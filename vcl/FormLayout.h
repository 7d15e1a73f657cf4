#pragma once
// Where a form goes on the screen and how its layout follows the screen's text size.

#include <vector>

#include "platform.h"

// number * numerator / denominator, rounded to the nearest integer, halves away from zero.
int MulDiv(int number, int numerator, int denominator);

struct TPoint {
    int x = 0, y = 0;
    friend bool operator==(TPoint, TPoint) = default;
};

// The top left corner that centres a window of the size on the monitor. A window larger than
// the monitor starts at the monitor's left or top edge, so its top left part stays on screen.
TPoint CentreOnMonitor(const platform::Rect& monitor, int width, int height);

struct TFormLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::vector<platform::Rect> Controls;
};
bool operator==(const TFormLayout& a, const TFormLayout& b);

// The designed layout at the screen's text height: positions and sizes times
// text_height / designed_text_height; unchanged when the two are equal.
TFormLayout ScaleLayout(TFormLayout layout, int text_height, int designed_text_height);
