// What the cases' own window managers share: opening the display and taking charge of the
// screen's windows, as only one manager at a time can.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>

namespace take_charge_detail {

inline bool refused = false;

inline int note_refusal(Display*, XErrorEvent* error)
{
    refused = error->error_code == BadAccess;
    return 0;
}

}  // namespace take_charge_detail

// The display with the root's substructure redirected to us (mask adds to that), or nullptr
// after a line on standard error: no display, or another manager running. Errors afterwards
// (a window gone before its request is answered) are ignored.
inline Display* take_charge_of_screen(const char* program, long mask)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", program);
        return nullptr;
    }
    XSetErrorHandler(take_charge_detail::note_refusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | mask);
    XSync(display, False);
    if (take_charge_detail::refused) {
        std::fprintf(stderr, "%s: another window manager is running\n", program);
        return nullptr;
    }
    return display;
}
