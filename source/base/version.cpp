/*
 * Writes both parts of a version in uppercase hexadecimal: 1 and 10 give "v.1.0A".
 */
#include "base/version.h"

#include <cwchar>

std::wstring FormatVersion(Version v) {
    wchar_t text[16];
    std::swprintf(text, 16, L"v.%X.%02X", v.major, v.minor);
    return text;
}
