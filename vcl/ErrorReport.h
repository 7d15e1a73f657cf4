#pragma once
// The text of the error report.

#include <exception>
#include <string>
#include <string_view>

// The message as the report shows it: a full stop is added unless the message is empty or its
// last character is "." or sorts before it (such as "!" or ")").
std::string ErrorReportText(std::string_view message);

// The report's text for an error that escaped an event handler; a failed allocation
// (std::bad_alloc) reads as the class library's "Out of memory".
std::string ErrorReportText(const std::exception& error);

// The text shown when not even the report's text can be made.
constexpr const char* kOutOfMemoryReport = "Out of memory.";
