#pragma once
// What the X11 backend's files share: the display connection, the atoms, our windows, colours.
// Private to platform/x11.

#include "platform.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::x11 {

// The atoms a window needs before it is mapped, interned together when the display opens.
struct Atoms {
    Atom wm_protocols, wm_delete_window;
    Atom utf8_string, net_wm_name, net_wm_icon_name, net_wm_pid;
    Atom net_wm_window_type, net_wm_window_type_normal, motif_wm_hints;
};

// The atoms nothing on the way to the first picture needs: the icon, sent once the window is
// up, the error report's (bringing it back to the front among them), and the window manager's
// check.
struct LaterAtoms {
    Atom net_wm_icon, net_wm_window_type_dialog, net_wm_state, net_wm_state_modal;
    Atom net_supporting_wm_check, message_box_text, net_active_window;
};

struct Connection {
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap default_colormap = 0;
    Atoms atoms{};
};

// The open connection, from open_display() to the end of the process.
Connection& connection();
inline Display* display() { return connection().display; }
inline const Atoms& atoms() { return connection().atoms; }
// Interned together on the first call: a round trip after the picture instead of before it.
const LaterAtoms& later_atoms();

// Replaces Xlib's handlers, which end the process with status 1, by the program's own. Errors
// that only say a window is gone (BadWindow, BadDrawable, a focus that cannot be given) are
// ignored, wherever they come from; any other ends the program.
void install_error_handlers();

// True when a window manager that follows the EWMH is looking after our windows.
bool window_manager_running();

// Colour cells of one colormap as one of our top-level windows uses it. Colours are allocated
// on first use and kept; on a TrueColor visual they are computed instead.
struct ColorCells {
    Colormap colormap = 0;
    bool own = false;
    std::unordered_map<std::uint32_t, unsigned long> allocated;  // exact, ours to free
    std::unordered_map<std::uint32_t, unsigned long> matched;    // nearest cells of a full map
    std::vector<XColor> snapshot;  // the colormap's contents, for the nearest match when it is full
    // DirectColor: each channel's part of the pixel, by the channel's value (-1: not known yet).
    std::vector<long> fields[3];
    int held[3] = {-1, -1, -1};  // a value each channel has an allocated cell for
};

bool is_true_color();
// The parts of a TrueColor pixel for each 8-bit channel value: red[r] | green[g] | blue[b] is
// what pixel_for() gives there.
struct ChannelTables {
    unsigned long red[256], green[256], blue[256];
};
const ChannelTables& true_color_channels();
// The pixel for the colour, allocating a cell when needed; the nearest cell when none is free.
unsigned long pixel_for(ColorCells& cells, Color color);
// Allocates every palette colour exactly; returns false (nothing left allocated for them)
// when the colormap has too few free cells.
bool allocate_palette(ColorCells& cells, const std::vector<Color>& palette,
                      std::vector<unsigned long>& pixels);
// Gives back the cells allocated in a shared colormap, or frees a colormap of our own.
void release_cells(ColorCells& cells);
// Installs the colormap ourselves when no window manager does it for us.
void install_colormap_if_unmanaged(const ColorCells& cells);

}  // namespace platform::x11

namespace platform {

struct Window {
    ::Window id = 0;
    WindowEvents* events = nullptr;
    int width = 0, height = 0;
    x11::ColorCells cells;
    GC gc = nullptr;
    // Where painting goes: the window, or its first frame while that is painted before the map.
    Drawable target = 0;
    // The window's contents painted before its first map, set as its background so that the
    // server shows the picture at once instead of the background colour. Dropped when the
    // size changes, since a background pixmap repeats.
    Pixmap first_frame = 0;
    bool first_frame_tried = false;
    bool icon_sent = false;
    bool mapped = false;
    bool destroyed = false;  // by another client
    bool focus_when_mapped = false;
    bool expose_pending = false;
    Rect exposed;  // union of the exposed rectangles of one Expose sequence
};

}  // namespace platform

namespace platform::x11 {

// Every top-level window of ours that is alive, in creation order.
std::vector<platform::Window*>& windows();
platform::Window* find_window(::Window id);

// The title given to create_application_window(), for the captions of error reports.
const std::string& application_title();

// The properties every top-level window of ours carries: names, class, protocols, process,
// a fixed size.
void set_top_level_properties(::Window id, const char* caption, int width, int height);
// WM_NORMAL_HINTS: a fixed size and, when placed, the position the program chose for the
// window's own area, which a window manager keeps however it frames the window.
void set_fixed_size(::Window id, int width, int height, int x, int y, bool placed);
// What the window manager may do with the window (_MOTIF_WM_HINTS), and whether it frames it.
constexpr unsigned long MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_CLOSE = 32;
void set_window_manager_functions(::Window id, unsigned long functions, bool decorated);
// WM_NAME and _NET_WM_NAME.
void set_caption(::Window id, const char* caption);

// _NET_WM_ICON data from an .ico file: width, height and ARGB rows for each image.
std::vector<unsigned long> icon_property(std::string_view ico);

// Goes back to the plain background colour once the first frame no longer fits the window.
void forget_first_frame(platform::Window* window);

// Keeps an error raised outside the event loop for the next handle_message(), which raises it.
void raise_in_event_loop(std::exception_ptr error);

// Tells the window its capture is gone because it was unmapped.
void capture_ended_by_unmap(platform::Window* window);

// A press of ours holds the pointer for its window until the last button is up (the server's
// own grab): told before the press and the release are handled.
void button_pressed(platform::Window* window);
void button_released(platform::Window* window, const XButtonEvent& event);

// Runs one event of the program's other windows while a modal dialog is up: their input is
// dropped, their painting and bookkeeping go on. An error raised by a handler is kept and
// raised by the next handle_message().
void dispatch_during_modal_dialog(XEvent& event);

// Draws RGB pixels, rows top down, onto a drawable of the default visual.
void put_rgb(Drawable target, GC gc, ColorCells& cells, const std::uint8_t* rgb, int width, int height,
             int x, int y);

}  // namespace platform::x11
