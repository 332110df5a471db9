#include "base/deviceName.h"

#include <cstdint>

std::wstring WithoutControlCharacters(std::wstring name) {
    for (wchar_t& c : name) {
        const auto value = static_cast<uint32_t>(c);
        if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) c = L'_';
    }
    return name;
}
