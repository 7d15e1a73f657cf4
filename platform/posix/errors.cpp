#include "errors.h"

#include <cerrno>

namespace platform::posix {

int windows_error_code(int errno_value)
{
    switch (errno_value) {
    case ENOENT: return 2;          // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;         // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;          // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM: return 5;           // ERROR_ACCESS_DENIED
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ELOOP: return 1921;        // ERROR_CANT_RESOLVE_FILENAME
    case EIO: return 1117;          // ERROR_IO_DEVICE
    default: return errno_value;
    }
}

}  // namespace platform::posix
