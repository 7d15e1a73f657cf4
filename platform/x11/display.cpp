// The display connection and what the program asks about the screen. Every request whose answer
// the splash needs before its map is sent when the display opens, before any answer is awaited:
// the atoms, the X resources and the monitor extensions' queries travel in one flight, and the
// first wait brings all of their answers.

#include "monitor.h"
#include "text.h"
#include "x11.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace platform::x11 {

namespace {

Connection current;

struct AtomName {
    const char* name;
    xcb_atom_t* atom;
};

// Sends one request per name; the answers are read by answer_atoms().
template <std::size_t count>
void ask_for_atoms(const AtomName (&names)[count], xcb_intern_atom_cookie_t (&cookies)[count])
{
    for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(current.xcb, 0, static_cast<std::uint16_t>(std::strlen(names[i].name)),
                                     names[i].name);
}

template <std::size_t count>
void answer_atoms(const AtomName (&names)[count], xcb_intern_atom_cookie_t (&cookies)[count])
{
    for (std::size_t i = 0; i < count; ++i) {
        xcb_generic_error_t* error = nullptr;
        auto* answer = reply(xcb_intern_atom_reply(current.xcb, cookies[i], &error), error);
        *names[i].atom = answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(answer);
    }
}

// What the display's opening asked for, until its answers are read.
struct FirstFlight {
    Atoms atoms{};
    std::string resources;
    AtomName names[9] = {
        {"WM_PROTOCOLS", &atoms.wm_protocols},
        {"WM_DELETE_WINDOW", &atoms.wm_delete_window},
        {"UTF8_STRING", &atoms.utf8_string},
        {"_NET_WM_NAME", &atoms.net_wm_name},
        {"_NET_WM_ICON_NAME", &atoms.net_wm_icon_name},
        {"_NET_WM_PID", &atoms.net_wm_pid},
        {"_NET_WM_WINDOW_TYPE", &atoms.net_wm_window_type},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &atoms.net_wm_window_type_normal},
        {"_MOTIF_WM_HINTS", &atoms.motif_wm_hints},
    };
    xcb_intern_atom_cookie_t atom_cookies[9]{};
    xcb_get_property_cookie_t resources_cookie{};
    bool answered = false;

    void send()
    {
        ask_for_atoms(names, atom_cookies);
        ask_for_monitor_extensions();
        // Last, so that its answer, which the first wait is for, comes after all the others.
        resources_cookie = xcb_get_property(current.xcb, 0, current.root, XCB_ATOM_RESOURCE_MANAGER,
                                            XCB_ATOM_STRING, 0, 1 << 24);
    }

    void answer()
    {
        if (answered)
            return;
        answered = true;
        xcb_generic_error_t* error = nullptr;
        auto* property = reply(xcb_get_property_reply(current.xcb, resources_cookie, &error), error);
        if (property && property->format == 8)
            resources.assign(static_cast<const char*>(xcb_get_property_value(property)),
                             static_cast<std::size_t>(xcb_get_property_value_length(property)));
        std::free(property);
        answer_atoms(names, atom_cookies);
    }
};

FirstFlight first;

const xcb_visualtype_t* find_visual(const xcb_screen_t* screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
    return nullptr;
}

PixelFormat pixel_format(const xcb_setup_t* setup, int depth)
{
    PixelFormat format;
    format.lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    format.bits_per_pixel = depth;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth) {
            format.bits_per_pixel = formats.data->bits_per_pixel;
            format.scanline_pad = formats.data->scanline_pad;
        }
    return format;
}

// One component of a resource name against a name's and a class's: "?" stands for any.
bool component_matches(std::string_view pattern, std::string_view name, std::string_view class_name)
{
    return pattern == "?" || pattern == name || pattern == class_name;
}

// Whether a resource line's name ("Xft.dpi", "*dpi", "Xft*Dpi") is the name or class asked for.
// Bindings: "." joins two components, "*" any number of them.
bool resource_matches(std::string_view pattern, const std::vector<std::string_view>& names,
                      const std::vector<std::string_view>& classes, std::size_t at)
{
    bool loose = false;
    while (!pattern.empty() && (pattern[0] == '.' || pattern[0] == '*')) {
        loose = loose || pattern[0] == '*';
        pattern.remove_prefix(1);
    }
    if (pattern.empty())
        return at == names.size();
    std::size_t end = pattern.find_first_of(".*");
    std::string_view component = pattern.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : pattern.substr(end);
    for (std::size_t i = at; i < names.size(); ++i) {
        if (component_matches(component, names[i], classes[i]) && resource_matches(rest, names, classes, i + 1))
            return true;
        if (!loose)
            break;
    }
    return false;
}

std::vector<std::string_view> components(std::string_view name)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

