// Resources of the executable: RCDATA by name.

#include <windows.h>

#include "platform.h"

namespace platform {

std::string_view find_resource(const char* name)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name, RT_RCDATA);
    if (!info)
        return {};
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const char*>(data), SizeofResource(module, info)};
}

}  // namespace platform
