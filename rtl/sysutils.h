#pragma once
// The runtime's error object: every failure the program reports is one of these, raised where
// it is detected and caught only by the application's event loop.

#include <stdexcept>
#include <string>

// The message of a failed allocation, whatever the allocator called it.
constexpr const char* SOutOfMemory = "Out of memory";

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
