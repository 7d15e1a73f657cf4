// The program's windows off the screen while a command starts.

#include "x11.h"

#include <algorithm>

namespace platform {

namespace {
// The windows leave_screen_for_start() took off, for a start that raises.
std::vector<platform::Window*> taken_off;
}  // namespace

void leave_screen_for_start()
{
    Display* d = x11::display();
    taken_off.clear();
    if (!d)
        return;
    for (platform::Window* window : x11::windows())
        if (window->mapped && !window->destroyed) {
            XWithdrawWindow(d, window->id, x11::connection().screen);
            taken_off.push_back(window);
        }
    // Sent now: the start that follows may hold the program for milliseconds.
    XFlush(d);
}

void return_to_screen_after_start()
{
    Display* d = x11::display();
    if (!d)
        return;
    const auto& alive = x11::windows();
    for (platform::Window* window : taken_off)
        if (std::find(alive.begin(), alive.end(), window) != alive.end() && !window->destroyed)
            XMapWindow(d, window->id);
    taken_off.clear();
    XFlush(d);
}

}  // namespace platform
