// The configuration's forms in configuration files: the settings run of
// every format version and the file records of both formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "model/zoltConfig.h"
#include "support/fileRecordData.h"
#include "support/zoltConfigs.h"

namespace {

using test::FillSettings;

// The forms as they follow a file's 7-byte magic.
class ConfigFileFormTest : public testing::Test {
  protected:
    std::vector<uint8_t> file;

    // Rebuilds the buffer from nothing on each call, because ByteWriter appends to the vector it
    // is given. The seven magic bytes come first, so a reader has to skip them before it parses a
    // record.
    template <typename Write>
    void writeFile(Write write) {
        file.clear();
        ByteWriter writer(file);
        writer.writeBytes("QEL0002", 7);
        write(writer);
    }
};

TEST_F(ConfigFileFormTest, SettingsRunOfEveryVersion) {
    ZoltConfig source;
    FillSettings(source);
    // The settings are written once, and every version below reads from these same bytes. An older
    // version therefore takes a leading part of the run: 29 bytes, then 10 more for the brightness
    // (39), then 13 more for the mapping (52).
    writeFile([&](ByteWriter& w) { source.WriteSettingsRecord(w); });

    const struct {
        Version version;
        int length;
        bool brightness, mapping;
    } versions[] = {{{3, 0x14}, 29, false, false}, {{3, 0x1F}, 29, false, false},
                    {{3, 0x20}, 39, true, false},  {{3, 0x2F}, 39, true, false},
                    {{3, 0x30}, 52, true, true},   {{3, 0x37}, 52, true, true}};
    for (const auto& v : versions) {
        SCOPED_TRACE(testing::Message() << "version " << int(v.version.minor));
        EXPECT_EQ(ZoltConfig::SettingsRecordLength(v.version), v.length);
        ZoltConfig target;
        // The target starts from factory defaults so that a field lying beyond a version's run has
        // a known value to keep. With minor 0x2F, notchCount is not read and stays at 8, while
        // 0x30 reads the 5 of the source.
        ApplyFactoryDefaults(target);
        ZoltConfig defaults;
        ApplyFactoryDefaults(defaults);
        ByteReader reader(file);
        char magic[7];
        reader.readBytes(magic, 7);
        // The drop in remaining bytes measures what the read consumed. A read of the wrong length
        // would misplace whatever follows the settings in a file, even if each field here came out
        // right.
        uint64_t before = reader.remaining();
        target.ReadSettingsRecord(reader, v.version);
        EXPECT_EQ(before - reader.remaining(), static_cast<uint64_t>(v.length));
        EXPECT_EQ(target.bassLevel, -20);
        EXPECT_EQ(target.flagsByte(), source.flagsByte());
        EXPECT_EQ(target.motors, source.motors);
        EXPECT_EQ(target.startupVolume, 200);
        EXPECT_EQ(target.startupBrightness,
                  v.brightness ? source.startupBrightness : defaults.startupBrightness);
        EXPECT_EQ(target.notchCount, v.mapping ? 5 : 8);
        EXPECT_EQ(target.speedBoundaries, v.mapping ? source.speedBoundaries : defaults.speedBoundaries);
        EXPECT_EQ(target.irSensorMode, v.mapping ? 2 : 0);
        EXPECT_EQ(target.bleStopMotorsOnDisconnect, v.mapping);
        EXPECT_EQ(target.blePowerAdvertising, v.mapping ? 1 : 0);
    }
}

TEST_F(ConfigFileFormTest, FileRecordsOfBothFormats) {
    FileRecord audio = test::MakeRecord("clip.wav", test::Wav(22050, 16, 500), 0x0C);
    audio.id = 17;
    FileRecord empty;
    writeFile([&](ByteWriter& w) {
        audio.WriteFileRecord(w);
        empty.WriteFileRecord(w);
        // A format-1 entry: no attributes.
        FileRecord old = test::MakeRecord("old.txt", test::Pattern(5));
        old.id = 3;
        // The entry is written by hand, field by field: 1 + 4 + 2 + 1 + 1 + 32 = 41 bytes of
        // header, then the 5 data bytes announced by the size.
        w.writeByte(3);
        w.writeNumber(5, 4);
        w.writeNumber(0, 2);
        w.writeByte(0);
        w.writeByte(1);
        w.writeBytes(old.name.data(), 32);
        w.writeBytes(old.data->data(), 5);
        // A damaged entry that claims more than any Zolt holds.
        w.writeByte(4);
        // The size has to be refused from the header alone, since no data follows it. The 38 zero
        // bytes complete the header, two more than the 36 that follow the size in the format-1
        // entry.
        w.writeNumber(0x7FFFFFFF, 4);
        w.writeBytes(std::string(38, '\0').data(), 38);
    });

    ByteReader reader(file);
    char magic[7];
    reader.readBytes(magic, 7);
    FileRecord a, b, c, d;
    // Gives b old content first, so that reading the empty record has to clear it; otherwise
    // hasData() would still be true afterwards.
    b.SetFileData(reinterpret_cast<const uint8_t*>("stale"), 5);
    // The records lie back to back in one reader, so each read must end exactly where the next
    // begins. That is why a failure here stops the test. The second argument is the format, which
    // changes to 1 for the third record.
    ASSERT_TRUE(a.ReadFileRecord(reader, 2));
    ASSERT_TRUE(b.ReadFileRecord(reader, 2));
    ASSERT_TRUE(c.ReadFileRecord(reader, 1));
    EXPECT_FALSE(d.ReadFileRecord(reader, 2));

    EXPECT_EQ(a.id, 17);
    EXPECT_EQ(a.size, audio.size);
    EXPECT_EQ(a.sampleRate, 22050);
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.attributes, 0x0C);
    EXPECT_EQ(a.nameText(), "clip.wav");
    EXPECT_EQ(*a.data, *audio.data);
    EXPECT_EQ(b.id, EmptyFileId);
    EXPECT_FALSE(b.hasData());
    EXPECT_EQ(c.id, 3);
    EXPECT_EQ(c.attributes, 0);
    EXPECT_TRUE(c.notAudio);
    EXPECT_EQ(*c.data, test::Pattern(5));
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.hasData());
}

}  // namespace

// ---------------------------------------------------------------------------
// Names cut to their field width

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
    // Widths count bytes, not characters. 21 letters and the three-byte character make exactly 24
    // and stay; with 22 letters the character would end at byte 25, so it goes as a whole and 22
    // bytes remain.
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
    // "Zolt " takes 5 bytes and nine two-byte characters take 18, which makes 23. The tenth would
    // occupy bytes 24 and 25, so the name ends one byte short of the limit.
    EXPECT_EQ(stored, typed.substr(0, 23));
    // Reads back without a stray Latin-1 character at the end.
    EXPECT_EQ(ToWide(stored), ToWide(typed).substr(0, 14));
}

}  // namespace
