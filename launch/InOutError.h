#pragma once
// The I/O error of the launch file: a Windows system error code and the runtime's message for it.

#include <cstdint>
#include <string>

#include "sysutils.h"

// The message the runtime shows for an I/O error code, without a full stop.
std::string InOutErrorMessage(std::int32_t code);

class EInOutError : public Exception {
public:
    explicit EInOutError(std::int32_t code) : Exception(InOutErrorMessage(code)), ErrorCode(code) {}
    std::int32_t ErrorCode;
};
