// Texts for memory sizes, shared by every window that shows them: "4 kB",
// "16.8 MB", "12 MB (75%)" and the usage line under the memory gauges.
#pragma once

#include <cstdint>
#include <string>

// bytes / 1000 as "%d kB"; from 1000 kB on, bytes / 1e6 to three significant
// digits as "... MB" (1500000 gives "1.5 MB", 16777216 gives "16.8 MB").
std::wstring FormatSize(int64_t bytes);

// The value with at least `digits` digits: the integer part alone when it is long
// enough, otherwise with decimals, trailing zeros (and a bare separator) removed.
std::wstring FormatSignificant(double value, int digits);

// FormatSize(available) followed by " (p%)", p = available * 100 / total (0 when total is 0).
std::wstring FormatAvailable(int64_t total, int64_t available);

// FormatSize, with sizes from 1000 MB on as "... GB" to three significant
// digits (3204575000 gives "3.2 GB"): for amounts no Zolt holds.
std::wstring FormatLargeSize(int64_t bytes);

// "<size> more than the Zolt has room for", the size as FormatLargeSize gives it.
std::wstring FormatShortfall(int64_t bytes);

// "Used: <size>     Available: <available>" for a memory of `total` bytes;
// when `used` passes `total`, "Used: <size>     <shortfall>" instead.
std::wstring FormatUsage(int64_t total, int64_t used);
