// A DLL someone put where the launcher must not look for one: named like a system DLL that is
// loaded while a window is made, it leaves "planted-dll-loaded.txt" in the working directory
// as soon as it is loaded.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE sign = CreateFileA("planted-dll-loaded.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (sign != INVALID_HANDLE_VALUE)
            CloseHandle(sign);
    }
    return TRUE;
}
