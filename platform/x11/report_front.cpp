// Bringing a modal report back to the front when its disabled owner is clicked, as Windows does
// for the owner of a modal box. Managers such as i3 and sway raise any clicked floating window,
// transient dialogs included, which would leave the report hidden behind the splash that takes
// no input while it is up.

#include "x11.h"

namespace platform::x11 {

void bring_report_to_front(xcb_window_t report, xcb_window_t clicked, xcb_timestamp_t time)
{
    xcb_connection_t* c = xcb();
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, report, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The EWMH's way to ask a manager for activation: source 1 is an application's request,
    // with the time of the user's click and the window it was made in, so that focus-stealing
    // prevention sees it as the user's own action.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.window = report;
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
    // error (the report unmapped by then) is ignored.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, report, time);
    xcb_flush(c);
}

}  // namespace platform::x11
