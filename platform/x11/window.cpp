// Top-level windows: the splash's window with its properties, showing, moving, mouse capture.

#include "text.h"
#include "x11.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform::x11 {

namespace {

std::string title;
std::vector<platform::Window*> all_windows;
platform::Window* captured = nullptr;
// Whether the capture asked the server for a grab of its own, rather than riding on the one a
// button press gives its window until the buttons are up again.
bool grabbed_explicitly = false;
// The window a press of ours has given the pointer to, until the last button is released.
platform::Window* held_by_press = nullptr;

// _MOTIF_WM_HINTS (flags, functions, decorations, input mode, status): the one widely
// understood way to ask for a window without decorations.
constexpr unsigned long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;

// The instance name of WM_CLASS: the name the program was started by, so that window-manager
// rules can tell a renamed copy, or a link of another name, apart from the program itself.
std::string program_name()
{
    if (*program_invocation_short_name)
        return program_invocation_short_name;
    // Started with no name at all (an empty argv[0]): the executable's own.
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        const char* slash = std::strrchr(path, '/');
        return slash ? slash + 1 : path;
    }
    return {};
}

// The window class names the application as a whole: the title's first word, capitalised
// as class names are ("VORTELIN 2.0" -> "Vortelin").
std::string class_name()
{
    std::string word = title.substr(0, title.find(' '));
    if (word.empty())
        word = program_name();
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        word[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return word;
}

// Paints the window's contents into a pixmap and makes it the window's background, so that
// the first thing the map shows is the picture. Only on TrueColor: a colormapped screen may
// switch the window to a colormap of its own while painting. An error raised by the painting
// is reported by the event loop, as it would have been from the first Expose.
void paint_first_frame(platform::Window* window)
{
    window->first_frame_tried = true;
    if (!is_true_color())
        return;
    xcb_connection_t* c = xcb();
    xcb_pixmap_t frame = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<std::uint8_t>(connection().depth), frame, window->id,
                      static_cast<std::uint16_t>(window->width), static_cast<std::uint16_t>(window->height));
    window->target = frame;
    try {
        window->events->paint(Rect{0, 0, window->width, window->height});
    } catch (...) {
        window->target = window->id;
        xcb_free_pixmap(c, frame);
        raise_in_event_loop(std::current_exception());
        return;
    }
    window->target = window->id;
    xcb_change_window_attributes(c, window->id, XCB_CW_BACK_PIXMAP, &frame);
    window->first_frame = frame;
}

// The icon is sent once the window is up: window managers take a changed icon at any time,
// and its 14 KB would otherwise travel before the picture.
void send_icon(platform::Window* window)
{
    if (window->icon_sent)
        return;
    window->icon_sent = true;
    std::vector<unsigned long> icon = icon_property(find_resource("MAINICON"));
    std::vector<std::uint32_t> items(icon.begin(), icon.end());
    if (!items.empty())
        set_property(window->id, later_atoms().net_wm_icon, XCB_ATOM_CARDINAL, 32, items.size(), items.data());
}

// WM_SIZE_HINTS' flags and the static gravity (ICCCM 4.1.2.3).
constexpr std::uint32_t us_position = 1, p_position = 4, p_size = 8, p_min_size = 16, p_max_size = 32,
                        p_win_gravity = 512, static_gravity = 10;
// WM_HINTS' flags: the input and the initial state given, the state normal.
constexpr std::uint32_t input_hint = 1, state_hint = 2, normal_state = 1;

}  // namespace

std::vector<platform::Window*>& windows() { return all_windows; }

void set_property(xcb_window_t id, xcb_atom_t name, xcb_atom_t type, int format, std::size_t count,
                  const void* data)
{
    xcb_change_property(xcb(), XCB_PROP_MODE_REPLACE, id, name, type, static_cast<std::uint8_t>(format),
                        static_cast<std::uint32_t>(count), data);
}

void set_fixed_size(xcb_window_t id, int width, int height, int x, int y)
{
    // flags, x, y, width, height, the minimum and maximum sizes, the increments, the aspects,
    // the base size and the gravity.
    std::uint32_t hints[18] = {};
    hints[0] = p_size | p_min_size | p_max_size | p_win_gravity | us_position | p_position;
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = hints[5] = hints[7] = static_cast<std::uint32_t>(width);
    hints[4] = hints[6] = hints[8] = static_cast<std::uint32_t>(height);
    // The position is the window's own area's, as on a screen without a window manager: with
    // the default NorthWest gravity a manager puts its frame there instead, and the window
    // sits a title bar's height lower than centred.
    hints[17] = static_gravity;
    set_property(id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, std::size(hints), hints);
}

