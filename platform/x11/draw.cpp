// Painting: filled rectangles and pictures, on TrueColor and on colormapped (8-bit) screens.

#include "x11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

namespace {

Rect intersection(const Rect& a, const Rect& b)
{
    int left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    int right = std::min(a.left + a.width, b.left + b.width);
    int bottom = std::min(a.top + a.height, b.top + b.height);
    if (right <= left || bottom <= top)
        return Rect{left, top, 0, 0};
    return Rect{left, top, right - left, bottom - top};
}

XImage* create_image(int width, int height)
{
    Display* d = display();
    const Connection& c = connection();
    XImage* image = XCreateImage(d, c.visual, c.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image)
        return nullptr;
    // Zeroed: each row's padding goes to the server with the pixels, and must not be whatever the
    // heap held before (an 8-bit screen pads a 350-pixel row to 352 bytes).
    image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line) * height, 1));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

bool host_byte_order_is(int order)
{
    const std::uint16_t probe = 1;
    bool little = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    return (order == LSBFirst) == little;
}

// Sets a row of pixels, straight into memory for the usual 8 and 32 bits per pixel.
template <typename PixelOf>
void fill_image(XImage* image, int width, int height, PixelOf pixel_of)
{
    bool direct32 = image->bits_per_pixel == 32 && host_byte_order_is(image->byte_order);
    for (int y = 0; y < height; ++y) {
        char* row = image->data + std::size_t(image->bytes_per_line) * y;
        if (direct32) {
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<std::uint32_t>(pixel_of(x, y));
        } else if (image->bits_per_pixel == 8) {
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<char>(pixel_of(x, y));
        } else {
            for (int x = 0; x < width; ++x)
                XPutPixel(image, x, y, pixel_of(x, y));
        }
    }
}

// A colormap of the window's own, for a palette the shared default colormap has no room for.
// Colours already taken in the default colormap are given back, and the background follows.
// What was drawn through the old colormap now shows in false colours, so all is painted again.
void switch_to_own_colormap(platform::Window* window)
{
    Display* d = display();
    const Connection& c = connection();
    release_cells(window->cells);
    window->cells.colormap = XCreateColormap(d, window->id, c.visual, AllocNone);
    window->cells.own = true;
    XSetWindowColormap(d, window->id, window->cells.colormap);
    XSetWindowBackground(d, window->id, pixel_for(window->cells, button_face_color()));
    ::Window list[] = {window->id};
    XSetWMColormapWindows(d, window->id, list, 1);
    install_colormap_if_unmanaged(window->cells);
    XClearArea(d, window->id, 0, 0, 0, 0, True);
}

// Sends the area in bands of rows through one image of a band's size: the picture is never
// held twice in full, as its pixels and as the image for the server (a third of a megabyte
// more at the peak for the splash).
template <typename PixelOf>
void put_in_bands(Drawable target, GC gc, const Rect& area, PixelOf pixel_of)
{
    constexpr int band_bytes = 64 * 1024;
    const int rows = std::clamp(band_bytes / (4 * area.width), 1, area.height);
    XImage* image = create_image(area.width, rows);
    if (!image)
        return;
    for (int top = 0; top < area.height; top += rows) {
        const int height = std::min(rows, area.height - top);
        fill_image(image, area.width, height, [&](int px, int py) { return pixel_of(px, top + py); });
        XPutImage(display(), target, gc, image, 0, 0, area.left, area.top + top, area.width, height);
    }
    XDestroyImage(image);
}

}  // namespace

void put_rgb(Drawable target, GC gc, ColorCells& cells, const std::uint8_t* rgb, int width, int height,
             int x, int y)
{
    put_in_bands(target, gc, Rect{x, y, width, height}, [&](int px, int py) {
        const std::uint8_t* p = rgb + 3 * (std::size_t(py) * width + px);
        return pixel_for(cells, Color{p[0], p[1], p[2]});
    });
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

void fill_rect(Window* window, const Rect& rect, Color color)
{
    Rect area = intersection(rect, client_rect(window));
    if (area.width <= 0 || area.height <= 0)
        return;
    Display* d = display();
    XSetForeground(d, window->gc, pixel_for(window->cells, color));
    XFillRectangle(d, window->target, window->gc, area.left, area.top, area.width, area.height);
}

void draw_image(Window* window, const Image& image, int x, int y, const Rect& clip)
{
    Rect area = intersection(intersection(Rect{x, y, image.width, image.height}, clip),
                             client_rect(window));
    if (area.width <= 0 || area.height <= 0)
        return;
    bool paletted = !image.palette.empty();
    std::size_t expected = std::size_t(image.width) * image.height * (paletted ? 1 : 3);
    if (image.pixels.size() < expected)
        return;

    int dx = area.left - x, dy = area.top - y;
    if (paletted) {
        std::vector<unsigned long> pixels;
        if (!allocate_palette(window->cells, image.palette, pixels)) {
            if (!window->cells.own)
                switch_to_own_colormap(window);
            if (!allocate_palette(window->cells, image.palette, pixels)) {
                pixels.clear();
                for (Color c : image.palette)
                    pixels.push_back(pixel_for(window->cells, c));
            }
        }
        put_in_bands(window->target, window->gc, area, [&](int px, int py) {
            std::uint8_t index = image.pixels[std::size_t(py + dy) * image.width + px + dx];
            return index < pixels.size() ? pixels[index] : pixels.empty() ? 0 : pixels[0];
        });
    } else if (is_true_color()) {
        const ChannelTables& t = true_color_channels();
        put_in_bands(window->target, window->gc, area, [&](int px, int py) {
            const std::uint8_t* p = &image.pixels[3 * (std::size_t(py + dy) * image.width + px + dx)];
            return t.red[p[0]] | t.green[p[1]] | t.blue[p[2]];
        });
    } else {
        put_in_bands(window->target, window->gc, area, [&](int px, int py) {
            const std::uint8_t* p = &image.pixels[3 * (std::size_t(py + dy) * image.width + px + dx)];
            return pixel_for(window->cells, Color{p[0], p[1], p[2]});
        });
    }
}

}  // namespace platform
