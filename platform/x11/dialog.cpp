// The error report: a modal dialog of our own, transient for the program's window, with the
// caption, the stop icon, the message and an OK button. Enter, Space, Escape and the button
// dismiss it; meanwhile the program's other windows paint but take no input.

#include "canvas.h"
#include "text.h"
#include "x11.h"

#include <xcb/xproto.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

bool inside(const Rect& r, int x, int y)
{
    return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

const Color message_area{255, 255, 255};
const Color text_color{0, 0, 0};
const Color button_border{0, 120, 215};
const Color button_face_pressed{204, 228, 247};
const Color button_face{225, 225, 225};

class ErrorDialog {
public:
    ErrorDialog(const char* text, const char* caption);
    ~ErrorDialog();
    ErrorDialog(const ErrorDialog&) = delete;
    ErrorDialog& operator=(const ErrorDialog&) = delete;

    // Runs the dialog's own event loop until it is dismissed.
    void run();

private:
    void layout();
    void create(const char* caption);
    void paint();
    void handle(const xcb_generic_event_t& e);
    void keep_place();
    void take_focus();
    void bring_to_front(xcb_window_t clicked, xcb_timestamp_t time);
    bool focus_unclaimed();

    std::string text_;  // UTF-8
    double scale_;
    Font& font_;
    platform::Window* owner_ = nullptr;
    ColorCells cells_;
    xcb_window_t id_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::vector<std::u32string> lines_;
    int width_ = 0, height_ = 0, icon_size_ = 0;
    int border_ = 0;
    int x_ = 0, y_ = 0;  // where the report's own area belongs, centred over the splash
    Rect icon_, text_area_, button_, button_strip_;
    bool pressed_ = false, done_ = false, focused_ = false, destroyed_ = false;
    bool placed_ = false;  // its place asked for, at its first map
    bool managed_ = false;  // by a window manager that follows the EWMH
    bool raised_by_map_ = false;  // a manager that raises a window only when it maps it
    bool keyboard_grabbed_ = false;
    xcb_window_t previous_focus_ = 0;
    std::uint8_t previous_revert_ = XCB_INPUT_FOCUS_PARENT;
};

ErrorDialog::ErrorDialog(const char* text, const char* caption)
    : text_(as_utf8(text)),
      scale_(screen_dpi() / 96.0),
      font_(message_font(static_cast<int>(std::lround(12 * scale_))))
{
    // The splash: the latest of our windows that is on the screen.
    for (platform::Window* w : windows())
        if (w->mapped)
            owner_ = w;
    // The colormap of the window it belongs to, which is the one installed while it is up.
    cells_.colormap = owner_ ? owner_->cells.colormap : connection().default_colormap;
    xcb_generic_error_t* error = nullptr;
    if (auto* focus = reply(xcb_get_input_focus_reply(xcb(), xcb_get_input_focus(xcb()), &error), error)) {
        previous_focus_ = focus->focus;
        previous_revert_ = focus->revert_to;
        std::free(focus);
    }
    layout();
    create(caption);
}

ErrorDialog::~ErrorDialog()
{
    xcb_connection_t* c = xcb();
    if (keyboard_grabbed_)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (gc_)
        xcb_free_gc(c, gc_);
    if (id_ && !destroyed_)
        xcb_destroy_window(c, id_);
    release_cells(cells_);
    // The window that had the focus may have gone meanwhile; the error that brings is ignored.
    if (focused_)
        xcb_set_input_focus(c, previous_revert_, previous_focus_, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void ErrorDialog::layout()
{
    auto px = [&](double v) { return static_cast<int>(std::lround(v * scale_)); };
    const int margin = px(20), gap = px(12);
    icon_size_ = px(32);
    lines_ = wrap(font_, code_points(text_), px(420));
    int text_width_max = 0;
    for (const std::u32string& line : lines_)
        text_width_max = std::max(text_width_max, font_.width(line));
    int text_height = font_.line_height() * static_cast<int>(lines_.size());
    int content_height = std::max(icon_size_, text_height);

    icon_ = Rect{margin, margin, icon_size_, icon_size_};
    int text_left = margin + icon_size_ + gap;
    text_area_ = Rect{text_left, margin + (content_height - text_height) / 2, text_width_max, text_height};

    const int button_w = px(88), button_h = px(26), strip_h = button_h + 2 * px(11);
    width_ = std::max({text_left + text_width_max + margin, button_w + 2 * margin, px(240)});
    int strip_top = margin + content_height + margin;
    height_ = strip_top + strip_h;
    button_strip_ = Rect{0, strip_top, width_, strip_h};
    button_ = Rect{width_ - px(12) - button_w, strip_top + px(11), button_w, button_h};
}

void ErrorDialog::create(const char* caption)
{
    xcb_connection_t* d = xcb();
    const Connection& c = connection();
    const Atoms& a = atoms();

    // A thin frame of its own, for the screens without a window manager to frame it. Managers
    // take a bordered window's place two ways (openbox and i3 keep its area where it was, xfwm4,
    // icewm, mutter and kwin put the area where the border's corner was), but agree on a window
    // without one.
    const std::optional<std::string> manager = window_manager();
    managed_ = manager.has_value();
    border_ = managed_ ? 0 : 1;
    // wlroots' manager of Xwayland's windows (sway's) drops a configure request that only
    // restacks, and sway, by default, takes an activation request as a call for attention
    // (focus_on_window_activation urgent). What sway focuses and raises is a window it maps.
    raised_by_map_ = manager == "wlroots wm";
    // The report's own area is centred as the splash is on its monitor; the window's place is
    // its border's outer corner, and the whole frame stays on the screen.
    Rect over;
    if (owner_) {
        over = root_position(owner_->id);
        over.width = owner_->width;
        over.height = owner_->height;
    } else {
        over = primary_monitor();
    }
    const int outer_width = width_ + 2 * border_, outer_height = height_ + 2 * border_;
    int x = over.left + (over.width - width_) / 2 - border_;
    int y = over.top + (over.height - height_) / 2 - border_;
    x = std::clamp(x, 0, std::max(0, c.screen->width_in_pixels - outer_width));
    y = std::clamp(y, 0, std::max(0, c.screen->height_in_pixels - outer_height));
    x_ = x + border_;
    y_ = y + border_;

    // In the order of their masks' bits: background, border, event mask, colormap.
    const std::uint32_t attributes[] = {
        pixel_for(cells_, message_area), pixel_for(cells_, Color{128, 128, 128}),
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        cells_.colormap};
    id_ = xcb_generate_id(d);
    xcb_create_window(d, static_cast<std::uint8_t>(c.depth), id_, c.root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(border_), XCB_WINDOW_CLASS_INPUT_OUTPUT, c.visual->visual_id,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, attributes);
    gc_ = xcb_generate_id(d);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(d, gc_, id_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);

    set_top_level_properties(id_, caption);
    set_fixed_size(id_, width_, height_, x, y);
    set_window_manager_functions(id_, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, true);
    if (owner_)
        set_property(id_, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner_->id);
    const LaterAtoms& later = later_atoms();
    set_property(id_, a.net_wm_window_type, XCB_ATOM_ATOM, 32, 1, &later.net_wm_window_type_dialog);
    set_property(id_, later.net_wm_state, XCB_ATOM_ATOM, 32, 1, &later.net_wm_state_modal);
    set_property(id_, later.message_box_text, a.utf8_string, 8, text_.size(), text_.data());

    xcb_map_window(d, id_);
    xcb_flush(d);
}

void ErrorDialog::paint()
{
    Canvas canvas(width_, height_);
    canvas.fill(Rect{0, 0, width_, button_strip_.top}, message_area);
    canvas.fill(button_strip_, button_face_color());
    const bool few_colors = !is_true_color();
    canvas.copy(stop_icon(icon_size_, message_area, few_colors), icon_);
    int border = std::max(1, static_cast<int>(std::lround(scale_)));
    canvas.fill(button_, button_border);
    canvas.fill(Rect{button_.left + border, button_.top + border, button_.width - 2 * border,
                     button_.height - 2 * border},
                pressed_ ? button_face_pressed : button_face);

    int baseline = text_area_.top + font_.ascent();
    for (const std::u32string& line : lines_) {
        font_.draw(canvas, line, text_area_.left, baseline, text_color, few_colors);
        baseline += font_.line_height();
    }
    const std::u32string ok = U"OK";
    font_.draw(canvas, ok, button_.left + (button_.width - font_.width(ok)) / 2,
               button_.top + (button_.height - font_.line_height()) / 2 + font_.ascent(), text_color,
               few_colors);

    put_rgb(id_, gc_, cells_, canvas.data(), width_, height_, 0, 0);
}

// Some managers (i3) put a new window's frame, not its own area, at the place its hints give,
// whatever the gravity, and the report then sits a title bar lower than centred. They do keep a
// managed window's own area where a configure request puts it, so the place is asked again
// once the window is first up, only where it is not already there (within its border's width).
// Only then: a manager that never puts it where it asks would otherwise be asked for ever.
void ErrorDialog::keep_place()
{
    Rect place = root_position(id_);
    if (std::abs(place.left - x_) > border_ || std::abs(place.top - y_) > border_) {
        const std::uint32_t position[] = {static_cast<std::uint32_t>(x_ - border_),
                                          static_cast<std::uint32_t>(y_ - border_)};
        xcb_configure_window(xcb(), id_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    }
}

// Keys must reach the report wherever the pointer is.
void ErrorDialog::take_focus()
{
    xcb_connection_t* c = xcb();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
    focused_ = true;
    // The server drops an untrusted client's focus requests (the SECURITY extension; ssh -X's
    // default). With no manager to give the report the keyboard either, the report holds the
    // keyboard while it is up: released when it goes, or by the server when it is unmapped.
    if (managed_ || keyboard_grabbed_)
        return;
    xcb_generic_error_t* error = nullptr;
    auto* focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error), error);
    const bool taken = focus && focus->focus == id_;
    std::free(focus);
    if (taken)
        return;
    auto* grab = reply(xcb_grab_keyboard_reply(c,
                                               xcb_grab_keyboard(c, 0, id_, XCB_CURRENT_TIME,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                               &error),
                       error);
    keyboard_grabbed_ = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
}

// Whether the keyboard is with no other client's window: nowhere, on the root (where the report's
// unmap sent it), or with one of ours.
bool ErrorDialog::focus_unclaimed()
{
    xcb_connection_t* c = xcb();
    xcb_generic_error_t* error = nullptr;
    auto* focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error), error);
    if (!focus)
        return false;
    const xcb_window_t w = focus->focus;
    std::free(focus);
    return w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT || w == connection().root || w == id_ ||
           find_window(w);
}

// Bringing the report back to the front when its disabled owner is clicked, as Windows does for
// the owner of a modal box. Managers such as i3 and sway raise any clicked floating window,
// transient dialogs included, which would leave the report hidden behind the splash that takes
// no input while it is up. A report that is not mapped (iconified by a manager, unmapped by
// another client) would stay so: a raise does not map it, nor does every manager's activation.
void ErrorDialog::bring_to_front(xcb_window_t clicked, xcb_timestamp_t time)
{
    xcb_connection_t* c = xcb();
    // sway focuses and raises the clicked window, our splash, and nothing we ask afterwards
    // brings the report over it again, but for a new map.
    if (raised_by_map_)
        xcb_unmap_window(c, id_);
    // Mapping takes an iconic window back to the normal state (ICCCM 4.1.4); on a mapped
    // window it does nothing.
    xcb_map_window(c, id_);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The EWMH's way to ask a manager for activation: source 1 is an application's request,
    // with the time of the user's click and the window it was made in, so that focus-stealing
    // prevention sees it as the user's own action.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.window = id_;
    message.type = later_atoms().net_active_window;
    message.format = 32;
    message.data.data32[0] = 1;
    message.data.data32[1] = time;
    message.data.data32[2] = clicked;
    xcb_send_event(c, 0, connection().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Where no manager answers the request, the keyboard is given to the report here; the
    // click has just put the focus into one of our windows, so this takes it from no one. An
    // error (the report not mapped yet) is ignored: its map then gives it the keyboard.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id_, time);
    xcb_flush(c);
}

void ErrorDialog::handle(const xcb_generic_event_t& event)
{
    // The keysyms of Return, keypad Enter, space and Escape (X11/keysymdef.h).
    constexpr xcb_keysym_t return_key = 0xff0d, keypad_enter = 0xff8d, space = 0x20, escape = 0xff1b;
    const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(event);
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0)
            paint();
        break;
    case XCB_MAP_NOTIFY:
        // Placed once, when first shown: a later map (back from another desktop, or from being
        // iconified) leaves it where the user or the manager put it, and takes the keyboard only
        // from no one.
        if (!placed_) {
            placed_ = true;
            keep_place();
            take_focus();
        } else if (focus_unclaimed()) {
            take_focus();
        }
        break;
    case XCB_UNMAP_NOTIFY:
        keyboard_grabbed_ = false;  // the server ends a grab whose window is no longer viewable
        break;
    case XCB_DESTROY_NOTIFY:
        // Destroyed by another client: there is nothing left to dismiss.
        destroyed_ = done_ = true;
        keyboard_grabbed_ = false;
        break;
    case XCB_KEY_PRESS: {
        xcb_keysym_t key = keysym_of(reinterpret_cast<const xcb_key_press_event_t&>(event).detail);
        if (key == return_key || key == keypad_enter || key == space || key == escape)
            done_ = true;
        break;
    }
    case XCB_BUTTON_PRESS:
        if (button.detail == 1 && inside(button_, button.event_x, button.event_y)) {
            pressed_ = true;
            paint();
        }
        break;
    case XCB_BUTTON_RELEASE:
        if (button.detail == 1 && pressed_) {
            pressed_ = false;
            if (inside(button_, button.event_x, button.event_y))
                done_ = true;
            else
                paint();
        }
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.format == 32 && message.type == atoms().wm_protocols &&
            message.data.data32[0] == atoms().wm_delete_window)
            done_ = true;
        break;
    }
    default:
        break;
    }
}

void ErrorDialog::run()
{
    while (!done_) {
        xcb_generic_event_t* e = next_event();
        const xcb_window_t window = event_window(*e);
        if (window == id_) {
            handle(*e);
        } else {
            if ((e->response_type & 0x7F) == XCB_BUTTON_PRESS && find_window(window))
                bring_to_front(window, reinterpret_cast<const xcb_button_press_event_t*>(e)->time);
            dispatch_during_modal_dialog(*e);
        }
        std::free(e);
        // The report belongs to its window: when that is destroyed, the report goes with it.
        if (owner_ && owner_->destroyed)
            done_ = true;
    }
}

}  // namespace

}  // namespace platform::x11

namespace platform {

void show_error_box(const char* text, const char* caption)
{
    // A grab of ours would take the dialog's clicks away from it.
    if (capture_window())
        release_capture();
    x11::ErrorDialog dialog(text, caption);
    dialog.run();
}

}  // namespace platform
