#include "errors.h"

#include <cerrno>

namespace platform::posix {

// Every errno that opening, examining, reading or closing a file can give has a code here:
// an errno passed on as it is would read as an unrelated Windows code (ENXIO, 6, is
// ERROR_INVALID_HANDLE there).
int windows_error_code(int errno_value)
{
    switch (errno_value) {
    case ENOENT: return 2;          // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;         // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;          // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case ENXIO:                     // a socket, or a device without its driver
    case ENODEV:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENOKEY:                    // an encrypted file whose key is not loaded
    case EKEYEXPIRED:
    case EKEYREVOKED: return 5;     // ERROR_ACCESS_DENIED
    case EBADF: return 6;           // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;          // ERROR_NOT_ENOUGH_MEMORY
    case ENOMEDIUM: return 21;      // ERROR_NOT_READY
    case EWOULDBLOCK: return 32;    // ERROR_SHARING_VIOLATION
    case ENOSPC: return 39;         // ERROR_HANDLE_DISK_FULL
    case EOPNOTSUPP:
    case ENOSYS: return 50;         // ERROR_NOT_SUPPORTED: a user-space file system without reads
    case ESTALE:
    case ENOLINK:
    case ENOTCONN:                  // a network or user-space file system that went away
    case ECONNABORTED:
    case ECONNRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH: return 55;   // ERROR_DEV_NOT_EXIST
    case EINVAL: return 87;         // ERROR_INVALID_PARAMETER
    case ETIMEDOUT: return 121;     // ERROR_SEM_TIMEOUT
    case ESPIPE: return 132;        // ERROR_SEEK_ON_DEVICE: a pipe behind a file's name
    case EBUSY: return 170;         // ERROR_BUSY
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EFBIG:
    case EOVERFLOW: return 223;     // ERROR_FILE_TOO_LARGE
    case EINTR:
    case ECANCELED: return 1223;    // ERROR_CANCELLED
    case EDQUOT: return 1295;       // ERROR_DISK_QUOTA_EXCEEDED
    case EUCLEAN:                   // file system damaged
    case EBADMSG: return 1392;      // ERROR_FILE_CORRUPT
    case ELOOP: return 1921;        // ERROR_CANT_RESOLVE_FILENAME
    case EIO:
    case EPROTO:                    // a network or user-space file system's protocol fault
    case EREMOTEIO:
    case ENODATA:
    case EHWPOISON: return 1117;    // ERROR_IO_DEVICE
    default: return errno_value;
    }
}

}  // namespace platform::posix
