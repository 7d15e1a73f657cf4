#pragma once
// What the Win32 display files share: the window record, the application window, the window
// classes and the hand-off of exceptions out of the window procedures.

#include <windows.h>

#include "platform.h"

namespace platform {

struct Window {
    HWND hwnd = nullptr;
    WindowEvents* events = nullptr;
    // The device context of the WM_PAINT being handled; drawing happens only then.
    HDC paint_dc = nullptr;
};

namespace win32 {

// Window classes: the application's owner window, and the program's own windows.
inline constexpr const char* kApplicationClassName = "VortelinApplication";
inline constexpr const char* kWindowClassName = "VortelinWindow";

// Registers both window classes once; later calls do nothing.
void register_window_classes();
void unregister_window_classes();

LRESULT CALLBACK application_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The hidden owner window, or nullptr before create_application_window().
HWND application_window();
// The program's window behind a handle, or nullptr for any other window.
Window* window_from_handle(HWND hwnd);
// The first of the program's windows still alive: it stands for the application.
Window* main_window();

// The program's icon "MAINICON" in the system's large or small icon size.
HICON program_icon(bool small);

// A screen device context for the lifetime of the object.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() { ReleaseDC(nullptr, dc_); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    operator HDC() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace win32
}  // namespace platform
