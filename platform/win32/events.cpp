// The window procedures and the message loop's single step. Errors raised by the program's
// handlers are caught before they reach the system's dispatch code, which no C++ exception may
// cross, and are raised again once the dispatch has returned.

#include <windowsx.h>

#include <exception>
#include <stdexcept>

#include "gui.h"

namespace platform {
namespace win32 {
namespace {

std::exception_ptr pending_exception;

void keep_exception()
{
    // The first error is the one to report; what follows from it is noise.
    if (!pending_exception)
        pending_exception = std::current_exception();
}

void rethrow_pending_exception()
{
    if (pending_exception) {
        std::exception_ptr error = pending_exception;
        pending_exception = nullptr;
        std::rethrow_exception(error);
    }
}

// Ends the paint even when the handler throws, so the window is not painted again at once.
class PaintScope {
public:
    explicit PaintScope(Window* window) : window_(window)
    {
        window_->paint_dc = BeginPaint(window_->hwnd, &paint_);
    }
    ~PaintScope()
    {
        window_->paint_dc = nullptr;
        EndPaint(window_->hwnd, &paint_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    Rect dirty() const
    {
        const RECT& r = paint_.rcPaint;
        return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

private:
    Window* window_;
    PAINTSTRUCT paint_{};
};

bool button_of(UINT message, MouseButton* button, bool* down)
{
    switch (message) {
    case WM_LBUTTONDOWN: *button = MouseButton::left; *down = true; return true;
    case WM_LBUTTONUP: *button = MouseButton::left; *down = false; return true;
    case WM_MBUTTONDOWN: *button = MouseButton::middle; *down = true; return true;
    case WM_MBUTTONUP: *button = MouseButton::middle; *down = false; return true;
    case WM_RBUTTONDOWN: *button = MouseButton::right; *down = true; return true;
    case WM_RBUTTONUP: *button = MouseButton::right; *down = false; return true;
    default: return false;
    }
}

// Passes one message to the window's events; false when the system's default handling is
// wanted instead.
bool deliver(Window* window, UINT message, WPARAM, LPARAM lparam)
{
    MouseButton button{};
    bool down = false;
    if (button_of(message, &button, &down)) {
        // Signed: with the capture held the pointer may be left of or above the window.
        const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        if (down)
            window->events->mouse_down(button, x, y);
        else
            window->events->mouse_up(button, x, y);
        return true;
    }
    switch (message) {
    case WM_PAINT: {
        PaintScope scope(window);
        window->events->paint(scope.dirty());
        return true;
    }
    case WM_ERASEBKGND:
        // The paint covers every pixel; erasing first would only flicker.
        return true;
    case WM_CLOSE:
        // The program decides what closing means; the default would destroy the window.
        window->events->close_requested();
        return true;
    case WM_CAPTURECHANGED:
        // Sent whoever ends the capture, the program's own release_capture() included.
        window->events->capture_lost();
        return false;
    default:
        return false;
    }
}

}  // namespace

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window* window = window_from_handle(hwnd);
    if (!window || !window->events)
        return DefWindowProcA(hwnd, message, wparam, lparam);
    try {
        if (deliver(window, message, wparam, lparam))
            return message == WM_ERASEBKGND ? 1 : 0;
    } catch (...) {
        keep_exception();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK application_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE:
        // Closing the task-bar entry closes the application's main window.
        if (Window* main = main_window())
            PostMessageA(main->hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS:
        // The owner window is never used itself: the focus belongs to the main window.
        if (Window* main = main_window(); main && IsWindowVisible(main->hwnd) &&
                                          IsWindowEnabled(main->hwnd))
            SetFocus(main->hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_RESTORE) {
            const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
            ShowOwnedPopups(hwnd, TRUE);
            return result;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace win32

void handle_message()
{
    // An error from a message the system sent outside the dispatch (while a window was
    // shown or the capture released) is reported now.
    win32::rethrow_pending_exception();
    MSG message;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1)
        throw std::runtime_error("Cannot read the message queue");
    if (got == 0)
        return;  // WM_QUIT: the program ends by its own rules, not by this message
    TranslateMessage(&message);
    DispatchMessageA(&message);
    win32::rethrow_pending_exception();
}

}  // namespace platform
