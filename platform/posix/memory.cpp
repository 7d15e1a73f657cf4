#include <sys/mman.h>

#include <cstdint>

#include "platform.h"

namespace platform {

void advise_large_buffer(void* data, std::size_t size)
{
    // Only whole large pages inside the buffer can be advised; the edges keep small pages.
    constexpr std::uintptr_t large_page = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = (begin + size) & ~(large_page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace platform
