// The application's owner window and the program's own borderless windows: creation, showing,
// placement and the mouse capture.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui.h"

namespace platform {
namespace win32 {
namespace {

bool classes_registered = false;
HWND the_application_window = nullptr;
// In order of creation; the first one stands for the application.
std::vector<Window*> live_windows;

HINSTANCE program_instance() { return GetModuleHandleA(nullptr); }

void register_class(const char* name, WNDPROC procedure)
{
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = program_instance();
    window_class.hIcon = program_icon(false);
    window_class.hIconSm = program_icon(true);
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // No background brush: the program paints every pixel itself, so nothing flickers.
    window_class.lpszClassName = name;
    if (!RegisterClassExA(&window_class))
        throw std::runtime_error(std::string("Cannot register the window class ") + name);
}

// Shows the application window, which carries the task-bar entry, the first time one of
// the program's windows is shown.
void show_application_window(int show_command)
{
    if (the_application_window && !IsWindowVisible(the_application_window))
        ShowWindow(the_application_window, show_command);
}

}  // namespace

void register_window_classes()
{
    if (classes_registered)
        return;
    register_class(kApplicationClassName, application_procedure);
    register_class(kWindowClassName, window_procedure);
    classes_registered = true;
}

void unregister_window_classes()
{
    if (!classes_registered)
        return;
    UnregisterClassA(kWindowClassName, program_instance());
    UnregisterClassA(kApplicationClassName, program_instance());
    classes_registered = false;
}

HWND application_window() { return the_application_window; }

Window* window_from_handle(HWND hwnd)
{
    const auto found = std::find_if(live_windows.begin(), live_windows.end(),
                                    [hwnd](const Window* window) { return window->hwnd == hwnd; });
    return found == live_windows.end() ? nullptr : *found;
}

Window* main_window() { return live_windows.empty() ? nullptr : live_windows.front(); }

HICON program_icon(bool small)
{
    const int size_x = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    const int size_y = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
    // Shared icons are owned by the system and need no freeing.
    return static_cast<HICON>(LoadImageA(program_instance(), "MAINICON", IMAGE_ICON, size_x,
                                         size_y, LR_SHARED));
}

}  // namespace win32

void create_application_window(const char* title)
{
    win32::register_window_classes();
    // Zero-sized at the middle of the screen: never seen, yet a visible, captioned, minimisable
    // top-level window, so the task bar lists the application under its title.
    HWND hwnd = CreateWindowExA(0, win32::kApplicationClassName, title,
                                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                                0, 0, nullptr, nullptr, win32::program_instance(), nullptr);
    if (!hwnd)
        throw std::runtime_error("Cannot create the application window");
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(win32::program_icon(false)));
    SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(win32::program_icon(true)));
    win32::the_application_window = hwnd;
}

void destroy_application_window()
{
    if (!win32::the_application_window)
        return;
    DestroyWindow(win32::the_application_window);
    win32::the_application_window = nullptr;
}

Window* create_window(const WindowSpec& request, WindowEvents* events)
{
    win32::register_window_classes();
    // Borderless, so the outer size is the client size; not WS_EX_TOPMOST, not resizable,
    // no system menu. Owned by the application window, which keeps it off the task bar.
    const DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    const DWORD ex_style = 0;
    RECT outer{0, 0, request.client_width, request.client_height};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);

    auto* window = new Window;
    window->events = events;
    win32::live_windows.push_back(window);
    window->hwnd = CreateWindowExA(ex_style, win32::kWindowClassName, request.caption, style,
                                   request.left, request.top,
                                   outer.right - outer.left, outer.bottom - outer.top,
                                   win32::the_application_window, nullptr,
                                   win32::program_instance(), nullptr);
    if (!window->hwnd) {
        win32::live_windows.pop_back();
        delete window;
        throw std::runtime_error(std::string("Cannot create the window ") + request.caption);
    }
    SendMessageA(window->hwnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(win32::program_icon(false)));
    SendMessageA(window->hwnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(win32::program_icon(true)));
    return window;
}

void destroy_window(Window* window)
{
    if (!window)
        return;
    // Out of the list first: the messages DestroyWindow sends must not reach the owner of
    // the events any more.
    auto& windows = win32::live_windows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    DestroyWindow(window->hwnd);
    delete window;
}

void show_window(Window* window, ShowMode mode)
{
    switch (mode) {
    case ShowMode::normal:
        win32::show_application_window(SW_SHOWNA);
        // Shown first and activated after: the same to the user, but Wine then leaves the
        // window to itself instead of to a window manager, and hides it without waiting for one.
        ShowWindow(window->hwnd, SW_SHOWNA);
        SetForegroundWindow(window->hwnd);
        break;
    case ShowMode::maximized:
        win32::show_application_window(SW_SHOWNA);
        ShowWindow(window->hwnd, SW_SHOWMAXIMIZED);
        break;
    case ShowMode::minimized:
        // A window owned by the application goes down with it: the window is shown, then the
        // application minimised, which takes its pop-ups away until it is restored.
        ShowWindow(window->hwnd, SW_SHOWNOACTIVATE);
        if (HWND application = win32::application_window()) {
            ShowOwnedPopups(application, FALSE);
            ShowWindow(application, SW_SHOWMINNOACTIVE);
        }
        break;
    }
}

void hide_window(Window* window) { ShowWindow(window->hwnd, SW_HIDE); }

Rect client_rect(Window* window)
{
    RECT rect{};
    GetClientRect(window->hwnd, &rect);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void set_capture(Window* window) { SetCapture(window->hwnd); }

void release_capture() { ReleaseCapture(); }

Window* capture_window() { return win32::window_from_handle(GetCapture()); }

// WinExec keeps the splash up over the start until the started program is ready for input.
void leave_screen_for_start() {}
void return_to_screen_after_start() {}

}  // namespace platform