void withdraw_window(xcb_window_t id)
{
    xcb_connection_t* c = xcb();
    xcb_unmap_window(c, id);
    // The synthetic UnmapNotify tells a window manager that the window is withdrawn, not only
    // unmapped (ICCCM 4.1.4).
    xcb_unmap_notify_event_t notice{};
    notice.response_type = XCB_UNMAP_NOTIFY;
    notice.event = connection().root;
    notice.window = id;
    char event[32] = {};  // every event is sent as 32 bytes
    std::memcpy(event, &notice, sizeof notice);
    xcb_send_event(c, 0, connection().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event);
}

Rect root_position(xcb_window_t id)
{
    xcb_generic_error_t* error = nullptr;
    auto* place = reply(xcb_translate_coordinates_reply(
                            xcb(), xcb_translate_coordinates(xcb(), id, connection().root, 0, 0), &error),
                        error);
    Rect rect;
    if (place)
        rect = Rect{place->dst_x, place->dst_y, 0, 0};
    std::free(place);
    return rect;
}

platform::Window* find_window(xcb_window_t id)
{
    for (platform::Window* w : all_windows)
        if (w->id == id)
            return w;
    return nullptr;
}

const std::string& application_title() { return title; }

void set_caption(xcb_window_t id, const char* caption)
{
    const Atoms& a = atoms();
    std::string utf8 = as_utf8(caption), latin1;
    // WM_NAME as STRING (Latin-1) where the caption fits; other captions are given as UTF-8,
    // which the tools that read WM_NAME take.
    auto set_names = [&](xcb_atom_t type, const std::string& text) {
        set_property(id, XCB_ATOM_WM_NAME, type, 8, text.size(), text.data());
        set_property(id, XCB_ATOM_WM_ICON_NAME, type, 8, text.size(), text.data());
    };
    if (to_icccm_string(utf8, latin1))
        set_names(XCB_ATOM_STRING, latin1);
    else
        set_names(a.utf8_string, utf8);
    set_property(id, a.net_wm_name, a.utf8_string, 8, utf8.size(), utf8.data());
    set_property(id, a.net_wm_icon_name, a.utf8_string, 8, utf8.size(), utf8.data());
}

void set_window_manager_functions(xcb_window_t id, unsigned long functions, bool decorated)
{
    const std::uint32_t motif[5] = {
        static_cast<std::uint32_t>(MWM_HINTS_FUNCTIONS | (decorated ? 0 : MWM_HINTS_DECORATIONS)),
        static_cast<std::uint32_t>(functions), 0, 0, 0};
    set_property(id, atoms().motif_wm_hints, atoms().motif_wm_hints, 32, 5, motif);
}

