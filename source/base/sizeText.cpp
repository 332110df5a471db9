/*
 * Builds the size texts in layers: FormatSignificant makes the number, FormatSize and
 * FormatLargeSize choose the unit, and the other functions put these into phrases.
 */
#include "base/sizeText.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "base/text.h"

namespace {

// The decimal separator of the current C locale (the one printf uses).
wchar_t DecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    if (!conv || !conv->decimal_point || !conv->decimal_point[0]) return L'.';
    return static_cast<unsigned char>(conv->decimal_point[0]);
}

}  // namespace

std::wstring FormatSignificant(double value, int digits) {
    if (!std::isfinite(value)) return FormatWide(L"%f", value);
    const double whole = std::trunc(value);
    // The limit lies just under the largest long long, about 9.22e18; converting a larger value
    // would be undefined.
    std::wstring text = (std::fabs(whole) < 9.2e18) ? FormatWide(L"%lld", static_cast<long long>(whole))
                                                    : FormatWide(L"%.0f", whole);
    // 1.5 with 3 digits starts as "1", gets two decimals as "1.50" and ends as "1.5". A minus sign
    // counts as one of the digits.
    if (static_cast<int>(text.size()) < digits) {
        text = FormatWide(L"%.*f", digits - static_cast<int>(text.size()), value);
    }
    const size_t separator = text.find(DecimalSeparator());
    if (separator != std::wstring::npos) {
        size_t end = text.size();
        while (end > separator + 1 && text[end - 1] == L'0') --end;
        // With no decimals left the separator goes too, so "4.00" becomes "4".
        if (end == separator + 1) end = separator;
        text.erase(end);
    }
    return text;
}

std::wstring FormatSize(int64_t bytes) {
    // The division cuts down, so 999999 bytes are still "999 kB".
    const int64_t kilo = bytes / 1000;
    if (kilo >= 1000) return FormatSignificant(static_cast<double>(bytes) / 1000000.0, 3) + L" MB";
    return FormatWide(L"%lld kB", static_cast<long long>(kilo));
}

std::wstring FormatAvailable(int64_t total, int64_t available) {
    // A total of 0 would divide by zero. The percentage is cut down too: 2 of 3 gives 66.
    const int64_t percent = total == 0 ? 0 : available * 100 / total;
    return FormatSize(available) + L" " + FormatWide(L"(%lld%%)", static_cast<long long>(percent));
}

std::wstring FormatLargeSize(int64_t bytes) {
    if (bytes / 1000000 >= 1000) return FormatSignificant(static_cast<double>(bytes) / 1e9, 3) + L" GB";
    return FormatSize(bytes);
}

std::wstring FormatShortfall(int64_t bytes) {
    return FormatLargeSize(bytes) + L" more than the Zolt has room for";
}

std::wstring FormatUsage(int64_t total, int64_t used) {
    // More than the memory holds: what is missing, never a negative amount left.
    if (used > total) return L"Used: " + FormatLargeSize(used) + L"     " + FormatShortfall(used - total);
    // 4000000 used of 16000000 gives "Used: 4 MB     Available: 12 MB (75%)".
    return L"Used: " + FormatSize(used) + L"     Available: " + FormatAvailable(total, total - used);
}
