// Names cut to their field width keep whole characters.
#include <gtest/gtest.h>

#include "base/text.h"
#include "model/zoltConfig.h"

namespace {

struct CutCase {
    const char* what;
    std::string text;
    size_t width;
    std::string expected;
};

TEST(NameCut, KeepsWholeCharacters) {
    const std::string euro = "\xE2\x82\xAC";      // three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
    const CutCase cases[] = {
        {"short text stays", "Zolt", 24, "Zolt"},
        {"ASCII cut at the width", std::string(30, 'a'), 24, std::string(24, 'a')},
        {"exactly fitting character", std::string(21, 'a') + euro, 24, std::string(21, 'a') + euro},
        {"character across the limit goes", std::string(22, 'a') + euro + "b", 24, std::string(22, 'a')},
        {"four-byte character across the limit", std::string(23, 'a') + clef, 24, std::string(23, 'a')},
        {"two-byte characters only", "\xC3\xBC\xC3\xBC\xC3\xBC", 5, "\xC3\xBC\xC3\xBC"},
        {"invalid bytes count one each", "ab\xE9\xE9\xE9", 4, "ab\xE9\xE9"},
        {"width 0", "abc", 0, ""},
    };
    for (const CutCase& c : cases) EXPECT_EQ(CutUtf8(c.text, c.width), c.expected) << c.what;
}

TEST(NameCut, StoredNameIsValidUtf8OfAtMost24Bytes) {
    ZoltConfig config;
    // 30 bytes: 11 two-byte characters and 8 letters; byte 24 would split one.
    std::string typed = "Zolt ";
    for (int i = 0; i < 11; ++i) typed += "\xC3\xA4";
    typed += "abc";
    ASSERT_GT(typed.size(), 24u);
    config.setName(typed);
    std::string stored = config.nameText();
    EXPECT_LE(stored.size(), 24u);
    EXPECT_EQ(stored, typed.substr(0, 23));
    // Reads back without a stray Latin-1 character at the end.
    EXPECT_EQ(ToWide(stored), ToWide(typed).substr(0, 14));
}

}  // namespace
