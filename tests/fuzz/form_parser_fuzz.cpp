// The form syntax parser on any text: an object tree or an Exception, nothing else. A tree it
// gives is what the build would convert: written as the binary form stream (or refused with an
// Exception) and read back, it is the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FormParser.h"
#include "FormStream.h"
#include "FormWriter.h"
#include "sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TObjectEntry tree;
    std::string stream;
    try {
        tree = ParseFormText(std::string_view(reinterpret_cast<const char*>(data), size));
        stream = WriteFormStream(tree);
    } catch (const Exception&) {
        return 0;
    }
    if (!(ReadFormStream(stream) == tree))
        std::abort();
    return 0;
}
