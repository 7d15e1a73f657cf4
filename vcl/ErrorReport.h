#pragma once
// The text of the error report.

#include <string>
#include <string_view>

// The message as the report shows it: a full stop is added unless the message is empty or its
// last character is "." or sorts before it (such as "!" or ")").
std::string ErrorReportText(std::string_view message);
