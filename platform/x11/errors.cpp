// What happens when the display fails. Xlib's own handlers end the process with status 1,
// which is the status of a launch: a caller would believe a command was started. A lost
// connection (the server gone, the connection killed by another client) and a protocol error
// the program cannot live with end it with the display-failure status instead. A window that
// is already gone is no failure: it is a window destroyed by someone else, which the program
// hears of by its DestroyNotify, or a window of another client that the program only looked at.

#include "x11.h"

#include <X11/Xproto.h>

#include <cstdio>

#include "constants.h"

namespace platform::x11 {

namespace {

[[noreturn]] void display_failed(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::fflush(nullptr);
    // Nothing more can be asked of the server, the windows' teardown included: it has gone, or
    // it takes the windows away with the connection.
    end_process(kExitFailed);
}

int on_io_error(Display*)
{
    display_failed("The connection to the X display was lost.");
}

// The errors a window that is gone brings: any request naming it, and the focus given to a
// window that is no longer viewable.
bool window_gone(const XErrorEvent& e)
{
    return e.error_code == BadWindow || e.error_code == BadDrawable ||
           (e.request_code == X_SetInputFocus && e.error_code == BadMatch);
}

int on_protocol_error(Display* d, XErrorEvent* e)
{
    if (window_gone(*e))
        return 0;
    char name[128] = "";
    XGetErrorText(d, e->error_code, name, sizeof name);
    char message[256];
    std::snprintf(message, sizeof message, "X protocol error: %s (request %d.%d, resource 0x%lx).", name,
                  e->request_code, e->minor_code, e->resourceid);
    display_failed(message);
}

}  // namespace

void install_error_handlers()
{
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_protocol_error);
}

}  // namespace platform::x11
