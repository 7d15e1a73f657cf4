// Starting a command line on Windows. A line in the ANSI code page goes to WinExec as it stands.
// A line that is valid UTF-8 with characters beyond ASCII (as today's Notepad saves a file) is
// started as the Unicode line it spells, the way WinExec starts its own: text in an ANSI code
// page with letters beyond ASCII is almost never valid UTF-8, so the two do not meet.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform.h"

namespace platform {

namespace {

// A command line holds at most 32,767 UTF-16 characters with its terminating zero.
constexpr int kCommandLineChars = 32767;
// A character of the first 65,536 takes up to 3 bytes in UTF-8; those beyond, 4 bytes for two
// UTF-16 characters.
constexpr UINT kUtf8BytesPerChar = 3;
// How long WinExec waits for the started program to be ready for input; Microsoft gives no
// figure, Wine's WinExec waits this long.
constexpr DWORD kInputIdleWait = 30000;

bool beyond_ascii(const char* line)
{
    return std::any_of(line, line + std::strlen(line), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The UTF-16 characters of the line with its terminating zero, read in the code page; 0 where
// the line is not valid text of it (for UTF-8 the system's decoder is strict: no overlong forms,
// no encoded surrogates).
int wide_chars(UINT code_page, const char* line)
{
    return MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, line, -1, nullptr, 0);
}

// Starts the Unicode line as WinExec starts the ANSI one: the program found by the same search
// (CreateProcess with no program name), the show state given, no handles inherited (WinExec
// passes none on either), the launcher's working folder and environment, and a wait until the
// program is ready for input; the outcome is not looked at.
void start_unicode(const char* utf8_line, int chars, int show_state)
{
    std::wstring line(static_cast<std::size_t>(chars), L'\0');  // CreateProcessW may write to it
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_line, -1, line.data(), chars);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show_state);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return;
    WaitForInputIdle(started.hProcess, kInputIdleWait);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

}  // namespace

std::size_t longest_command_line()
{
    // In bytes: of the ANSI code page, a character takes at most MaxCharSize bytes; of UTF-8, 3.
    CPINFO info{};
    const UINT ansi_bytes_per_char = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? info.MaxCharSize : 1;
    return static_cast<std::size_t>(kCommandLineChars - 1) * std::max(ansi_bytes_per_char, kUtf8BytesPerChar);
}

void start_command(const char* command_line, int show_state)
{
    // Windows refuses a longer line; some versions of WinExec cut it instead and start the
    // program without the tail of its arguments. Neither is the command of the file.
    if (beyond_ascii(command_line)) {
        const int chars = wide_chars(CP_UTF8, command_line);
        if (chars > 0) {
            if (chars <= kCommandLineChars)
                start_unicode(command_line, chars, show_state);
            return;
        }
    }
    const int chars = wide_chars(CP_ACP, command_line);
    if (chars <= 0 || chars > kCommandLineChars)
        return;
    // WinExec splits the line and finds the program itself; its result is not looked at.
    WinExec(command_line, static_cast<UINT>(show_state));
}

}  // namespace platform
