// Bringing a modal report back to the front when its disabled owner is clicked, as Windows does
// for the owner of a modal box. Managers such as i3 and sway raise any clicked floating window,
// transient dialogs included, which would leave the report hidden behind the splash that takes
// no input while it is up.

#include "x11.h"

namespace platform::x11 {

void bring_report_to_front(::Window report, ::Window clicked, Time time)
{
    Display* d = display();
    XRaiseWindow(d, report);
    // The EWMH's way to ask a manager for activation: source 1 is an application's request,
    // with the time of the user's click and the window it was made in, so that focus-stealing
    // prevention sees it as the user's own action.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = report;
    message.xclient.message_type = later_atoms().net_active_window;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;
    message.xclient.data.l[1] = static_cast<long>(time);
    message.xclient.data.l[2] = static_cast<long>(clicked);
    XSendEvent(d, connection().root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    // Where no manager answers the request, the keyboard is given to the report here; the
    // click has just put the focus into one of our windows, so this takes it from no one. An
    // error (the report unmapped by then) is ignored.
    XSetInputFocus(d, report, RevertToParent, time);
    XFlush(d);
}

}  // namespace platform::x11
