// Conversions between the wide strings shown to the user and the narrow
// bytes that go to the device, files and libraries (UTF-8 here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

// UTF-8 to wide. Bytes that are not valid UTF-8 are taken as Latin-1, so
// nothing a device or file sends is lost.
std::wstring ToWide(const std::string& bytes);

// Wide to UTF-8.
std::string ToNarrow(const std::wstring& text);

// A fixed-width, zero-padded text field: the bytes up to the first zero.
std::string FieldText(const uint8_t* field, size_t width);

// The longest start of a UTF-8 text that fits into maxBytes without splitting
// a character. Bytes that are not valid UTF-8 count as one character each.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// Copies text into a fixed-width field, cut to the width and zero-padded.
void SetField(uint8_t* field, size_t width, const std::string& text);

// A hexadecimal number at the start of a text whose leading white space the
// caller has passed over: an optional sign, a "0x" prefix when a digit follows
// it, then digits up to the first character that is not one. Wraps around in
// 32 bits; 0 when there are no digits.
uint32_t ReadHex(std::wstring_view text);

// swprintf into a wide string, for short texts (up to 127 characters); an
// empty string when the text does not fit or the format fails.
template <class... Args>
std::wstring FormatWide(const wchar_t* format, Args... args) {
    wchar_t buffer[128];
    const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format, args...);
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}
