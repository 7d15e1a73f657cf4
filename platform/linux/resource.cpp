// Resources linked into the executable: a table the build emits beside the data.

#include <cstring>

#include "platform.h"

namespace {
struct LinkedResource {
    const char* name;
    const char* data;
    std::size_t size;
};
}  // namespace

// Emitted by the build for each executable; ends with an entry whose name is null.
extern "C" const LinkedResource linked_resources[];

namespace platform {

std::string_view find_resource(const char* name)
{
    for (const LinkedResource* r = linked_resources; r->name; ++r)
        if (std::strcmp(r->name, name) == 0)
            return {r->data, r->size};
    return {};
}

}  // namespace platform
