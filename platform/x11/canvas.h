#pragma once
// Pictures composed in memory before they go to the screen in one piece, so that they do not
// flicker: the error report is drawn this way. Private to platform/x11.

#include "platform.h"

#include <cstdint>
#include <vector>

namespace platform::x11 {

// RGB pixels, rows top down; everything drawn is clipped to the canvas.
class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* data() const { return rgb_.data(); }
    Color at(int x, int y) const;

    void fill(const Rect& r, Color c);
    // Copies RGB pixels of r's size, rows top down, into r.
    void copy(const std::vector<std::uint8_t>& rgb, const Rect& r);
    // Mixes the colour in by the coverage, 0 (none) to 255 (all).
    void blend(int x, int y, Color c, unsigned coverage);

private:
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// The stop sign of an error report, size x size RGB pixels on the background. With few_shades
// its colours are rounded to a few, for screens where colour cells are scarce.
std::vector<std::uint8_t> stop_icon(int size, Color background, bool few_shades);

}  // namespace platform::x11
