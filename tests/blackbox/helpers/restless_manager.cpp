// A window manager that never leaves a window where it asks to be, for the black-box cases:
// it maps each window 30 px right of and 20 px below its place, and answers every configure
// request by putting the window that far from the place asked for, then unmapping and mapping
// it again. A program that asks for its place again whenever it is mapped, or whenever it is
// not where it asked, never stops asking under it.
// Usage: restless_manager
// It prints "managing" once it is in charge of the screen, "map WINDOW" and "configure WINDOW"
// (ids in hex) for each request it is given, and "remapped WINDOW" once the server has mapped
// the window again after a configure request.

#include <X11/Xlib.h>

#include <cstdio>

#include "take_charge.h"

namespace {

constexpr int right = 30, down = 20;

}  // namespace

int main(int, char** argv)
{
    Display* display = take_charge_of_screen(argv[0], 0);
    if (!display)
        return 2;
    std::printf("managing\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            Window w = event.xmaprequest.window;
            std::printf("map %#lx\n", w);
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, w, &attributes))
                XMoveWindow(display, w, attributes.x + right, attributes.y + down);
            XMapWindow(display, w);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            std::printf("configure %#lx\n", request.window);
            XWindowChanges changes{};
            changes.x = request.x + right;
            changes.y = request.y + down;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            unsigned int asked = request.value_mask & (CWWidth | CWHeight | CWBorderWidth);
            XConfigureWindow(display, request.window, asked | CWX | CWY, &changes);
            XUnmapWindow(display, request.window);
            XMapWindow(display, request.window);
            XSync(display, False);
            std::printf("remapped %#lx\n", request.window);
        }
        std::fflush(stdout);
        XFlush(display);
    }
}
