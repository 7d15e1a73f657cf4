// Closes a window from outside, as another client can.
// Usage: close_window [--destroy | --ask-manager] <window id>
// By default it sends the close command a window manager sends when its close button is
// pressed: the WM_DELETE_WINDOW client message. With --destroy it destroys the window outright;
// with --ask-manager it asks the window manager to close it (_NET_CLOSE_WINDOW, as a pager or
// task bar does), which the manager passes on in its own way.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool destroy = argc == 3 && std::strcmp(argv[1], "--destroy") == 0;
    bool ask_manager = argc == 3 && std::strcmp(argv[1], "--ask-manager") == 0;
    if (argc != 2 && !destroy && !ask_manager) {
        std::fprintf(stderr, "usage: %s [--destroy | --ask-manager] <window id>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    auto window = static_cast<Window>(std::strtoul(argv[argc - 1], nullptr, 0));
    if (destroy) {
        XDestroyWindow(display, window);
    } else if (ask_manager) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;  // a pager's request: the user's own
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XCloseDisplay(display);
    return 0;
}
