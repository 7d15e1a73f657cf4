// The screen as the program sees it: colour depth, resolution, fonts, the primary monitor.

#include <stdexcept>
#include <string>

#include "gui.h"

namespace platform {

void open_display()
{
    // The command start returns only once the started program is ready for input, and the
    // splash handles no messages meanwhile. Windows would take that for a hung program after
    // 5 s, put a ghost in the splash's place and offer to end the launcher; the splash stays
    // as it is instead.
    DisableProcessWindowsGhosting();
    // Windows always has its display; what remains is to make the window classes known.
    win32::register_window_classes();
}

void close_display() { win32::unregister_window_classes(); }

int display_bits_per_pixel()
{
    win32::ScreenDC dc;
    return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
}

int screen_dpi()
{
    win32::ScreenDC dc;
    return GetDeviceCaps(dc, LOGPIXELSY);
}

int digit_height(const char* font_name, int pixel_height)
{
    // A negative height asks for the character (em) height rather than the cell height.
    HFONT font = CreateFontA(-pixel_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font_name);
    if (!font)
        throw std::runtime_error(std::string("Cannot create the font ") + font_name);
    win32::ScreenDC dc;
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    const BOOL measured = GetTextExtentPoint32A(dc, "0", 1, &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    if (!measured)
        throw std::runtime_error(std::string("Cannot measure the font ") + font_name);
    return size.cy;
}

Rect primary_monitor()
{
    // The primary monitor is the one whose top left corner is the desktop's origin.
    return Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Color button_face_color()
{
    const COLORREF color = GetSysColor(COLOR_BTNFACE);
    return Color{GetRValue(color), GetGValue(color), GetBValue(color)};
}

}  // namespace platform
