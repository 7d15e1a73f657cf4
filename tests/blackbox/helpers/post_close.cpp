// Gives the splash window its close command, as the system does for Alt+F4 or the task bar.
// The application window carries the same title, so the splash is found by its window class.
// Exits 0 when the message was posted, 1 when there is no such window.

#include "gui.h"

int main()
{
    HWND splash = FindWindowA(platform::win32::kWindowClassName, "VORTELIN 2.0");
    if (!splash)
        return 1;
    return PostMessageA(splash, WM_CLOSE, 0, 0) ? 0 : 1;
}
