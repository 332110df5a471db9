/*
 * Turns typed hexadecimal text into a full request, sends it through Transact and renders the
 * answer as text. The parser reports no errors: whatever is typed becomes some request, which is
 * then sent.
 */
#include "device/rawCommand.h"

#include <cstdio>

#include "base/text.h"

namespace {

constexpr int MaxDataBytes = 63;

bool isBlank(wchar_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One piece of text read as a hexadecimal number, cut to its low 8 bits.
uint8_t parseHexByte(std::wstring_view piece) {
    size_t i = 0;
    while (i < piece.size() && isBlank(piece[i])) ++i;
    return static_cast<uint8_t>(ReadHex(piece.substr(i)) & 0xFF);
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
        // In "45 00 01" position 2 is a space, so byte 1 comes from characters 3 and 4; position 5
        // is the next space and byte 2 comes from 6 and 7. A space at the very end of the text
        // yields a zero byte.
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
    // Two digits, the space and the terminator fill it exactly.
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
    // The request is already complete, so the cursor stands at 64 and a later append would change
    // nothing.
    packet.writeCursor = static_cast<int>(request.size());
    ResultCode result = Transact(packet);
    responseText = result == Result::Success ? FormatRawResponse(packet.response) : RawCommandFailedText;
    return result;
}
