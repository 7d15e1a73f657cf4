// The event loop's one step: the next X event, turned into the window's WindowEvents call.

#include "x11.h"

#include <algorithm>
#include <exception>

namespace platform::x11 {

namespace {

// An error raised while a modal dialog runs its own loop waits for the program's next turn of
// the event loop: the dialog is not the place to report it.
std::exception_ptr pending_error;

Rect united(const Rect& a, const Rect& b)
{
    int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    int right = std::max(a.left + a.width, b.left + b.width);
    int bottom = std::max(a.top + a.height, b.top + b.height);
    return Rect{left, top, right - left, bottom - top};
}

bool mouse_button(unsigned int x_button, MouseButton* button)
{
    switch (x_button) {
    case Button1: *button = MouseButton::left; return true;
    case Button2: *button = MouseButton::middle; return true;
    case Button3: *button = MouseButton::right; return true;
    default: return false;  // 4 to 7 are the wheel; the rest have no meaning here
    }
}

// One paint for the whole sequence of Expose events, when its last one arrives.
void expose(platform::Window* window, const XExposeEvent& e)
{
    Rect rect{e.x, e.y, e.width, e.height};
    window->exposed = window->expose_pending ? united(window->exposed, rect) : rect;
    window->expose_pending = true;
    if (e.count > 0)
        return;
    window->expose_pending = false;
    // The server has already filled the area from the first frame, the window's background:
    // what the paint would draw (the window's contents never change).
    if (window->first_frame)
        return;
    window->events->paint(window->exposed);
}

// Runs one event through the program's windows. While a modal dialog is up, input events of
// the other windows are dropped and only their painting and bookkeeping go on.
void dispatch(XEvent& event, bool modal_dialog_up)
{
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    platform::Window* window = find_window(event.xany.window);
    if (!window)
        return;
    MouseButton button;
    switch (event.type) {
    case Expose:
        expose(window, event.xexpose);
        break;
    case ButtonPress:
        button_pressed(window);
        if (!modal_dialog_up && mouse_button(event.xbutton.button, &button))
            window->events->mouse_down(button, event.xbutton.x, event.xbutton.y);
        break;
    case ButtonRelease:
        button_released(window, event.xbutton);
        if (!modal_dialog_up && mouse_button(event.xbutton.button, &button))
            window->events->mouse_up(button, event.xbutton.x, event.xbutton.y);
        break;
    case ClientMessage:
        if (!modal_dialog_up && event.xclient.message_type == atoms().wm_protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == atoms().wm_delete_window)
            window->events->close_requested();
        break;
    case ConfigureNotify:
        if (event.xconfigure.width != window->width || event.xconfigure.height != window->height)
            forget_first_frame(window);
        window->width = event.xconfigure.width;
        window->height = event.xconfigure.height;
        break;
    case MapNotify:
        window->mapped = true;
        if (window->focus_when_mapped) {
            window->focus_when_mapped = false;
            // Should it be gone or unmapped again by then, the error is ignored.
            if (!modal_dialog_up)
                XSetInputFocus(display(), window->id, RevertToParent, CurrentTime);
        }
        break;
    case UnmapNotify:
        window->mapped = false;
        capture_ended_by_unmap(window);
        break;
    case DestroyNotify:
        // Only another client destroys a window we still know: ours are forgotten first.
        window->mapped = false;
        window->destroyed = true;
        capture_ended_by_unmap(window);
        window->events->destroyed();
        break;
    default:
        break;
    }
}

}  // namespace

void raise_in_event_loop(std::exception_ptr error)
{
    if (!pending_error)
        pending_error = error;
}

void dispatch_during_modal_dialog(XEvent& event)
{
    try {
        dispatch(event, true);
    } catch (...) {
        // The first error is the one to report; what follows from it is noise.
        if (!pending_error)
            pending_error = std::current_exception();
    }
}

}  // namespace platform::x11

namespace platform {

void handle_message()
{
    if (x11::pending_error) {
        std::exception_ptr error = x11::pending_error;
        x11::pending_error = nullptr;
        std::rethrow_exception(error);
    }
    XEvent event;
    XNextEvent(x11::display(), &event);
    x11::dispatch(event, false);
}

}  // namespace platform
