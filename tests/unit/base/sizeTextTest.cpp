// Size texts shown wherever memory is shown.
#include <gtest/gtest.h>

#include "base/sizeText.h"

namespace {

// Units are decimal: kB below 1000000, then MB with three significant digits, so 16777216 gives
// 16.8. Whole kB are cut, not rounded (999999 gives 999), and negative sizes stay in kB.
TEST(SizeText, FormatSizeExamples) {
    const struct {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 kB"},           {4096, L"4 kB"},      {999999, L"999 kB"},     {1000000, L"1 MB"},
        {1500000, L"1.5 MB"},   {10000000, L"10 MB"}, {16777216, L"16.8 MB"},  {16773120, L"16.8 MB"},
        {123456789, L"123 MB"}, {-20000, L"-20 kB"},  {-1999999, L"-1999 kB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

// Zeros are dropped only after the separator, so 100 stays whole. The zero before the separator
// counts as a digit: 0.126 keeps two decimals and gives 0.13. 1234.56 is cut to 1234.
TEST(SizeText, FormatSignificantRoundsThenDropsTrailingZeros) {
    const struct {
        double value;
        int digits;
        const wchar_t* text;
    } cases[] = {
        {9.9996, 3, L"10"},  // "%.2f" gives 10.00
        {1.5, 3, L"1.5"},   {16.777216, 3, L"16.8"}, {10.0, 3, L"10"},
        {100.0, 3, L"100"}, {1234.56, 3, L"1234"},  // enough digits before the separator: none removed
        {0.0, 3, L"0"},     {0.126, 3, L"0.13"},     {-2.5, 3, L"-2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSignificant(c.value, c.digits), c.text) << c.value;
}

// Percentages are cut: 773120 of 16773120 is 4.6 percent and shows as 4. A capacity of zero gives
// 0% instead of a division by zero.
TEST(SizeText, AvailableAndUsage) {
    EXPECT_EQ(FormatAvailable(16773120, 773120), L"773 kB (4%)");
    EXPECT_EQ(FormatAvailable(0, 0), L"0 kB (0%)");
    // Large capacities: the percentage does not overflow.
    EXPECT_EQ(FormatAvailable(4000000000LL, 3000000000LL), L"3000 MB (75%)");
    EXPECT_EQ(FormatUsage(16773120, 16000000), L"Used: 16 MB     Available: 773 kB (4%)");
    // Past the total: what is missing, never a negative amount left.
    EXPECT_EQ(FormatUsage(100000, 120000), L"Used: 120 kB     20 kB more than the Zolt has room for");
    // 3221348120 bytes are used, hence 3.22 GB; the excess of 3204575000 rounds to 3.20 and loses
    // its zero.
    EXPECT_EQ(FormatUsage(16773120, 16773120 + 3204575000LL),
              L"Used: 3.22 GB     3.2 GB more than the Zolt has room for");
    EXPECT_EQ(FormatLargeSize(999999999), L"999 MB");
    EXPECT_EQ(FormatLargeSize(1000000000), L"1 GB");
}

}  // namespace
