// A window manager that alone decides which window is on top and which has the keyboard, for the
// black-box cases, as managers with focus-stealing prevention do: a click raises the window
// clicked and gives it the focus (as i3 and sway do with a floating window, dialogs' owners
// included); a client's request to restack a window is refused; a client that moves the focus
// elsewhere has it taken back. Only the EWMH's activation request (_NET_ACTIVE_WINDOW) raises a
// window and gives it the focus at a client's asking.
// Usage: strict_manager
// It prints "managing" once it is in charge of the screen, and "refused restack WINDOW",
// "refused focus WINDOW" and "activated WINDOW" (ids in hex) as it acts.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <set>

#include "take_charge.h"

namespace {

class Manager {
public:
    explicit Manager(Display* display)
        : display_(display), root_(DefaultRootWindow(display)),
          active_window_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
    {
    }

    void announce();
    void handle(const XEvent& event);

private:
    void focus(Window w);

    Display* display_;
    Window root_;
    Atom active_window_;
    std::set<Window> managed_;
    Window chosen_ = None;  // the window the manager gave the keyboard to
};

// The EWMH check window, so that clients know a manager that takes activation requests is up.
void Manager::announce()
{
    Window check = XCreateSimpleWindow(display_, root_, -1, -1, 1, 1, 0, 0, 0);
    Atom supporting = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window w : {root_, check})
        XChangeProperty(display_, w, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&active_window_), 1);
    // Every press on the screen comes here first (the pointer held until it is let through).
    XGrabButton(display_, AnyButton, AnyModifier, root_, False, ButtonPressMask, GrabModeSync, GrabModeAsync,
                None, None);
}

void Manager::focus(Window w)
{
    chosen_ = w;
    XRaiseWindow(display_, w);
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
}

void Manager::handle(const XEvent& event)
{
    switch (event.type) {
    case MapRequest: {
        Window w = event.xmaprequest.window;
        managed_.insert(w);
        XSelectInput(display_, w, FocusChangeMask);
        XMapWindow(display_, w);
        focus(w);
        break;
    }
    case ConfigureRequest: {
        const XConfigureRequestEvent& request = event.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        changes.border_width = request.border_width;
        const unsigned long restack = CWSibling | CWStackMode;
        if (request.value_mask & restack)
            std::printf("refused restack %#lx\n", request.window);
        XConfigureWindow(display_, request.window, static_cast<unsigned int>(request.value_mask & ~restack),
                         &changes);
        break;
    }
    case ClientMessage:
        if (event.xclient.message_type == active_window_ && managed_.count(event.xclient.window)) {
            std::printf("activated %#lx\n", event.xclient.window);
            focus(event.xclient.window);
        }
        break;
    case ButtonPress: {
        Window clicked = event.xbutton.subwindow;
        if (managed_.count(clicked))
            focus(clicked);
        XAllowEvents(display_, ReplayPointer, event.xbutton.time);
        break;
    }
    case FocusIn: {
        Window now;
        int revert;
        XGetInputFocus(display_, &now, &revert);
        if (chosen_ != None && now != chosen_ && managed_.count(now)) {
            std::printf("refused focus %#lx\n", now);
            XSetInputFocus(display_, chosen_, RevertToPointerRoot, CurrentTime);
        }
        break;
    }
    case UnmapNotify:
    case DestroyNotify: {
        Window w = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
        if (w == chosen_)
            chosen_ = None;
        if (event.type == DestroyNotify)
            managed_.erase(w);
        break;
    }
    default:
        break;
    }
}

}  // namespace

int main(int, char** argv)
{
    Display* display = take_charge_of_screen(argv[0], SubstructureNotifyMask);
    if (!display)
        return 2;
    Manager manager(display);
    manager.announce();
    XSync(display, False);
    std::printf("managing\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        manager.handle(event);
        std::fflush(stdout);
        XFlush(display);
    }
}
