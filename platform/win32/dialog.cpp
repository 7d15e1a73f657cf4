// The error report's message box: modal for the whole program while it is up.

#include <vector>

#include "gui.h"

namespace platform {
namespace {

struct DisableWalk {
    HWND owner;
    std::vector<HWND> disabled;
};

BOOL CALLBACK disable_if_in_use(HWND hwnd, LPARAM context)
{
    auto* walk = reinterpret_cast<DisableWalk*>(context);
    if (hwnd != walk->owner && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        walk->disabled.push_back(hwnd);
    }
    return TRUE;
}

// Disables the program's visible, enabled top-level windows but the message box's owner,
// which the box disables and enables itself. Returns the windows it disabled.
std::vector<HWND> disable_program_windows(HWND owner)
{
    DisableWalk walk{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), disable_if_in_use, reinterpret_cast<LPARAM>(&walk));
    return walk.disabled;
}

}  // namespace

void show_error_box(const char* text, const char* caption)
{
    // A window in the middle of a click gives up its capture and forgets the press.
    if (HWND captured = GetCapture())
        SendMessageA(captured, WM_CANCELMODE, 0, 0);

    HWND owner = win32::application_window();
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    const std::vector<HWND> disabled = disable_program_windows(owner);

    MessageBoxA(owner, text, caption, MB_OK | MB_ICONSTOP);

    for (HWND hwnd : disabled)
        if (IsWindow(hwnd))
            EnableWindow(hwnd, TRUE);
    if (active && IsWindow(active))
        SetActiveWindow(active);
    if (focus && IsWindow(focus))
        SetFocus(focus);
}

}  // namespace platform
