#pragma once
// What the X11 backend's files share: the display connection, the atoms, our windows, colours.
// Private to platform/x11.

#include "platform.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::x11 {

// The atoms a window needs before it is mapped, asked for when the display opens.
struct Atoms {
    xcb_atom_t wm_protocols, wm_delete_window;
    xcb_atom_t utf8_string, net_wm_name, net_wm_icon_name, net_wm_pid;
    xcb_atom_t net_wm_window_type, net_wm_window_type_normal, motif_wm_hints;
};

// The atoms nothing on the way to the first picture needs: the icon, sent once the window is
// up, the error report's (bringing it back to the front among them), the window manager's
// check and the colormap windows of an 8-bit screen.
struct LaterAtoms {
    xcb_atom_t net_wm_icon, net_wm_window_type_dialog, net_wm_state, net_wm_state_modal;
    xcb_atom_t net_supporting_wm_check, message_box_text, net_active_window, wm_colormap_windows;
};

// How the screen's pixels are laid out in an image for the server.
struct PixelFormat {
    int bits_per_pixel = 32;
    int scanline_pad = 32;
    bool lsb_first = true;  // the server's image byte order
};

struct Connection {
    xcb_connection_t* xcb = nullptr;
    const xcb_setup_t* setup = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = 0;
    const xcb_visualtype_t* visual = nullptr;
    int depth = 0;
    xcb_colormap_t default_colormap = 0;
    PixelFormat format;
};

// The open connection, from open_display() to the end of the process.
Connection& connection();
inline xcb_connection_t* xcb() { return connection().xcb; }
// The first call waits for the answers to the requests sent when the display opened.
const Atoms& atoms();
// Asked for together on the first call: a round trip after the picture instead of before it.
const LaterAtoms& later_atoms();

// The root window's RESOURCE_MANAGER property (the X resources), as the server gave it when the
// display opened.
const std::string& resource_manager();
// The value of the resource of that name and class in the resources' text, or nullptr.
// Only the two-part names the program reads ("Xft.dpi") are looked up.
const char* x_resource(const std::string& resources, const char* name, const char* class_name);

// The program's own handling of X errors: errors that only say a window is gone (BadWindow,
// BadDrawable, a focus that cannot be given) are ignored, wherever they come from; any other
// ends the program, and so does a lost connection.
void handle_error(const xcb_generic_error_t& error);
[[noreturn]] void connection_lost();
// Ends the program if the connection has failed.
void check_connection();
// The reply to a request, or nullptr when the server answered with an error that handle_error()
// lets pass. Freed with std::free.
template <typename Reply>
Reply* reply(Reply* answer, xcb_generic_error_t* error)
{
    if (error) {
        handle_error(*error);
        std::free(error);
    } else if (!answer) {
        check_connection();
    }
    return answer;
}
// The next event, waiting for it; errors are handled on the way.
xcb_generic_event_t* next_event();
// The window an event is about, for the events our windows take; XCB_NONE for others.
xcb_window_t event_window(const xcb_generic_event_t& event);

// The first keysym of a key in the server's keyboard mapping (what XLookupKeysym gives for
// index 0), read from the server at the first call and again after a MappingNotify.
xcb_keysym_t keysym_of(xcb_keycode_t key);
void keyboard_mapping_changed();

// True when a window manager that follows the EWMH is looking after our windows.
bool window_manager_running();
// That manager's name for itself (_NET_WM_NAME of its check window, empty if it gives none);
// nothing without one.
std::optional<std::string> window_manager();

// A colour cell as the server reports it.
struct CellColor {
    std::uint32_t pixel = 0;
    std::uint16_t red = 0, green = 0, blue = 0;
};

// Colour cells of one colormap as one of our top-level windows uses it. Colours are allocated
// on first use and kept; on a TrueColor visual they are computed instead.
struct ColorCells {
    xcb_colormap_t colormap = 0;
    bool own = false;
    std::unordered_map<std::uint32_t, std::uint32_t> allocated;  // exact, ours to free
    std::unordered_map<std::uint32_t, std::uint32_t> matched;    // nearest cells of a full map
    std::vector<CellColor> snapshot;  // the colormap's contents, for the nearest match when it is full
    // DirectColor: each channel's part of the pixel, by the channel's value (-1: not known yet).
    std::vector<long> fields[3];
    int held[3] = {-1, -1, -1};  // a value each channel has an allocated cell for
};

bool is_true_color();
// The parts of a TrueColor pixel for each 8-bit channel value: red[r] | green[g] | blue[b] is
// what pixel_for() gives there.
struct ChannelTables {
    std::uint32_t red[256], green[256], blue[256];
};
const ChannelTables& true_color_channels();
// The pixel for the colour, allocating a cell when needed; the nearest cell when none is free.
std::uint32_t pixel_for(ColorCells& cells, Color color);
// Allocates every palette colour exactly; returns false (nothing left allocated for them)
// when the colormap has too few free cells.
bool allocate_palette(ColorCells& cells, const std::vector<Color>& palette, std::vector<std::uint32_t>& pixels);
// Gives back the cells allocated in a shared colormap, or frees a colormap of our own.
void release_cells(ColorCells& cells);
// Installs the colormap ourselves when no window manager does it for us.
void install_colormap_if_unmanaged(const ColorCells& cells);

}  // namespace platform::x11

namespace platform {

struct Window {
    xcb_window_t id = 0;
    WindowEvents* events = nullptr;
    int width = 0, height = 0;
    x11::ColorCells cells;
    xcb_gcontext_t gc = 0;
    // Where painting goes: the window, or its first frame while that is painted before the map.
    xcb_drawable_t target = 0;
    // The window's contents painted before its first map, set as its background so that the
    // server shows the picture at once instead of the background colour. Dropped when the
    // size changes, since a background pixmap repeats.
    xcb_pixmap_t first_frame = 0;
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
platform::Window* find_window(xcb_window_t id);

// The title given to create_application_window(), for the captions of error reports.
const std::string& application_title();

// The properties every top-level window of ours carries: names, class, protocols, process.
void set_top_level_properties(xcb_window_t id, const char* caption);
// WM_NORMAL_HINTS: a fixed size and the position the program chose for the window's own area,
// which a window manager keeps however it frames the window.
void set_fixed_size(xcb_window_t id, int width, int height, int x, int y);
// A property of 8-bit or 32-bit items, replacing what was there.
void set_property(xcb_window_t id, xcb_atom_t name, xcb_atom_t type, int format, std::size_t count,
                  const void* data);
// Takes a top-level window off the screen as the ICCCM asks (XWithdrawWindow's way).
void withdraw_window(xcb_window_t id);
// Where the window's own area is, in root coordinates.
Rect root_position(xcb_window_t id);
// What the window manager may do with the window (_MOTIF_WM_HINTS), and whether it frames it.
constexpr unsigned long MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_CLOSE = 32;
void set_window_manager_functions(xcb_window_t id, unsigned long functions, bool decorated);
// WM_NAME and _NET_WM_NAME.
void set_caption(xcb_window_t id, const char* caption);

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
void button_released(platform::Window* window, const xcb_button_release_event_t& event);

// Runs one event of the program's other windows while a modal dialog is up: their input is
// dropped, their painting and bookkeeping go on. An error raised by a handler is kept and
// raised by the next handle_message().
void dispatch_during_modal_dialog(const xcb_generic_event_t& event);

// Draws RGB pixels, rows top down, onto a drawable of the default visual.
void put_rgb(xcb_drawable_t target, xcb_gcontext_t gc, ColorCells& cells, const std::uint8_t* rgb, int width,
             int height, int x, int y);

}  // namespace platform::x11