void set_top_level_properties(xcb_window_t id, const char* caption)
{
    const Atoms& a = atoms();
    set_caption(id, caption);

    // WM_CLASS: the instance's name and the class's, each ended by a NUL.
    std::string class_hint = program_name();
    class_hint += '\0';
    class_hint += class_name();
    class_hint += '\0';
    set_property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, class_hint.size(), class_hint.data());

    // flags, input, initial state, icon pixmap, icon window, icon position, icon mask, group.
    const std::uint32_t wm_hints[9] = {input_hint | state_hint, 1, normal_state, 0, 0, 0, 0, 0, 0};
    set_property(id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, std::size(wm_hints), wm_hints);

    // Set as a property: XSetWMProtocols' way would ask for its atom again, a round trip.
    set_property(id, a.wm_protocols, XCB_ATOM_ATOM, 32, 1, &a.wm_delete_window);

    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        set_property(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::strlen(host), host);
        const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
        set_property(id, a.net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

void create_application_window(const char* title_text) { x11::title = title_text; }

void destroy_application_window() {}

Window* create_window(const WindowSpec& request, WindowEvents* events)
{
    xcb_connection_t* c = xcb();
    const Connection& conn = connection();
    const Atoms& a = atoms();
    auto* window = new Window;
    window->events = events;
    window->width = std::max(1, request.client_width);
    window->height = std::max(1, request.client_height);
    window->cells.colormap = conn.default_colormap;

    // In the order of their masks' bits: background, border, event mask, colormap.
    const std::uint32_t attributes[] = {
        pixel_for(window->cells, button_face_color()), 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        conn.default_colormap};
    window->id = xcb_generate_id(c);
    // Made where it belongs: weston's manager, for one, places a window where it was created
    // and takes no later move before its map.
    xcb_create_window(c, static_cast<std::uint8_t>(conn.depth), window->id, conn.root,
                      static_cast<std::int16_t>(request.left), static_cast<std::int16_t>(request.top),
                      static_cast<std::uint16_t>(window->width), static_cast<std::uint16_t>(window->height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, conn.visual->visual_id,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, attributes);
    window->gc = xcb_generate_id(c);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c, window->gc, window->id, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);

    set_top_level_properties(window->id, request.caption);
    set_fixed_size(window->id, window->width, window->height, request.left, request.top);

    set_window_manager_functions(window->id, MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE, false);
    set_property(window->id, a.net_wm_window_type, XCB_ATOM_ATOM, 32, 1, &a.net_wm_window_type_normal);

    window->target = window->id;
    windows().push_back(window);
    return window;
}

void destroy_window(Window* window)
{
    if (!window)
        return;
    xcb_connection_t* c = xcb();
    if (x11::held_by_press == window)
        x11::held_by_press = nullptr;  // the window's end ends the press's hold
    if (x11::captured == window) {
        x11::captured = nullptr;
        x11::grabbed_explicitly = false;
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    }
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    xcb_free_gc(c, window->gc);
    if (!window->destroyed)
        xcb_destroy_window(c, window->id);
    if (window->first_frame)
        xcb_free_pixmap(c, window->first_frame);
    release_cells(window->cells);
    xcb_flush(c);
    delete window;
}

// Nothing on this system starts the program maximised or minimised (see startup_show_command),
// so every window is shown as it is.
void show_window(Window* window, ShowMode /*mode: always normal here*/)
{
    xcb_connection_t* c = xcb();
    window->focus_when_mapped = true;
    if (!window->first_frame_tried)
        paint_first_frame(window);
    xcb_map_window(c, window->id);
    xcb_flush(c);
    send_icon(window);
    xcb_flush(c);
}

void hide_window(Window* window)
{
    window->focus_when_mapped = false;
    withdraw_window(window->id);
    xcb_flush(xcb());
}

Rect client_rect(Window* window) { return Rect{0, 0, window->width, window->height}; }

void set_capture(Window* window)
{
    if (x11::captured && x11::captured != window)
        release_capture();
    x11::captured = window;
    // A press already holds the pointer for its window until the release, with coordinates
    // relative to the window even outside it, which is what a release outside needs: asking
    // for a grab then would only cost a round trip to the server.
    if (x11::held_by_press == window || x11::grabbed_explicitly)
        return;
    // Failing (the window not viewable) is harmless: nothing could then be released over it.
    // Its answer is not waited for.
    x11::grabbed_explicitly = true;
    xcb_discard_reply(xcb(), xcb_grab_pointer(xcb(), 0, window->id,
                                              XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                              XCB_CURRENT_TIME)
                                 .sequence);
    xcb_flush(xcb());
}

void release_capture()
{
    Window* window = x11::captured;
    if (!window)
        return;
    x11::captured = nullptr;
    // A press's hold ends by itself with its last release; before that, or for a grab of our
    // own, the server is told.
    if (x11::grabbed_explicitly || x11::held_by_press) {
        x11::grabbed_explicitly = false;
        x11::held_by_press = nullptr;
        xcb_ungrab_pointer(xcb(), XCB_CURRENT_TIME);
        xcb_flush(xcb());
    }
    // As on Windows, the window that loses the capture hears of it, whoever released it.
    window->events->capture_lost();
}

Window* capture_window() { return x11::captured; }

}  // namespace platform

namespace platform::x11 {

void forget_first_frame(platform::Window* window)
{
    if (!window->first_frame)
        return;
    const std::uint32_t background = pixel_for(window->cells, button_face_color());
    xcb_change_window_attributes(xcb(), window->id, XCB_CW_BACK_PIXEL, &background);
    xcb_free_pixmap(xcb(), window->first_frame);
    window->first_frame = 0;
}

// The grab ends by itself when its window is no longer viewable.
void capture_ended_by_unmap(platform::Window* window)
{
    if (held_by_press == window)
        held_by_press = nullptr;
    if (captured != window)
        return;
    captured = nullptr;
    grabbed_explicitly = false;
    window->events->capture_lost();
}

void button_pressed(platform::Window* window) { held_by_press = window; }

// The event's state is from before the release: the hold ends when no other button stays down.
void button_released(platform::Window* window, const xcb_button_release_event_t& e)
{
    constexpr unsigned int all_buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                         XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    const unsigned int this_button = e.detail >= 1 && e.detail <= 5 ? XCB_BUTTON_MASK_1 << (e.detail - 1) : 0;
    if (held_by_press == window && !(e.state & all_buttons & ~this_button))
        held_by_press = nullptr;
}

}  // namespace platform::x11
