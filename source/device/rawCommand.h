// Hand-typed command reports for the developer tools: the text a user types
// ("45 00 01") turned into a 64-byte request, and the answer turned back into
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/protocol.h"

// The request a command text stands for (UTF-8 text).
//
// Byte 0 is the command code: the first two characters of the text. Data
// bytes follow from character 2 on, at most 63 of them: before each pair of
// characters one space is passed over, then the (up to) two characters at the
// position make the next byte. So "45 00 01" and "450001" give the same
// request, and a second space between two pairs becomes the first character of
// the next pair. Each piece is read as a hexadecimal number (leading white
// space, a sign and a "0x" prefix accepted, reading stops at the first
// character that is not a hex digit, nothing readable gives 0) and its low
// 8 bits are the byte. Unused bytes are zero. Positions count characters, not
// bytes; bytes that are not valid UTF-8 count as one character each.
std::array<std::uint8_t, 64> ParseRawCommand(std::string_view text);

// The answer as text: every one of its 64 bytes as "%02X" and one space.
std::string FormatRawResponse(const std::array<std::uint8_t, 64>& response);

// What the response box shows when a raw command fails.
inline constexpr const char* RawCommandFailedText = "Sending Command Failed.";

// Sends the request of a command text to a device index of the command
// channel (the whole 64-byte report) and puts the answer's text, or
// RawCommandFailedText, into `responseText`.
ResultCode SendRawCommand(int deviceIndex, std::string_view text, std::string& responseText);
