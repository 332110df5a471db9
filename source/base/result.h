// Results of the operations of every layer: an integer code, and the message
// the user sees for it.
#pragma once

#include <string>

// Integer result of every device-link operation.
using ResultCode = int;

namespace Result {
constexpr ResultCode Success = 0;
constexpr ResultCode UnknownError = 1;
constexpr ResultCode CommunicationError = 2;
constexpr ResultCode FirmwareLoadError = 3;
constexpr ResultCode FirmwareStorage = 4;
constexpr ResultCode InvalidFirmware = 5;
constexpr ResultCode AudioFileNotFound = 6;
constexpr ResultCode InsufficientMemory = 7;
constexpr ResultCode InvalidConfigFile = 8;
constexpr ResultCode UnsupportedConfigFile = 9;
}  // namespace Result

// The user message of a result code.
std::wstring ResultMessage(ResultCode code);
