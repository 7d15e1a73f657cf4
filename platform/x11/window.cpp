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

// _MOTIF_WM_HINTS: the one widely understood way to ask for a window without decorations.
struct MotifWmHints {
    unsigned long flags, functions, decorations;
    long input_mode;
    unsigned long status;
};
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
    Display* d = display();
    Pixmap frame = XCreatePixmap(d, window->id, window->width, window->height, connection().depth);
    window->target = frame;
    try {
        window->events->paint(Rect{0, 0, window->width, window->height});
    } catch (...) {
        window->target = window->id;
        XFreePixmap(d, frame);
        raise_in_event_loop(std::current_exception());
        return;
    }
    window->target = window->id;
    XSetWindowBackgroundPixmap(d, window->id, frame);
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
    if (!icon.empty())
        XChangeProperty(display(), window->id, later_atoms().net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

}  // namespace

std::vector<platform::Window*>& windows() { return all_windows; }

void set_fixed_size(::Window id, int width, int height, int x, int y, bool placed)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PSize | PMinSize | PMaxSize | PWinGravity;
    if (placed)
        hints->flags |= USPosition | PPosition;
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
    // The position is the window's own area's, as on a screen without a window manager: with
    // the default NorthWest gravity a manager puts its frame there instead, and the window
    // sits a title bar's height lower than centred.
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(display(), id, hints);
    XFree(hints);
}

platform::Window* find_window(::Window id)
{
    for (platform::Window* w : all_windows)
        if (w->id == id)
            return w;
    return nullptr;
}

const std::string& application_title() { return title; }

void set_caption(::Window id, const char* caption)
{
    Display* d = display();
    const Atoms& a = atoms();
    std::string utf8 = as_utf8(caption), latin1;
    auto set_names = [&](XTextProperty text) {
        XSetWMName(d, id, &text);
        XSetWMIconName(d, id, &text);
    };
    // WM_NAME as STRING (Latin-1) where the caption fits, which is what Xlib's conversion makes
    // of it too, without its locale database: a dozen files on the way to the first picture,
    // and none to be had with no descriptor to spare. Only other captions go through that
    // conversion to COMPOUND_TEXT; should it fail, they are given as UTF-8, which tools read.
    XTextProperty compound{};
    char* list[] = {utf8.data()};
    if (to_icccm_string(utf8, latin1)) {
        set_names({reinterpret_cast<unsigned char*>(latin1.data()), XA_STRING, 8, latin1.size()});
    } else if (Xutf8TextListToTextProperty(d, list, 1, XCompoundTextStyle, &compound) >= Success) {
        set_names(compound);
        XFree(compound.value);
    } else {
        set_names({reinterpret_cast<unsigned char*>(utf8.data()), a.utf8_string, 8, utf8.size()});
    }
    auto length = static_cast<int>(utf8.size());
    auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    XChangeProperty(d, id, a.net_wm_name, a.utf8_string, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, id, a.net_wm_icon_name, a.utf8_string, 8, PropModeReplace, bytes, length);
}

void set_window_manager_functions(::Window id, unsigned long functions, bool decorated)
{
    MotifWmHints motif{MWM_HINTS_FUNCTIONS | (decorated ? 0 : MWM_HINTS_DECORATIONS), functions, 0, 0, 0};
    XChangeProperty(display(), id, atoms().motif_wm_hints, atoms().motif_wm_hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&motif), 5);
}

