/*
 * Checks the conversion between UTF-8 and wide text, and texts kept in byte fields of a fixed
 * width.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

TEST(Text, Utf8RoundTripsAndInvalidBytesReadAsLatin1) {
    EXPECT_EQ(ToWide("Zolt"), L"Zolt");
    EXPECT_EQ(ToWide("Gr\xC3\xBC\xC3\x9F" "e"), L"Gr\u00FC\u00DFe");
    EXPECT_EQ(ToNarrow(L"Gr\u00FC\u00DFe \u20AC"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(ToWide("caf\xE9"), L"caf\u00E9");      // lone Latin-1 byte
    EXPECT_EQ(ToWide("\xC3"), L"\u00C3");            // truncated sequence
    EXPECT_EQ(ToWide("\xC0\x80"), L"\u00C0\u0080");  // overlong form
}

TEST(Text, FixedWidthFields) {
    uint8_t field[8];
    // Ten letters fill all eight bytes and leave no ending zero, so FieldText has to stop at the
    // width.
    SetField(field, sizeof field, "ABCDEFGHIJ");
    EXPECT_EQ(FieldText(field, sizeof field), "ABCDEFGH");
    SetField(field, sizeof field, "AB");
    // Zeros replace what the longer text left behind.
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(field[7], 0);
    EXPECT_EQ(FieldText(field, sizeof field), "AB");
}

}  // namespace
