/* Preloaded into a program the start-up benchmark runs, to count the replies it waits for.
 *
 *   REPLY_COUNTER_LOG=FILE LD_PRELOAD=reply_counter.so PROGRAM...
 *
 * Every Xlib call that needs the server's answer ends in xcb_wait_for_reply or
 * xcb_wait_for_reply64, and so do libxcb's own *_reply functions (through libxcb's PLT). A wait
 * is a round trip to the server only when its answer has not come in yet: then libxcb polls
 * the connection, which the counter sees too. Each wait appends one record to FILE, and so
 * does the program's first request to map a window (the picture cannot be on screen before
 * it), through Xlib or libxcb. Without the variable nothing is written.
 */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "reply_counter.h"

typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_generic_error_t xcb_generic_error_t;
typedef struct _XDisplay Display;
typedef unsigned long XID;

static int log_fd = -1;
static int map_recorded;
static __thread int in_wait, polled;

__attribute__((constructor)) static void open_log(void)
{
    const char* path = getenv("REPLY_COUNTER_LOG");
    if (path && *path)
        log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

static void record(int32_t kind, int64_t began)
{
    if (log_fd < 0)
        return;
    struct reply_record r = {began, kind, 0};
    /* One write per record: O_APPEND keeps the records whole. */
    if (write(log_fd, &r, sizeof r) != (ssize_t)sizeof r)
        log_fd = -1;
}

static int64_t now_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void* next_function(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

/* libxcb waits for the server in poll(): seen during a wait, the wait was a round trip. */
int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*next)(struct pollfd*, nfds_t, int);
    if (!next)
        next = (int (*)(struct pollfd*, nfds_t, int))next_function("poll");
    if (in_wait)
        polled = 1;
    return next(fds, count, timeout);
}

#define WAIT_WRAPPER(name, sequence_type)                                                     \
    void* name(xcb_connection_t* c, sequence_type request, xcb_generic_error_t** e)           \
    {                                                                                         \
        static void* (*next)(xcb_connection_t*, sequence_type, xcb_generic_error_t**);        \
        if (!next)                                                                            \
            next = (void* (*)(xcb_connection_t*, sequence_type, xcb_generic_error_t**))       \
                next_function(#name);                                                         \
        int64_t began = now_ns();                                                             \
        in_wait = 1;                                                                          \
        polled = 0;                                                                           \
        void* reply = next(c, request, e);                                                    \
        in_wait = 0;                                                                          \
        record(polled ? REPLY_RECORD_ROUND_TRIP : REPLY_RECORD_ANSWERED, began);              \
        return reply;                                                                         \
    }

WAIT_WRAPPER(xcb_wait_for_reply, unsigned int)
WAIT_WRAPPER(xcb_wait_for_reply64, uint64_t)

#define MAP_WRAPPER(name)                                                                     \
    int name(Display* d, XID w)                                                               \
    {                                                                                         \
        static int (*next)(Display*, XID);                                                    \
        if (!next)                                                                            \
            next = (int (*)(Display*, XID))next_function(#name);                              \
        if (!map_recorded) {                                                                  \
            map_recorded = 1;                                                                 \
            record(REPLY_RECORD_MAP, now_ns());                                               \
        }                                                                                     \
        return next(d, w);                                                                    \
    }

MAP_WRAPPER(XMapWindow)
MAP_WRAPPER(XMapRaised)

/* libxcb's map requests; Xlib's do not go through them. */
typedef struct {
    unsigned int sequence;
} xcb_void_cookie_t;

#define XCB_MAP_WRAPPER(name)                                                                 \
    xcb_void_cookie_t name(xcb_connection_t* c, uint32_t w)                                   \
    {                                                                                         \
        static xcb_void_cookie_t (*next)(xcb_connection_t*, uint32_t);                        \
        if (!next)                                                                            \
            next = (xcb_void_cookie_t(*)(xcb_connection_t*, uint32_t))next_function(#name);   \
        if (!map_recorded) {                                                                  \
            map_recorded = 1;                                                                 \
            record(REPLY_RECORD_MAP, now_ns());                                               \
        }                                                                                     \
        return next(c, w);                                                                    \
    }

XCB_MAP_WRAPPER(xcb_map_window)
XCB_MAP_WRAPPER(xcb_map_window_checked)
