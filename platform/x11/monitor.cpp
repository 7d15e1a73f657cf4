// The primary monitor: RandR 1.5's monitors, else Xinerama's screens, else the work area the
// window manager publishes, else the whole root window.

#include "x11.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <optional>
#include <vector>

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

std::vector<long> root_cardinals(Atom property)
{
    Atom type;
    int format;
    unsigned long count = 0, left;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (property != None &&
        XGetWindowProperty(display(), connection().root, property, 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32) {
        const long* cardinals = reinterpret_cast<const long*>(data);
        values.assign(cardinals, cardinals + count);
    }
    if (data)
        XFree(data);
    return values;
}

// Where the monitors are hidden from the program (an untrusted client, as ssh -X makes by
// default, sees neither RandR nor Xinerama), the work area of the current desktop
// (_NET_WORKAREA) is what the server still tells of the screen: the part the desktop's panels
// leave to windows. With several monitors it spans them all, as the root does.
std::optional<Rect> work_area()
{
    if (!window_manager_running())  // a manager gone may have left its work area behind
        return std::nullopt;
    char names[][21] = {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP"};
    char* list[] = {names[0], names[1]};
    Atom atoms[2] = {None, None};
    XInternAtoms(display(), list, 2, True, atoms);
    std::vector<long> areas = root_cardinals(atoms[0]), current = root_cardinals(atoms[1]);
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    if (areas.size() < 4 * (desktop + 1))
        desktop = 0;
    if (areas.size() < 4 || areas[4 * desktop + 2] <= 0 || areas[4 * desktop + 3] <= 0)
        return std::nullopt;
    const long* area = &areas[4 * desktop];
    return Rect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                static_cast<int>(area[3])};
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
    if (auto rect = x11::work_area())
        return *rect;
    Display* d = x11::display();
    int screen = x11::connection().screen;
    return Rect{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

}  // namespace platform
