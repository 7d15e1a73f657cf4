// The canvas the error report is composed on, and the stop sign drawn into it.

#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace platform::x11 {

// Negative sizes become zero and give an empty canvas; the buffer holds three bytes per pixel,
// zero-filled, so a new canvas is black.
Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), rgb_(std::size_t(width_) * height_ * 3)
{
}

Color Canvas::at(int x, int y) const
{
    // Pixel (x, y) starts at byte 3 * (y * width + x): on a canvas 10 wide, (2, 1) starts at byte
    // 36. Unlike fill and blend, this does no clipping.
    const std::uint8_t* p = &rgb_[3 * (std::size_t(y) * width_ + x)];
    return Color{p[0], p[1], p[2]};
}

void Canvas::fill(const Rect& r, Color c)
{
    // Rows and columns are clipped to the canvas: a rect with top -5 and height 10 fills rows 0 to
    // 4 only.
    for (int y = std::max(0, r.top); y < std::min(height_, r.top + r.height); ++y)
        for (int x = std::max(0, r.left); x < std::min(width_, r.left + r.width); ++x) {
            std::uint8_t* p = &rgb_[3 * (std::size_t(y) * width_ + x)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
}

void Canvas::copy(const std::vector<std::uint8_t>& rgb, const Rect& r)
{
    // The source is r.width by r.height pixels. Each one goes through blend at full coverage,
    // which drops whatever falls off the canvas.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::uint8_t* p = &rgb[3 * (std::size_t(y) * r.width + x)];
            blend(r.left + x, r.top + y, Color{p[0], p[1], p[2]}, 255);
        }
}

void Canvas::blend(int x, int y, Color c, unsigned coverage)
{
    // Pixels off the canvas and zero coverage leave the canvas untouched; coverage above 255
    // counts as 255.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0)
        return;
    coverage = std::min(coverage, 255u);
    std::uint8_t* p = &rgb_[3 * (std::size_t(y) * width_ + x)];
    auto mix = [&](std::uint8_t under, std::uint8_t over) {
        // A weighted average rounded to the nearest value: black under white at coverage 128 gives
        // (0 + 255 * 128 + 127) / 255 = 128.
        return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
}

// A red disc with a white cross, smoothed by sampling each pixel 4 x 4 times.
std::vector<std::uint8_t> stop_icon(int size, Color background, bool few_shades)
{
    auto shade = [&](double sum) {
        // Each pixel takes 16 samples, so the sum divided by 16 is the mean channel value.
        long value = std::lround(sum / 16);
        // With few_shades each channel rounds to a multiple of 51, which allows six levels: 130
        // becomes (155 / 51) * 51 = 153, and 255 stays 255.
        return static_cast<std::uint8_t>(few_shades ? (value + 25) / 51 * 51 : value);
    };
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
    // The radius stops half a pixel short of the edge, so the disc fits inside the square.
    const double centre = size / 2.0, radius = size / 2.0 - 0.5;
    const double arm = radius * 0.42, half_stroke = size * 0.065;
    // The disc is drawn by squared distances: hypot would link the static libm's wrapper that
    // sets errno, which only the C library's private symbol reaches.
    const double inner = radius - std::max(1.0, size / 32.0);
    // When inner is not positive, -1 makes every sample within the radius a rim sample.
    const double radius_squared = radius * radius, inner_squared = inner > 0 ? inner * inner : -1.0;
    const Color rim{176, 22, 28}, disc{222, 44, 44}, cross{255, 255, 255};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 across the pixel, measured from
                    // the icon's centre.
                    double px = x + (sx + 0.5) / 4 - centre, py = y + (sy + 0.5) / 4 - centre;
                    double distance_squared = px * px + py * py;
                    Color c = background;
                    if (distance_squared <= radius_squared)
                        c = distance_squared > inner_squared ? rim : disc;
                    bool within = std::fabs(px) <= arm + half_stroke && std::fabs(py) <= arm + half_stroke;
                    double to_diagonal = std::fabs(px - py) / std::sqrt(2.0);
                    double to_antidiagonal = std::fabs(px + py) / std::sqrt(2.0);
                    // The cross is an X: it takes samples within half_stroke of either diagonal
                    // that lie inside the square of half-side arm.
                    bool on_cross = std::fabs(px) <= arm && std::fabs(py) <= arm &&
                                    (to_diagonal <= half_stroke || to_antidiagonal <= half_stroke);
                    if (within && on_cross)
                        c = cross;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            std::uint8_t* p = &rgb[3 * (std::size_t(y) * size + x)];
            p[0] = shade(r);
            p[1] = shade(g);
            p[2] = shade(b);
        }
    return rgb;
}

}  // namespace platform::x11
