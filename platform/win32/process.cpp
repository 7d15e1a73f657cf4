// The process on Windows: made safe at start, its show command, its end.

#include <windows.h>

#include "platform.h"

namespace platform {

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

void end_process(int status) { ExitProcess(static_cast<UINT>(status)); }

int startup_show_command()
{
    STARTUPINFOA info{};
    info.cb = sizeof info;
    GetStartupInfoA(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace platform
