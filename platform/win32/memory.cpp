#include "platform.h"

namespace platform {

// Large pages need a privilege on Windows that a desktop program does not hold.
void advise_large_buffer(void*, std::size_t) {}

}  // namespace platform
