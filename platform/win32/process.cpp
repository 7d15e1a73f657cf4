// Starting a command and ending the process on Windows.

#include <windows.h>

#include "platform.h"

namespace platform {

void start_command(const char* command_line, int show_state)
{
    // WinExec splits the line and finds the program itself; its result is not looked at.
    WinExec(command_line, static_cast<UINT>(show_state));
}

void end_process(int status) { ExitProcess(static_cast<UINT>(status)); }

int startup_show_command()
{
    STARTUPINFOA info{};
    info.cb = sizeof info;
    GetStartupInfoA(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace platform
