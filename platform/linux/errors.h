#pragma once
// errno values as the Windows system error codes that mean the same failure, so that one failure
// reads the same on every system.

namespace platform::posix {

int windows_error_code(int errno_value);

}  // namespace platform::posix
