// The primary monitor: RandR 1.5's monitors, else Xinerama's screens, else the whole root window.

#include "x11.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <optional>

namespace platform::x11 {

namespace {

std::optional<Rect> randr_primary_monitor()
{
    Display* d = display();
    int event_base, error_base, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base) || !XRRQueryVersion(d, &major, &minor))
        return std::nullopt;
    if (major < 1 || (major == 1 && minor < 5))
        return std::nullopt;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, connection().root, True, &count);
    if (!monitors)
        return std::nullopt;
    std::optional<Rect> result;
    if (count > 0) {
        const XRRMonitorInfo* chosen = &monitors[0];
        for (int i = 0; i < count; ++i)
            if (monitors[i].primary) {
                chosen = &monitors[i];
                break;
            }
        result = Rect{chosen->x, chosen->y, chosen->width, chosen->height};
    }
    XRRFreeMonitors(monitors);
    return result;
}

std::optional<Rect> xinerama_first_screen()
{
    Display* d = display();
    int event_base, error_base;
    if (!XineramaQueryExtension(d, &event_base, &error_base) || !XineramaIsActive(d))
        return std::nullopt;
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(d, &count);
    if (!screens)
        return std::nullopt;
    std::optional<Rect> result;
    if (count > 0)
        result = Rect{screens[0].x_org, screens[0].y_org, screens[0].width, screens[0].height};
    XFree(screens);
    return result;
}

}  // namespace

}  // namespace platform::x11

namespace platform {

Rect primary_monitor()
{
    if (auto rect = x11::randr_primary_monitor())
        return *rect;
    if (auto rect = x11::xinerama_first_screen())
        return *rect;
    Display* d = x11::display();
    int screen = x11::connection().screen;
    return Rect{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

}  // namespace platform
