/*
 * Converts between UTF-8 bytes and wide text, and handles fixed-width text fields and hex numbers.
 * ToWide and CutUtf8 both step through their input with decodeUtf8 and treat a byte it rejects as
 * a character of its own, so bad input moves them on by one byte instead of stopping them.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length or 0 if invalid.
size_t decodeUtf8(const std::string& s, size_t i, char32_t& out) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t length;
    char32_t value;
    if (c < 0x80) {
        out = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest value that needs each length, indexed by the length. C0 80 decodes to 0, which
    // is below 0x80, so this overlong form is refused; surrogate values are refused as well.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

}  // namespace

std::wstring ToWide(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        size_t length = decodeUtf8(bytes, i, c);
        if (length == 0) {
            // A stray byte E9 becomes U+00E9, which ToNarrow writes as C3 A9, so such text does
            // not come back byte for byte.
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            text += static_cast<wchar_t>(c);
            i += length;
        }
    }
    return text;
}

std::string ToNarrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        char32_t c;
        size_t length = std::max<size_t>(decodeUtf8(text, end, c), 1);
        // A character goes in whole or not at all: "é" takes two bytes, so "aé" cut to 2 bytes
        // gives "a".
        if (end + length > maxBytes) break;
        end += length;
    }
    return text.substr(0, end);
}

std::string FieldText(const uint8_t* field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

void SetField(uint8_t* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    // Text as long as the field or longer leaves no closing zero; FieldText stops at the width for
    // that case.
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

uint32_t ReadHex(std::wstring_view text) {
    auto digitOf = [](wchar_t c) {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // The prefix is skipped only when a hex digit follows; "0x" alone reads its 0, stops at the x
    // and gives 0.
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        digitOf(text[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = digitOf(text[i]);
        if (digit < 0) break;
        // Past eight digits the first ones are shifted out: "123456789" gives 0x23456789.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    // Unsigned arithmetic wraps around, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - value : value;
}
