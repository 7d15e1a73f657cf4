// Starting a command and ending the process on Windows.

#include <windows.h>

#include "platform.h"

namespace platform {

namespace {

// A command line holds at most 32,767 UTF-16 characters with its terminating zero.
constexpr int kCommandLineChars = 32767;

}  // namespace

void prepare_process()
{
    // DLLs that the system's own DLLs load later are looked for in System32 only, never in the
    // program's folder or the working directory, where anybody may have put one. Windows 8 has
    // the call, Vista and 7 only with update KB2533623, so it is looked up rather than imported.
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    const auto set_default_dll_directories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set_default_dll_directories) {
        set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
        return;
    }
    // Without it, the empty DLL directory at least takes the working directory out of the
    // search (XP SP1 and later); the program's own folder is still searched first.
    SetDllDirectoryW(L"");
}

std::size_t longest_command_line()
{
    // In bytes of the ANSI code page: a character of it takes at most MaxCharSize bytes.
    CPINFO info{};
    const UINT bytes_per_char = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? info.MaxCharSize : 1;
    return static_cast<std::size_t>(kCommandLineChars - 1) * bytes_per_char;
}

void start_command(const char* command_line, int show_state)
{
    // Windows refuses a longer line; some versions of WinExec cut it instead and start the
    // program without the tail of its arguments. Neither is the command of the file.
    const int chars = MultiByteToWideChar(CP_ACP, 0, command_line, -1, nullptr, 0);
    if (chars <= 0 || chars > kCommandLineChars)
        return;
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
