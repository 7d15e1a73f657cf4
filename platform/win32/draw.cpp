// Drawing into a window while it is painted: plain colour and pictures as device-independent
// bitmaps.

#include <cstring>
#include <stdexcept>
#include <vector>

#include "gui.h"

namespace platform {
namespace {

HDC paint_dc_of(Window* window)
{
    if (!window || !window->paint_dc)
        throw std::logic_error("Drawing outside of the window's paint");
    return window->paint_dc;
}

// Bytes of one DIB row: rows start on 4-byte boundaries.
std::size_t dib_stride(int width, int bytes_per_pixel)
{
    return (static_cast<std::size_t>(width) * bytes_per_pixel + 3) & ~std::size_t{3};
}

// A DIB header followed by room for a full 256-colour table.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

DibInfo dib_header(const Image& image, int bits)
{
    DibInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = image.width;
    info.header.biHeight = -image.height;  // negative: rows top down, as the image keeps them
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    return info;
}

std::vector<std::uint8_t> rgb_rows_as_bgr(const Image& image, std::size_t stride)
{
    std::vector<std::uint8_t> bits(stride * image.height);
    const std::uint8_t* source = image.pixels.data();
    for (int row = 0; row < image.height; ++row) {
        std::uint8_t* target = bits.data() + stride * row;
        for (int column = 0; column < image.width; ++column, source += 3, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return bits;
}

std::vector<std::uint8_t> indexed_rows(const Image& image, std::size_t stride)
{
    std::vector<std::uint8_t> bits(stride * image.height);
    for (int row = 0; row < image.height; ++row)
        std::memcpy(bits.data() + stride * row, image.pixels.data() + std::size_t(image.width) * row,
                    image.width);
    return bits;
}

// On a palette display the picture's colours are realised first, so they are shown as
// they are and not matched to the few the system palette holds.
class RealizedPalette {
public:
    RealizedPalette(HDC dc, const std::vector<Color>& colors) : dc_(dc)
    {
        if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) || colors.empty())
            return;
        std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
        auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(colors.size());
        for (std::size_t i = 0; i < colors.size(); ++i)
            logical->palPalEntry[i] = PALETTEENTRY{colors[i].r, colors[i].g, colors[i].b, 0};
        palette_ = CreatePalette(logical);
        if (!palette_)
            return;
        previous_ = SelectPalette(dc_, palette_, FALSE);
        RealizePalette(dc_);
    }
    ~RealizedPalette()
    {
        if (!palette_)
            return;
        SelectPalette(dc_, previous_, FALSE);
        DeleteObject(palette_);
    }
    RealizedPalette(const RealizedPalette&) = delete;
    RealizedPalette& operator=(const RealizedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE palette_ = nullptr;
    HPALETTE previous_ = nullptr;
};

// Limits drawing to a rectangle until the object goes; the paint's own clipping stays.
class ClipScope {
public:
    ClipScope(HDC dc, const Rect& clip) : dc_(dc), saved_(SaveDC(dc))
    {
        IntersectClipRect(dc, clip.left, clip.top, clip.left + clip.width, clip.top + clip.height);
    }
    ~ClipScope() { RestoreDC(dc_, saved_); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    HDC dc_;
    int saved_;
};

}  // namespace

void fill_rect(Window* window, const Rect& rect, Color color)
{
    HDC dc = paint_dc_of(window);
    HBRUSH brush = CreateSolidBrush(RGB(color.r, color.g, color.b));
    const RECT area{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

void draw_image(Window* window, const Image& image, int x, int y, const Rect& clip)
{
    HDC dc = paint_dc_of(window);
    if (image.width <= 0 || image.height <= 0 || clip.width <= 0 || clip.height <= 0)
        return;
    const bool indexed = !image.palette.empty();
    const std::size_t pixel_bytes = indexed ? 1 : 3;
    if (image.pixels.size() < pixel_bytes * image.width * image.height || image.palette.size() > 256)
        throw std::invalid_argument("The image's pixels do not match its size");

    DibInfo info = dib_header(image, indexed ? 8 : 24);
    const std::size_t stride = dib_stride(image.width, static_cast<int>(pixel_bytes));
    std::vector<std::uint8_t> bits;
    if (indexed) {
        info.header.biClrUsed = static_cast<DWORD>(image.palette.size());
        for (std::size_t i = 0; i < image.palette.size(); ++i)
            info.colors[i] = RGBQUAD{image.palette[i].b, image.palette[i].g, image.palette[i].r, 0};
        bits = indexed_rows(image, stride);
    } else {
        bits = rgb_rows_as_bgr(image, stride);
    }

    ClipScope clipped(dc, clip);
    RealizedPalette palette(dc, image.palette);
    StretchDIBits(dc, x, y, image.width, image.height, 0, 0, image.width, image.height,
                  bits.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace platform
