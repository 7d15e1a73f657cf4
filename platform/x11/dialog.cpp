// The error report: a modal dialog of our own, transient for the program's window, with the
// caption, the stop icon, the message and an OK button. Enter, Space, Escape and the button
// dismiss it; meanwhile the program's other windows paint but take no input.

#include "canvas.h"
#include "text.h"
#include "x11.h"

#include <X11/keysym.h>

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
    void handle(XEvent& e);
    void keep_place();
    void take_focus();
    void bring_to_front(::Window clicked, Time time);
    bool focus_unclaimed();

    std::string text_;  // UTF-8
    double scale_;
    Font& font_;
    platform::Window* owner_ = nullptr;
    ColorCells cells_;
    ::Window id_ = 0;
    GC gc_ = nullptr;
    std::vector<std::u32string> lines_;
    int width_ = 0, height_ = 0, icon_size_ = 0;
    int x_ = 0, y_ = 0;  // where the report's own area belongs, centred over the splash
    int border_ = 0;
    Rect icon_, text_area_, button_, button_strip_;
    bool pressed_ = false, done_ = false, focused_ = false, destroyed_ = false;
    bool placed_ = false;  // its place asked for, at its first map
    bool managed_ = false;  // by a window manager that follows the EWMH
    bool keyboard_grabbed_ = false;
    ::Window previous_focus_ = 0;
    int previous_revert_ = RevertToParent;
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
    XGetInputFocus(display(), &previous_focus_, &previous_revert_);
    layout();
    create(caption);
}

ErrorDialog::~ErrorDialog()
{
    Display* d = display();
    if (keyboard_grabbed_)
        XUngrabKeyboard(d, CurrentTime);
    if (gc_)
        XFreeGC(d, gc_);
    if (id_ && !destroyed_)
        XDestroyWindow(d, id_);
    release_cells(cells_);
    // The window that had the focus may have gone meanwhile; the error that brings is ignored.
    if (focused_)
        XSetInputFocus(d, previous_focus_, previous_revert_, CurrentTime);
    XFlush(d);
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
    Display* d = display();
    const Connection& c = connection();
    const Atoms& a = atoms();

    // A thin frame of its own, for the screens without a window manager to frame it. Managers
    // take a bordered window's place two ways (openbox and i3 keep its area where it was, xfwm4,
    // icewm, mutter and kwin put the area where the border's corner was), but agree on a window
    // without one.
    managed_ = window_manager_running();
    border_ = managed_ ? 0 : 1;
    // The report's own area is centred as the splash is on its monitor; the window's place is
    // its border's outer corner, and the whole frame stays on the screen.
    Rect over;
    if (owner_) {
        ::Window child;
        over.width = owner_->width;
        over.height = owner_->height;
        XTranslateCoordinates(d, owner_->id, c.root, 0, 0, &over.left, &over.top, &child);
    } else {
        over = primary_monitor();
    }
    const int outer_width = width_ + 2 * border_, outer_height = height_ + 2 * border_;
    int x = over.left + (over.width - width_) / 2 - border_;
    int y = over.top + (over.height - height_) / 2 - border_;
    x = std::clamp(x, 0, std::max(0, DisplayWidth(d, c.screen) - outer_width));
    y = std::clamp(y, 0, std::max(0, DisplayHeight(d, c.screen) - outer_height));
    x_ = x + border_;
    y_ = y + border_;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel_for(cells_, message_area);
    attributes.border_pixel = pixel_for(cells_, Color{128, 128, 128});
    attributes.colormap = cells_.colormap;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                            StructureNotifyMask;
    id_ = XCreateWindow(d, c.root, x, y, width_, height_, border_, c.depth, InputOutput, c.visual,
                        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XGCValues gc_values{};
    gc_values.graphics_exposures = False;
    gc_ = XCreateGC(d, id_, GCGraphicsExposures, &gc_values);

    set_top_level_properties(id_, caption, width_, height_);
    set_fixed_size(id_, width_, height_, x, y, true);
    set_window_manager_functions(id_, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, true);
    if (owner_)
        XSetTransientForHint(d, id_, owner_->id);
    const LaterAtoms& later = later_atoms();
    Atom type = later.net_wm_window_type_dialog, state = later.net_wm_state_modal;
    XChangeProperty(d, id_, a.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XChangeProperty(d, id_, later.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&state), 1);
    XChangeProperty(d, id_, later.message_box_text, a.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));

    XMapWindow(d, id_);
    XFlush(d);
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
    Display* d = display();
    ::Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, id_, connection().root, 0, 0, &x, &y, &child);
    if (std::abs(x - x_) > border_ || std::abs(y - y_) > border_)
        XMoveWindow(d, id_, x_ - border_, y_ - border_);
}