void set_top_level_properties(::Window id, const char* caption, int width, int height)
{
    Display* d = display();
    const Atoms& a = atoms();
    set_caption(id, caption);

    std::string instance = program_name(), klass = class_name();
    XClassHint class_hint{instance.data(), klass.data()};
    XSetClassHint(d, id, &class_hint);

    XWMHints* wm_hints = XAllocWMHints();
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = True;
    wm_hints->initial_state = NormalState;
    XSetWMHints(d, id, wm_hints);
    XFree(wm_hints);

    Atom protocols[] = {a.wm_delete_window};
    XSetWMProtocols(d, id, protocols, 1);

    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* hosts[] = {host};
        XTextProperty machine{};
        if (XStringListToTextProperty(hosts, 1, &machine)) {
            XSetWMClientMachine(d, id, &machine);
            XFree(machine.value);
        }
        long pid = getpid();
        XChangeProperty(d, id, a.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
    }
    set_fixed_size(id, width, height, 0, 0, false);
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

void create_application_window(const char* title_text) { x11::title = title_text; }

void destroy_application_window() {}

Window* create_window(const WindowSpec& request, WindowEvents* events)
{
    Display* d = display();
    const Connection& c = connection();
    const Atoms& a = atoms();
    auto* window = new Window;
    window->events = events;
    window->width = std::max(1, request.client_width);
    window->height = std::max(1, request.client_height);
    window->cells.colormap = c.default_colormap;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel_for(window->cells, button_face_color());
    attributes.border_pixel = 0;
    attributes.colormap = c.default_colormap;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    // Made where it belongs: weston's manager, for one, places a window where it was created
    // and takes no later move before its map.
    window->id = XCreateWindow(d, c.root, request.left, request.top, window->width, window->height, 0,
                               c.depth, InputOutput,
                               c.visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                               &attributes);
    XGCValues gc_values{};
    gc_values.graphics_exposures = False;
    window->gc = XCreateGC(d, window->id, GCGraphicsExposures, &gc_values);

    set_top_level_properties(window->id, request.caption, window->width, window->height);
    set_fixed_size(window->id, window->width, window->height, request.left, request.top, true);

    set_window_manager_functions(window->id, MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE, false);
    Atom type = a.net_wm_window_type_normal;
    XChangeProperty(d, window->id, a.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);

    window->target = window->id;
    windows().push_back(window);
    return window;
}

void destroy_window(Window* window)
{
    if (!window)
        return;
    Display* d = display();
    if (x11::held_by_press == window)
        x11::held_by_press = nullptr;  // the window's end ends the press's hold
    if (x11::captured == window) {
        x11::captured = nullptr;
        x11::grabbed_explicitly = false;
        XUngrabPointer(d, CurrentTime);
    }
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    XFreeGC(d, window->gc);
    if (!window->destroyed)
        XDestroyWindow(d, window->id);
    if (window->first_frame)
        XFreePixmap(d, window->first_frame);
    release_cells(window->cells);
    XFlush(d);
    delete window;
}

// Nothing on this system starts the program maximised or minimised (see startup_show_command),
// so every window is shown as it is.
void show_window(Window* window, ShowMode /*mode: always normal here*/)
{
    Display* d = display();
    window->focus_when_mapped = true;
    if (!window->first_frame_tried)
        paint_first_frame(window);
    XMapWindow(d, window->id);
    XFlush(d);
    send_icon(window);
    XFlush(d);
}

void hide_window(Window* window)
{
    Display* d = display();
    window->focus_when_mapped = false;
    XWithdrawWindow(d, window->id, connection().screen);
    XFlush(d);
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
    x11::grabbed_explicitly = true;
    XGrabPointer(display(), window->id, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display());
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
        XUngrabPointer(display(), CurrentTime);
        XFlush(display());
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
    Display* d = display();
    XSetWindowBackground(d, window->id, pixel_for(window->cells, button_face_color()));
    XFreePixmap(d, window->first_frame);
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
void button_released(platform::Window* window, const XButtonEvent& e)
{
    constexpr unsigned int all_buttons =
        Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    const unsigned int this_button =
        e.button >= Button1 && e.button <= Button5 ? Button1Mask << (e.button - Button1) : 0;
    if (held_by_press == window && !(e.state & all_buttons & ~this_button))
        held_by_press = nullptr;
}

}  // namespace platform::x11
