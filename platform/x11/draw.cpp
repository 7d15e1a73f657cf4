// Painting: filled rectangles and pictures, on TrueColor and on colormapped (8-bit) screens.

#include "x11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// An image of the screen's pixel format, of one band's size. Zeroed: each row's padding goes to
// the server with the pixels, and must not be whatever the heap held before (an 8-bit screen
// pads a 350-pixel row to 352 bytes).
class BandImage {
public:
    BandImage(int width, int height) : format_(connection().format), width_(width)
    {
        const int pad = std::max(8, format_.scanline_pad);
        bytes_per_line_ = (width * format_.bits_per_pixel + pad - 1) / pad * pad / 8;
        data_.assign(std::size_t(bytes_per_line_) * height, 0);
    }

    // Sets the first rows' pixels, straight into memory for the usual 8 and 32 bits per pixel.
    template <typename PixelOf>
    void fill(int height, PixelOf pixel_of)
    {
        const int bytes = format_.bits_per_pixel / 8;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = data_.data() + std::size_t(bytes_per_line_) * y;
            if (bytes == 4 && format_.lsb_first == host_is_lsb_first()) {
                for (int x = 0; x < width_; ++x) {
                    const std::uint32_t pixel = pixel_of(x, y);
                    std::memcpy(row + 4 * x, &pixel, 4);
                }
            } else if (bytes <= 1) {
                for (int x = 0; x < width_; ++x)
                    row[x] = static_cast<std::uint8_t>(pixel_of(x, y));
            } else {
                for (int x = 0; x < width_; ++x) {
                    const std::uint32_t pixel = pixel_of(x, y);
                    for (int k = 0; k < bytes; ++k)
                        row[bytes * x + k] =
                            static_cast<std::uint8_t>(pixel >> (8 * (format_.lsb_first ? k : bytes - 1 - k)));
                }
            }
        }
    }

    void put(xcb_drawable_t target, xcb_gcontext_t gc, int x, int y, int height) const
    {
        xcb_put_image(xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      0, static_cast<std::uint8_t>(connection().depth),
                      static_cast<std::uint32_t>(std::size_t(bytes_per_line_) * height), data_.data());
    }

private:
    static bool host_is_lsb_first()
    {
        const std::uint16_t probe = 1;
        return *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    }

    PixelFormat format_;
    int width_, bytes_per_line_ = 0;
    std::vector<std::uint8_t> data_;
};

// A colormap of the window's own, for a palette the shared default colormap has no room for.
// Colours already taken in the default colormap are given back, and the background follows.
// What was drawn through the old colormap now shows in false colours, so all is painted again.
void switch_to_own_colormap(platform::Window* window)
{
    xcb_connection_t* c = xcb();
    const Connection& conn = connection();
    release_cells(window->cells);
    window->cells.colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, window->cells.colormap, window->id, conn.visual->visual_id);
    window->cells.own = true;
    xcb_change_window_attributes(c, window->id, XCB_CW_COLORMAP, &window->cells.colormap);
    const std::uint32_t background = pixel_for(window->cells, button_face_color());
    xcb_change_window_attributes(c, window->id, XCB_CW_BACK_PIXEL, &background);
    set_property(window->id, later_atoms().wm_colormap_windows, XCB_ATOM_WINDOW, 32, 1, &window->id);
    install_colormap_if_unmanaged(window->cells);
    xcb_clear_area(c, 1, window->id, 0, 0, 0, 0);
}

// Sends the area in bands of rows through one image of a band's size: the picture is never
// held twice in full, as its pixels and as the image for the server (a third of a megabyte
// more at the peak for the splash).
template <typename PixelOf>
void put_in_bands(xcb_drawable_t target, xcb_gcontext_t gc, const Rect& area, PixelOf pixel_of)
{
    constexpr int band_bytes = 64 * 1024;
    const int rows = std::clamp(band_bytes / (4 * area.width), 1, area.height);
    BandImage image(area.width, rows);
    for (int top = 0; top < area.height; top += rows) {
        const int height = std::min(rows, area.height - top);
        image.fill(height, [&](int px, int py) { return pixel_of(px, top + py); });
        image.put(target, gc, area.left, area.top + top, height);
    }
}

}  // namespace

void put_rgb(xcb_drawable_t target, xcb_gcontext_t gc, ColorCells& cells, const std::uint8_t* rgb, int width,
             int height, int x, int y)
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
    const std::uint32_t foreground = pixel_for(window->cells, color);
    xcb_change_gc(xcb(), window->gc, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t rectangle{static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
                                    static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
    xcb_poly_fill_rectangle(xcb(), window->target, window->gc, 1, &rectangle);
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
        std::vector<std::uint32_t> pixels;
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