// Keys must reach the report wherever the pointer is.
void ErrorDialog::take_focus()
{
    Display* d = display();
    XSetInputFocus(d, id_, RevertToParent, CurrentTime);
    focused_ = true;
    // The server drops an untrusted client's focus requests (the SECURITY extension; ssh -X's
    // default). With no manager to give the report the keyboard either, the report holds the
    // keyboard while it is up: released when it goes, or by the server when it is unmapped.
    if (managed_ || keyboard_grabbed_)
        return;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus != id_)
        keyboard_grabbed_ =
            XGrabKeyboard(d, id_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
}

// Whether the keyboard is with no other client's window: nowhere, on the root (where the report's
// unmap sent it), or with one of ours.
bool ErrorDialog::focus_unclaimed()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus == None || focus == PointerRoot || focus == connection().root || focus == id_ ||
           find_window(focus);
}

// Bringing the report back to the front when its disabled owner is clicked, as Windows does for
// the owner of a modal box. Managers such as i3 and sway raise any clicked floating window,
// transient dialogs included, which would leave the report hidden behind the splash that takes
// no input while it is up. A report that is not mapped (iconified by a manager, unmapped by
// another client) would stay so: a raise does not map it, nor does every manager's activation.
void ErrorDialog::bring_to_front(::Window clicked, Time time)
{
    Display* d = display();
    // Mapping takes an iconic window back to the normal state (ICCCM 4.1.4); on a mapped
    // window it does nothing.
    XMapWindow(d, id_);
    XRaiseWindow(d, id_);
    // The EWMH's way to ask a manager for activation: source 1 is an application's request,
    // with the time of the user's click and the window it was made in, so that focus-stealing
    // prevention sees it as the user's own action.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = id_;
    message.xclient.message_type = later_atoms().net_active_window;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;
    message.xclient.data.l[1] = static_cast<long>(time);
    message.xclient.data.l[2] = static_cast<long>(clicked);
    XSendEvent(d, connection().root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    // Where no manager answers the request, the keyboard is given to the report here; the
    // click has just put the focus into one of our windows, so this takes it from no one. An
    // error (the report not mapped yet) is ignored: its map then gives it the keyboard.
    XSetInputFocus(d, id_, RevertToParent, time);
    XFlush(d);
}

void ErrorDialog::handle(XEvent& e)
{
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            paint();
        break;
    case MapNotify:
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
    case UnmapNotify:
        keyboard_grabbed_ = false;  // the server ends a grab whose window is no longer viewable
        break;
    case DestroyNotify:
        // Destroyed by another client: there is nothing left to dismiss.
        destroyed_ = done_ = true;
        keyboard_grabbed_ = false;
        break;
    case KeyPress: {
        KeySym key = XLookupKeysym(&e.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape)
            done_ = true;
        break;
    }
    case ButtonPress:
        if (e.xbutton.button == Button1 && inside(button_, e.xbutton.x, e.xbutton.y)) {
            pressed_ = true;
            paint();
        }
        break;
    case ButtonRelease:
        if (e.xbutton.button == Button1 && pressed_) {
            pressed_ = false;
            if (inside(button_, e.xbutton.x, e.xbutton.y))
                done_ = true;
            else
                paint();
        }
        break;
    case ClientMessage:
        if (e.xclient.message_type == atoms().wm_protocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == atoms().wm_delete_window)
            done_ = true;
        break;
    default:
        break;
    }
}

void ErrorDialog::run()
{
    while (!done_) {
        XEvent e;
        XNextEvent(display(), &e);
        if (e.xany.window == id_) {
            handle(e);
        } else {
            if (e.type == ButtonPress && find_window(e.xany.window))
                bring_to_front(e.xany.window, e.xbutton.time);
            dispatch_during_modal_dialog(e);
        }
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
