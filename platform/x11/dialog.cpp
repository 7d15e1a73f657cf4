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

    std::string text_;  // UTF-8
    double scale_;
    Font& font_;
    platform::Window* owner_ = nullptr;
    ColorCells cells_;
    xcb_window_t id_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::vector<std::u32string> lines_;
    int width_ = 0, height_ = 0, icon_size_ = 0;
    int x_ = 0, y_ = 0;  // where the report's own area belongs, centred over the splash
    Rect icon_, text_area_, button_, button_strip_;
    bool pressed_ = false, done_ = false, focused_ = false, destroyed_ = false;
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

    int x, y;
    if (owner_) {
        Rect owner = root_position(owner_->id);
        x = owner.left + (owner_->width - width_) / 2;
        y = owner.top + (owner_->height - height_) / 2;
    } else {
        Rect m = primary_monitor();
        x = m.left + (m.width - width_) / 2;
        y = m.top + (m.height - height_) / 2;
    }
    x = std::clamp(x, 0, std::max(0, c.screen->width_in_pixels - width_));
    y = std::clamp(y, 0, std::max(0, c.screen->height_in_pixels - height_));
    x_ = x;
    y_ = y;

    // In the order of their masks' bits: background, border, event mask, colormap. A thin
    // frame of its own, for the screens without a window manager to frame it.
    const std::uint32_t attributes[] = {
        pixel_for(cells_, message_area), pixel_for(cells_, Color{128, 128, 128}),
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        cells_.colormap};
    id_ = xcb_generate_id(d);
    xcb_create_window(d, static_cast<std::uint8_t>(c.depth), id_, c.root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), 1, XCB_WINDOW_CLASS_INPUT_OUTPUT, c.visual->visual_id,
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
// once the window is up, only where it is not already there (within its border's width).
void ErrorDialog::keep_place()
{
    Rect place = root_position(id_);
    if (std::abs(place.left - x_) > 1 || std::abs(place.top - y_) > 1) {
        const std::uint32_t position[] = {static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(y_)};
        xcb_configure_window(xcb(), id_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    }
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
        keep_place();
        // Keys must reach the dialog wherever the pointer is.
        xcb_set_input_focus(xcb(), XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
        focused_ = true;
        break;
    case XCB_DESTROY_NOTIFY:
        // Destroyed by another client: there is nothing left to dismiss.
        destroyed_ = done_ = true;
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
                bring_report_to_front(id_, window, reinterpret_cast<const xcb_button_press_event_t*>(e)->time);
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
