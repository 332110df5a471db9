#include "device/rawCommand.h"

#include <cstdio>

#include "device/text.h"

namespace {

constexpr int MaxDataBytes = 63;

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One piece of text read as a hexadecimal number, cut to its low 8 bits.
// Pieces are at most two characters long, so no value can overflow.
uint8_t parseHexByte(std::wstring_view piece) {
    size_t i = 0;
    while (i < piece.size() && isBlank(static_cast<char32_t>(piece[i]))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == L'+' || piece[i] == L'-')) negative = piece[i++] == L'-';
    // "0x" counts as a prefix only before a digit; otherwise the 0 is the number.
    if (i + 2 < piece.size() && piece[i] == L'0' && (piece[i + 1] == L'x' || piece[i + 1] == L'X') &&
        hexDigit(static_cast<char32_t>(piece[i + 2])) >= 0)
        i += 2;
    unsigned value = 0;
    for (; i < piece.size(); ++i) {
        int digit = hexDigit(static_cast<char32_t>(piece[i]));
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

std::array<std::uint8_t, 64> ParseRawCommand(std::string_view text) {
    // Positions count characters: work on the decoded text.
    const std::wstring wide = ToWide(std::string(text));
    const std::wstring_view chars(wide);
    std::array<std::uint8_t, 64> request{};
    request[0] = parseHexByte(chars.substr(0, 2));

    size_t position = 2;
    int count = 0;
    while (position < chars.size() && count < MaxDataBytes) {
        if (chars[position] == L' ') ++position;
        request[1 + count] = position < chars.size() ? parseHexByte(chars.substr(position, 2)) : 0;
        ++count;
        position += 2;
    }
    return request;
}

std::string FormatRawResponse(const std::array<std::uint8_t, 64>& response) {
    std::string text;
    text.reserve(3 * response.size());
    char hex[4];
    for (std::uint8_t byte : response) {
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        text += hex;
    }
    return text;
}

ResultCode SendRawCommand(int deviceIndex, std::string_view text, std::string& responseText) {
    const std::array<std::uint8_t, 64> request = ParseRawCommand(text);
    CommandPacket packet(deviceIndex, request[0]);
    packet.request = request;
    packet.writeCursor = static_cast<int>(request.size());
    ResultCode result = Transact(packet);
    responseText = result == Result::Success ? FormatRawResponse(packet.response) : RawCommandFailedText;
    return result;
}
