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
    taken_off.clear();
    for (platform::Window* window : x11::windows())
        if (window->mapped && !window->destroyed) {
            x11::withdraw_window(window->id);
            taken_off.push_back(window);
        }
    // Sent now: the start that follows may hold the program for milliseconds.
    if (!x11::windows().empty())
        xcb_flush(x11::xcb());
}

void return_to_screen_after_start()
{
    const auto& alive = x11::windows();
    if (alive.empty())
        return;
    for (platform::Window* window : taken_off)
        if (std::find(alive.begin(), alive.end(), window) != alive.end() && !window->destroyed)
            xcb_map_window(x11::xcb(), window->id);
    taken_off.clear();
    xcb_flush(x11::xcb());
}

}  // namespace platform
