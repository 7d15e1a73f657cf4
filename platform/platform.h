#pragma once
// Every service the program asks of the operating system. One backend per OS implements it
// (platform/win32 on Windows; platform/linux and platform/x11 on Linux); the build picks it.
// Nothing here names an OS type: handles are opaque, error numbers are Windows system error codes.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// ---- files

struct File;

// Opens an existing file for reading; other readers may share it, writers may not. Only a
// regular file on a disk opens: anything else is access denied.
// Returns 0 and sets *file, or a Windows system error code (2 not found, 5 access denied,
// 32 in use by a writer...). The name is resolved against the current working directory.
int open_for_reading(const char* name, File** file);

// Reads up to size bytes; *got == 0 at the end of the file. Returns 0 or an error code.
int read(File* file, void* buffer, std::size_t size, std::size_t* got);

// Closes and frees the file. Returns 0 or an error code; the handle is gone either way.
int close(File* file);

// ---- processes

// Makes the process safe to go on with; the first thing the program does, before anything
// opens a file or loads a library. The standard streams 0, 1 and 2 are open afterwards
// (on /dev/null where the starter closed them), so no connection or file ends up being
// written to as standard error; libraries are loaded from the system's folder only.
void prepare_process();

// A bound in bytes past which no command line can be started, so the reader of the launch file
// stops there. On Linux it is the line's own limit: the system's argument limit (sysconf's
// ARG_MAX, at most 6 MiB). On Windows the limit is 32,766 characters, which start_command checks
// itself; the bound is the most bytes they take (3 each in UTF-8, 98,298 bytes, or more in an
// ANSI code page of longer characters).
std::size_t longest_command_line();

// Starts a complete command line with a Windows show state; the outcome is not reported. An empty
// line starts nothing, and so does one the system cannot start whole (longer than its limit, or
// on Linux with a word longer than one argument may be).
// Linux: the line is split into words (shell quoting, no expansion) and started by posix_spawn in
// a session of its own, with every signal at its default and only the standard streams of the
// launcher's descriptors; the call returns once the new process has executed the command, and
// the program is not waited for after that. The show state is not used.
// Windows: WinExec for a line in the ANSI code page, CreateProcessW for a line that is valid
// UTF-8 beyond ASCII; neither passes the launcher's handles on. Either way the call waits until
// the started program is ready for input, up to about 30 s, and not for its end.
void start_command(const char* command_line, int show_state);

// Ends the process at once with the status; the shutdown work has been done by then.
[[noreturn]] void end_process(int status);

// The show command the program was started with (1 normal, 3 maximised, 7 minimised...).
int startup_show_command();

// ---- resources linked into the executable

// The bytes of the named resource: RCDATA on Windows, linked-in data elsewhere.
// Empty when there is none of that name.
std::string_view find_resource(const char* name);

// ---- display

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Color, Color) = default;
};

// Connects to the display. Throws std::runtime_error when there is none. Once connected, a
// display that fails (the connection lost, a protocol error the program cannot go on from) ends
// the process at once with the display-failure status and a line on standard error.
void open_display();
// Ends the program's use of the display just before the process ends: what is queued reaches
// the server, and the connection ends with the process. Every window must be gone by then.
void close_display();

// Bits per pixel times planes of the screen.
int display_bits_per_pixel();
// Pixels per logical inch of the screen.
int screen_dpi();
// Height in pixels of the digit 0 in the named font at the given pixel height (the em height,
// as a negative Windows font height gives it).
int digit_height(const char* font_name, int pixel_height);
// The rectangle of the primary monitor, in virtual-desktop coordinates.
Rect primary_monitor();

// The colour of the system's button face.
Color button_face_color();

// ---- windows

struct Window;

enum class MouseButton { left, middle, right };

// What a window reports to its owner. Called from inside handle_message(); an exception
// thrown here leaves handle_message() unchanged.
class WindowEvents {
public:
    virtual void paint(const Rect& dirty) = 0;
    virtual void mouse_down(MouseButton button, int x, int y) = 0;
    virtual void mouse_up(MouseButton button, int x, int y) = 0;
    // The window's close command (WM_CLOSE, WM_DELETE_WINDOW).
    virtual void close_requested() = 0;
    // The capture was taken away by the system or by cancel_capture().
    virtual void capture_lost() = 0;
    // The window was destroyed by someone else (another client of an X server can do that);
    // it is gone from the screen, and only destroy_window() is still asked of its handle.
    virtual void destroyed() = 0;

protected:
    ~WindowEvents() = default;
};

struct WindowSpec {
    const char* caption = "";
    // The top left corner, in virtual-desktop coordinates: some window managers (weston's)
    // take a window's place from its creation only.
    int left = 0;
    int top = 0;
    int client_width = 0;
    int client_height = 0;
};

// Creates the application's hidden owner window (the task-bar entry) with the title.
// Where the system has no such thing this only remembers the title.
void create_application_window(const char* title);
void destroy_application_window();

// Creates a hidden, borderless, not resizable top-level window owned by the application
// window, with the program's icon (resource "MAINICON").
Window* create_window(const WindowSpec& request, WindowEvents* events);
void destroy_window(Window* window);

enum class ShowMode { normal, maximized, minimized };

// Shows the window (and gives it the focus when shown normally).
void show_window(Window* window, ShowMode mode);
// Hides the window without destroying it.
void hide_window(Window* window);
// The current client size (changes when maximised).
Rect client_rect(Window* window);

// The mouse capture: all pointer events go to the window until released.
void set_capture(Window* window);
void release_capture();
// The window holding the capture, or nullptr.
Window* capture_window();

// Takes the program's windows off the screen before a command start that the program ends
// after. On Linux the start returns only once the new process has executed the command, which on
// a busy machine takes milliseconds, and the click is to be seen at once: the splash goes first.
// On Windows it does nothing: the start returns only once the started program is ready for input
// (or a time-out has passed), so the splash stays up over that program's start, as a splash
// should.
void leave_screen_for_start();
// Puts back what leave_screen_for_start() took off, when the start raised instead (memory ran
// out) and the program goes on.
void return_to_screen_after_start();

// ---- drawing, only inside WindowEvents::paint

// A picture in memory, rows top down: 3 bytes r, g, b per pixel, or with a palette
// one byte per pixel indexing it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<Color> palette;
};

void fill_rect(Window* window, const Rect& rect, Color color);
// Draws the image with its top left corner at x, y, clipped to clip and to the client area.
void draw_image(Window* window, const Image& image, int x, int y, const Rect& clip);

// ---- events

// Waits for the next message for any window of the program and dispatches it.
// An exception thrown by a WindowEvents handler is rethrown from here, after the
// system's own dispatch has been left.
void handle_message();

// ---- error report

// A modal message box owned by the application window: the text, the caption, one OK
// button and the stop icon. Every window of the program takes no input while it is up;
// returns when it is dismissed.
void show_error_box(const char* text, const char* caption);

}  // namespace platform
