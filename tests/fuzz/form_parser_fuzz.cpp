// The form syntax parser on any text: an object tree or an Exception, nothing else.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FormParser.h"
#include "sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        ParseFormText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
    }
    return 0;
}