const char* x_resource(const std::string& resources, const char* name, const char* class_name)
{
    static std::string value;
    const std::vector<std::string_view> names = components(name), classes = components(class_name);
    bool found = false, found_exact = false;
    std::string_view text = resources;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = trimmed(line);
        std::size_t colon = line.find(':');
        if (line.empty() || line[0] == '!' || line[0] == '#' || colon == std::string_view::npos)
            continue;
        std::string_view pattern = trimmed(line.substr(0, colon));
        if (!resource_matches(pattern, names, classes, 0))
            continue;
        // A fully named entry wins over one that matches through wildcards or the class.
        const bool exact = pattern == name;
        if (found_exact && !exact)
            continue;
        value = trimmed(line.substr(colon + 1));
        found = true;
        found_exact = found_exact || exact;
    }
    return found ? value.c_str() : nullptr;
}

const Atoms& atoms()
{
    connection();
    first.answer();
    return first.atoms;
}

const std::string& resource_manager()
{
    connection();
    first.answer();
    return first.resources;
}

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
            {"WM_COLORMAP_WINDOWS", &a.wm_colormap_windows},
        };
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        ask_for_atoms(names, cookies);
        answer_atoms(names, cookies);
        interned = true;
    }
    return a;
}

Connection& connection()
{
    if (!current.xcb)
        throw std::runtime_error("The X display is not open.");
    return current;
}

namespace {

// The EWMH manager's check window, named on the root and on itself; 0 without one.
xcb_window_t manager_check_window()
{
    xcb_connection_t* c = xcb();
    auto check_window = [&](xcb_window_t w) -> xcb_window_t {
        xcb_generic_error_t* error = nullptr;
        auto* property = reply(xcb_get_property_reply(c,
                                                      xcb_get_property(c, 0, w, later_atoms().net_supporting_wm_check,
                                                                       XCB_ATOM_WINDOW, 0, 1),
                                                      &error),
                               error);
        xcb_window_t result = 0;
        if (property && property->type == XCB_ATOM_WINDOW && property->format == 32 &&
            xcb_get_property_value_length(property) == 4)
            std::memcpy(&result, xcb_get_property_value(property), 4);
        std::free(property);
        return result;
    };
    xcb_window_t on_root = check_window(current.root);
    if (!on_root)
        return 0;
    // A stale check window is gone: the BadWindow that brings is ignored, the answer is none.
    return check_window(on_root) == on_root ? on_root : 0;
}

}  // namespace

bool window_manager_running()
{
    return manager_check_window() != 0;
}

std::optional<std::string> window_manager()
{
    const xcb_window_t check = manager_check_window();
    if (!check)
        return std::nullopt;
    xcb_connection_t* c = xcb();
    xcb_generic_error_t* error = nullptr;
    auto* property = reply(xcb_get_property_reply(c,
                                                  xcb_get_property(c, 0, check, atoms().net_wm_name,
                                                                   atoms().utf8_string, 0, 64),
                                                  &error),
                           error);
    std::string name;
    if (property && property->format == 8)
        name.assign(static_cast<const char*>(xcb_get_property_value(property)),
                    static_cast<std::size_t>(xcb_get_property_value_length(property)));
    std::free(property);
    return name;
}

}  // namespace platform::x11

namespace platform {

using x11::current;

void open_display()
{
    if (current.xcb)
        return;
    // libxcb waits only for the connection's set-up here; Xlib's opening would wait three
    // times more (BIG-REQUESTS and the X resources, one question at a time).
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        const char* name = std::getenv("DISPLAY");
        throw std::runtime_error(std::string("Cannot open the X display ") +
                                 (name && *name ? name : "(DISPLAY is not set)") + ".");
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto roots = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        xcb_disconnect(c);
        throw std::runtime_error("The X display has no screen " + std::to_string(screen_number) + ".");
    }
    current.xcb = c;
    current.setup = setup;
    current.screen = roots.data;
    current.root = roots.data->root;
    current.visual = x11::find_visual(roots.data);
    current.depth = roots.data->root_depth;
    current.default_colormap = roots.data->default_colormap;
    current.format = x11::pixel_format(setup, current.depth);
    x11::first.send();
}

void close_display()
{
    if (!current.xcb)
        return;
    x11::close_fonts();
    // The process ends next, and the server frees what is left of ours when the connection goes
    // with it: closing it here would only wait for a round trip. What is queued (the windows'
    // destruction) is sent now, and the connection stays known until the end.
    xcb_flush(current.xcb);
}

int display_bits_per_pixel()
{
    return x11::connection().format.bits_per_pixel;  // X screens have one plane
}

int screen_dpi()
{
    static const int dpi = [] {
        const char* value = x11::x_resource(x11::resource_manager(), "Xft.dpi", "Xft.Dpi");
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
