#include "ErrorReport.h"

#include <new>

#include "sysutils.h"

std::string ErrorReportText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string ErrorReportText(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return ErrorReportText(SOutOfMemory);
    return ErrorReportText(error.what());
}
