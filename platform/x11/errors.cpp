// What happens when the display fails: a caller would take the status 1 of a program that ends
// on its own for the status of a launch, so a lost connection (the server gone, the connection
// killed by another client) and a protocol error the program cannot live with end it with the
// display-failure status instead. A window that is already gone is no failure: it is a window
// destroyed by someone else, which the program hears of by its DestroyNotify, or a window of
// another client that the program only looked at.

#include "x11.h"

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

// The errors a window that is gone brings: any request naming it, and the focus given to a
// window that is no longer viewable.
bool window_gone(const xcb_generic_error_t& e)
{
    return e.error_code == XCB_WINDOW || e.error_code == XCB_DRAWABLE ||
           (e.major_code == XCB_SET_INPUT_FOCUS && e.error_code == XCB_MATCH);
}

// The core protocol's names of its errors.
const char* error_name(int code)
{
    static const char* const names[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap",  "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess",  "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength",  "BadImplementation",
    };
    return code >= 0 && code < int(std::size(names)) ? names[code] : "an extension's error";
}

}  // namespace

void connection_lost() { display_failed("The connection to the X display was lost."); }

void check_connection()
{
    if (xcb_connection_has_error(connection().xcb))
        connection_lost();
}

void handle_error(const xcb_generic_error_t& e)
{
    if (window_gone(e))
        return;
    char message[256];
    std::snprintf(message, sizeof message, "X protocol error: %s (request %d.%d, resource 0x%x).",
                  error_name(e.error_code), e.major_code, e.minor_code, e.resource_id);
    display_failed(message);
}

xcb_generic_event_t* next_event()
{
    xcb_connection_t* c = xcb();
    for (;;) {
        // What is queued goes to the server before the program waits for its answer.
        xcb_generic_event_t* event = xcb_poll_for_queued_event(c);
        if (!event) {
            xcb_flush(c);
            event = xcb_wait_for_event(c);
        }
        if (!event)
            connection_lost();
        if (event->response_type != 0)
            return event;
        handle_error(*reinterpret_cast<xcb_generic_error_t*>(event));
        std::free(event);
    }
}

}  // namespace platform::x11
