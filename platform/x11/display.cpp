// The display connection and what the program asks about the screen.

#include "text.h"
#include "x11.h"

#include <X11/XKBlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace platform::x11 {

namespace {

Connection current;

struct AtomName {
    const char* name;
    Atom* atom;
};

// One request per name, all sent before the first answer is awaited: one round trip.
template <std::size_t count>
void intern_together(const AtomName (&names)[count])
{
    char* strings[count];
    Atom values[count];
    for (std::size_t i = 0; i < count; ++i)
        strings[i] = const_cast<char*>(names[i].name);
    XInternAtoms(current.display, strings, static_cast<int>(count), False, values);
    for (std::size_t i = 0; i < count; ++i)
        *names[i].atom = values[i];
}

void intern_atoms(Atoms& a)
{
    const AtomName names[] = {
        {"WM_PROTOCOLS", &a.wm_protocols},
        {"WM_DELETE_WINDOW", &a.wm_delete_window},
        {"UTF8_STRING", &a.utf8_string},
        {"_NET_WM_NAME", &a.net_wm_name},
        {"_NET_WM_ICON_NAME", &a.net_wm_icon_name},
        {"_NET_WM_PID", &a.net_wm_pid},
        {"_NET_WM_WINDOW_TYPE", &a.net_wm_window_type},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &a.net_wm_window_type_normal},
        {"_MOTIF_WM_HINTS", &a.motif_wm_hints},
    };
    intern_together(names);
}

// The X resource's value, or nullptr when it is not set.
const char* x_resource(const char* name, const char* class_name)
{
    static XrmDatabase database = [] {
        XrmInitialize();
        const char* text = XResourceManagerString(display());
        return text ? XrmGetStringDatabase(text) : nullptr;
    }();
    if (!database)
        return nullptr;
    char* type = nullptr;
    XrmValue value;
    if (!XrmGetResource(database, name, class_name, &type, &value) || !value.addr)
        return nullptr;
    return value.addr;
}

}  // namespace

const LaterAtoms& later_atoms()
{
    static LaterAtoms a;
    static bool interned = false;
    if (!interned) {
        const AtomName names[] = {
            {"_NET_WM_ICON", &a.net_wm_icon},
            {"_NET_WM_WINDOW_TYPE_DIALOG", &a.net_wm_window_type_dialog},
            {"_NET_WM_STATE", &a.net_wm_state},
            {"_NET_WM_STATE_MODAL", &a.net_wm_state_modal},
            {"_NET_SUPPORTING_WM_CHECK", &a.net_supporting_wm_check},
            // The text of an error report, on its window, for tools that read screens aloud.
            {"_MESSAGE_BOX_TEXT", &a.message_box_text},
            {"_NET_ACTIVE_WINDOW", &a.net_active_window},
        };
        intern_together(names);
        interned = true;
    }
    return a;
}

Connection& connection()
{
    if (!current.display)
        throw std::runtime_error("The X display is not open.");
    return current;
}

bool window_manager_running()
{
    // An EWMH window manager names its check window on the root and on that window itself.
    Display* d = display();
    auto check_window = [&](::Window w) -> ::Window {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        ::Window result = 0;
        if (XGetWindowProperty(d, w, later_atoms().net_supporting_wm_check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &left, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            result = *reinterpret_cast<::Window*>(data);
        if (data)
            XFree(data);
        return result;
    };
    ::Window on_root = check_window(current.root);
    if (!on_root)
        return false;
    ::Window on_itself = 0;
    // A stale check window is gone: the BadWindow that brings is ignored, the answer is no.
    on_itself = check_window(on_root);
    return on_itself == on_root;
}

}  // namespace platform::x11

namespace platform {

using x11::current;

void open_display()
{
    if (current.display)
        return;
    // The program's only keys are the error report's Enter, Space and Escape, which the core
    // keyboard mapping gives as XKB would: setting XKB up would cost every start two round
    // trips to the server before the picture.
    XkbIgnoreExtension(True);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        const char* name = std::getenv("DISPLAY");
        throw std::runtime_error(std::string("Cannot open the X display ") +
                                 (name && *name ? name : "(DISPLAY is not set)") + ".");
    }
    current.display = d;
    x11::install_error_handlers();
    current.screen = DefaultScreen(d);
    current.root = RootWindow(d, current.screen);
    current.visual = DefaultVisual(d, current.screen);
    current.depth = DefaultDepth(d, current.screen);
    current.default_colormap = DefaultColormap(d, current.screen);
    x11::intern_atoms(current.atoms);
}

void close_display()
{
    if (!current.display)
        return;
    x11::close_fonts();
    // The process ends next, and the server frees what is left of ours when the connection goes
    // with it: closing it here would only wait for a round trip. What is queued (the windows'
    // destruction) is sent now, and the connection stays known until the end.
    XFlush(current.display);
}

int display_bits_per_pixel()
{
    Display* d = x11::display();
    int depth = x11::connection().depth;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
    int bits = depth;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;  // X screens have one plane
}

int screen_dpi()
{
    x11::display();
    static const int dpi = [] {
        const char* value = x11::x_resource("Xft.dpi", "Xft.Dpi");
        if (!value)
            return 96;
        char* end = nullptr;
        double parsed = std::strtod(value, &end);
        if (end == value || !(parsed >= 1 && parsed <= 10000))
            return 96;
        return static_cast<int>(std::lround(parsed));
    }();
    return dpi;
}

int digit_height(const char*, int)
{
    // The window's designed font is not installed here, and measuring a stand-in would make the
    // layout depend on whichever fonts happen to be there: the design's 13 pixels at 96 dpi,
    // scaled by the resolution, stand for it.
    return static_cast<int>(std::lround(13.0 * screen_dpi() / 96.0));
}

Color button_face_color() { return Color{240, 240, 240}; }

}  // namespace platform
