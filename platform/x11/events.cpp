// The event loop's one step: the next X event, turned into the window's WindowEvents call.

#include "x11.h"

#include <algorithm>
#include <cstdlib>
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
    case 1: *button = MouseButton::left; return true;
    case 2: *button = MouseButton::middle; return true;
    case 3: *button = MouseButton::right; return true;
    default: return false;  // 4 to 7 are the wheel; the rest have no meaning here
    }
}

// One paint for the whole sequence of Expose events, when its last one arrives.
void expose(platform::Window* window, const xcb_expose_event_t& e)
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
void dispatch(const xcb_generic_event_t& event, bool modal_dialog_up)
{
    const int type = event.response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        keyboard_mapping_changed();
        return;
    }
    platform::Window* window = find_window(event_window(event));
    if (!window)
        return;
    MouseButton button;
    switch (type) {
    case XCB_EXPOSE:
        expose(window, reinterpret_cast<const xcb_expose_event_t&>(event));
        break;
    case XCB_BUTTON_PRESS: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        button_pressed(window);
        if (!modal_dialog_up && mouse_button(e.detail, &button))
            window->events->mouse_down(button, e.event_x, e.event_y);
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
        button_released(window, e);
        if (!modal_dialog_up && mouse_button(e.detail, &button))
            window->events->mouse_up(button, e.event_x, e.event_y);
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (!modal_dialog_up && e.format == 32 && e.type == atoms().wm_protocols &&
            e.data.data32[0] == atoms().wm_delete_window)
            window->events->close_requested();
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.width != window->width || e.height != window->height)
            forget_first_frame(window);
        window->width = e.width;
        window->height = e.height;
        break;
    }
    case XCB_MAP_NOTIFY:
        window->mapped = true;
        if (window->focus_when_mapped) {
            window->focus_when_mapped = false;
            // Should it be gone or unmapped again by then, the error is ignored.
            if (!modal_dialog_up)
                xcb_set_input_focus(xcb(), XCB_INPUT_FOCUS_PARENT, window->id, XCB_CURRENT_TIME);
        }
        break;
    case XCB_UNMAP_NOTIFY:
        window->mapped = false;
        capture_ended_by_unmap(window);
        break;
    case XCB_DESTROY_NOTIFY:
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

xcb_window_t event_window(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return reinterpret_cast<const xcb_button_press_event_t&>(event).event;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: return reinterpret_cast<const xcb_key_press_event_t&>(event).event;
    case XCB_CLIENT_MESSAGE: return reinterpret_cast<const xcb_client_message_event_t&>(event).window;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
    case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    default: return XCB_NONE;
    }
}

void raise_in_event_loop(std::exception_ptr error)
{
    if (!pending_error)
        pending_error = error;
}

void dispatch_during_modal_dialog(const xcb_generic_event_t& event)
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
    xcb_generic_event_t* event = x11::next_event();
    struct Freed {
        xcb_generic_event_t* event;
        ~Freed() { std::free(event); }
    } freed{event};
    x11::dispatch(*event, false);
}

}  // namespace platform
