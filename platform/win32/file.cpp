// Files on Windows: CreateFileA with read sharing only, so a file some process holds open for
// writing does not open (ERROR_SHARING_VIOLATION); error numbers are GetLastError's as they are.

#include <windows.h>

#include "platform.h"

namespace platform {

struct File {
    HANDLE handle;
};

int open_for_reading(const char* name, File** file)
{
    HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    *file = new File{handle};
    return 0;
}

std::uint64_t size_hint(File* file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file->handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

int read(File* file, void* buffer, std::size_t size, std::size_t* got)
{
    // ReadFile takes a 32-bit count; callers read in blocks far below that.
    DWORD count = size > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!ReadFile(file->handle, buffer, count, &done, nullptr)) {
        *got = 0;
        return static_cast<int>(GetLastError());
    }
    *got = done;
    return 0;
}

int close(File* file)
{
    int result = CloseHandle(file->handle) ? 0 : static_cast<int>(GetLastError());
    delete file;
    return result;
}

}  // namespace platform
