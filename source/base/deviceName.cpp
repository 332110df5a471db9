/*
 * Cleans names in two steps: control characters become '_' first, then spaces are trimmed from
 * both ends.
 */
#include "base/deviceName.h"

#include <cstdint>

std::wstring WithoutControlCharacters(std::wstring name) {
    for (wchar_t& c : name) {
        const auto value = static_cast<uint32_t>(c);
        if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) c = L'_';
    }
    return name;
}

std::wstring NameFromFileName(const std::wstring& name) {
    std::wstring clean = WithoutControlCharacters(name);
    const size_t first = clean.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"_";
    // For " a b " first is 1 and the last non-space 3: length 3.
    return clean.substr(first, clean.find_last_not_of(L' ') - first + 1);
}
