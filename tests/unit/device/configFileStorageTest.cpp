// Configuration files on disk: the header, files of every format generation
// written here byte by byte, export and import round trips, fitting the files
// into a smaller Zolt, and damaged, hostile or truncated files. The export and
// import of a Zolt's configuration are tests/unit/device/operationsTest.cpp;
// the codecs on byte buffers tests/unit/model/configFileCodecTest.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "base/text.h"
#include "device/configFileStorage.h"
#include "model/configFile.h"
#include "model/products.h"
#include "model/quickReference.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"
#include "support/configFileImage.h"
#include "support/fileRecordData.h"
#include "support/scratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using test::FileImage;

// What an import fills, as a Zolt holds it: the working configuration and
// the mark that its files changed.
struct Working {
    // A second Import into the same Working starts from whatever the first one left here. The
    // tests on damaged files rely on that: a change made by one refused file would still show
    // after the next.
    ZoltConfig workingConfig;
    // The import sets this when it has put a file's entries into the records. A refused file must
    // leave it false, while an import that had to drop files for lack of room still sets it.
    bool filesChanged = false;
};

// Both texts are optional. A test passes a string only when it looks at the version warning or at
// the reason for a refusal, and leaves the other one null.
ResultCode Import(const std::string& path, Working& into, std::wstring* versionWarning = nullptr,
                  std::wstring* problem = nullptr) {
    return ReadConfigurationFile(path, into.workingConfig, into.filesChanged, versionWarning, problem);
}

// The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
// vector, not an error, so a missing export shows up as a difference in content or size.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream closes at the end of the function, so the bytes have been handed to the system before
// a test opens the path again. Old content is cut off first: a shorter image leaves no tail of a
// longer one.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Repeatable filler content: the same length and seed give the same bytes, so a test can build the
// expected content again instead of storing it. Length 0 gives an empty vector, which one test
// uses for an entry of size 0.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state. The low bits of such a generator repeat after very few
        // steps, so content that was shifted or swapped could otherwise still look right.
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// A working configuration with something in every record and settings that
// no file of the tests carries, so that what an import keeps shows.
void FillWorking(ZoltConfig& c) {
    c.fileCapacity = LargestFileCapacity;
    c.startupVolume = 44;
    c.startupBrightness.fill(77);
    c.notchCount = 5;
    c.speedBoundaries.fill(9);
    c.irSensorMode = 2;
    c.bleRadioMode = 1;
    c.bleStopMotorsOnDisconnect = true;
    c.blePowerConnected = 6;
    c.blePowerAdvertising = 3;
    // Record i gets id i, content of 100 + i bytes and attributes 0x0100 + i, so record 59 holds
    // 159 bytes and 0x013B. No two records are alike, and one that was moved, or cleared by
    // mistake, can be told from its neighbours.
    for (int i = 0; i < MaxFiles; ++i) {
        FileRecord& r = c.files[i];
        r.reset();
        r.id = i;
        r.setName("old" + std::to_string(i) + ".wav");
        // The pattern is a temporary that lives until the end of this statement, so the pointer is
        // good only during the call.
        r.SetFileData(Pattern(100 + i, 1000 + i).data(), 100 + i);
        r.attributes = static_cast<uint16_t>(0x0100 + i);
        r.sampleRate = 22050;
        r.bits = 16;
        r.onDevice = true;
    }
    // One action that the tests' files leave empty. After a successful import it must be gone,
    // which shows that the action table is replaced as a whole and not merged.
    c.actions.at(2, 4).setMotorAction(3);
}

// Same settings, motors, records (content included) and actions.
void ExpectSameConfig(const ZoltConfig& a, const ZoltConfig& b) {
    EXPECT_TRUE(a.equals(b));
    // Goes through the contents byte by byte as well and names the record that differs, where
    // equals() gives only one yes or no for the whole configuration.
    for (int i = 0; i < MaxFiles; ++i)
        EXPECT_EQ(test::Bytes(a.files[i].data), test::Bytes(b.files[i].data)) << "record " << i;
    EXPECT_EQ(a.fileCapacity, b.fileCapacity);
}

// A configuration that uses every field: settings, motors, files with roles
// and attributes in records out of id order, an action in every used slot.
void FillRich(ZoltConfig& c) {
    c.fileCapacity = LargestFileCapacity;
    c.bassLevel = -5;
    c.trebleLevel = 7;
    c.statusLedOn = false;
    c.volumeBeep = true;
    c.autoLevelControl = true;
    c.powerDownMode = 2;
    c.irLockoutMode = 3;
    c.startupVolume = 201;
    c.startupBrightnessAll = 150;
    for (int i = 0; i < LightChannels; ++i) c.startupBrightness[i] = 10 * i + 3;
    c.notchCount = 6;
    for (int i = 0; i < SpeedBoundaryCount; ++i) c.speedBoundaries[i] = 30 * i + 1;
    c.irSensorMode = 1;
    c.bleRadioMode = 2;
    c.bleStopMotorsOnDisconnect = true;
    c.blePowerConnected = 4;
    c.blePowerAdvertising = 5;
    for (int m = 0; m < MotorCount; ++m) {
        MotorConfig& motor = c.motors[m];
        // Bits 0 and 1 of the motor number give the four combinations of the two flags: motor 0
        // has neither, 1 is inverted, 2 has torque compensation and 3 has both.
        motor.invertDirection = m & 1;
        motor.torqueCompensation = m & 2;
        motor.powerFunctionsMode = m != 3;
        motor.minSpeed = 5 + m;
        motor.midSpeed = 100 + m;
        motor.maxSpeed = 250 - m;
        motor.acceleration = 20 * m;
        motor.deceleration = 7 * m;
    }
    // Fills 20 records, 0, 3, 6 up to 57, with ids 59, 56, 53 down to 2. Id and record number
    // differ and empty records lie in between, so code that mixes up the two numbers fails the
    // round trip.
    for (int i = 0; i < MaxFiles; i += 3) {
        FileRecord& r = c.files[i];
        r.reset();
        r.id = 59 - i;
        // Record 6 has a name of the full FileNameLength characters. With no padding left behind
        // it, code that counts on a terminator would lose or add characters.
        r.setName(i == 6 ? std::string(FileNameLength, 'n') : "file" + std::to_string(i));
        // Sizes run from 1 byte (record 9) to 37 * 57 + 5 = 2114 bytes. Each stays below one
        // 4096-byte block, so the 20 files take 20 blocks, 81920 bytes, although their contents
        // are much smaller.
        const uint32_t size = i == 9 ? 1 : 37 * i + 5;  // the smallest file a Zolt takes, too
        r.SetFileData(Pattern(size, i).data(), size);
        r.sampleRate = i % 2 ? 11025 : 22050;
        r.bits = i % 2 ? 8 : 16;
        r.notAudio = i % 5 == 0;
        r.attributes = FileAttr::WithType(AttributesWithRole(i % 2 ? FileAttr::Rate11025 : 0, i % RoleCount),
                                          static_cast<uint8_t>(i % 2 ? FileType::Wav : FileType::TextScript));
    }
    int k = 0;
    for (const SlotAddress& s : CanonicalSlots()) {
        Action& a = c.actions.at(s.row, s.slot);
        a.reset();
        // Every seventh slot holds a command, the others hold motor, light and sound parts
        // together. Over the 64 slots k is 0, 7, 14 up to 63, and 1 + k % 9 then gives 1, 8, 6, 4,
        // 2, 9, 7, 5, 3 and 1 again, so commands 1 to 9 all occur.
        if (k % 7 == 0) {
            a.command = 1 + k % 9;
            if (a.command == RunScriptCommand) a.scriptFile = 59 - 3 * (k % 20);
        } else {
            a.setMotorAction(1 + k % 16);
            a.motorOutput = k % 3;
            a.lightAction = LightIndividual;
            a.setLightEffect(k % 20);
            a.lights[k % 8] = 1;
            a.setSoundAction(1 + k % 7);
            // The formula gives just the ids set above, 59 - 3 * j with j from 0 to 19, so each
            // action names a file that exists. An action naming an absent file would mix a second
            // question into the round trip.
            a.soundFile = 59 - 3 * (k % 20);
        }
        ++k;
    }
}

// ---------------------------------------------------------------------------
// Header

TEST(ConfigFileFormatNumber, ReadsTheFourCharactersAfterTheTag) {
    struct Case {
        const char* magic;
        int number;
    } cases[] = {{"QEL0002", 2},  {"QEL0001", 1}, {"QEL0003", 3}, {"QEL  12", 12},   {"QEL+002", 2},
                 {"QEL-001", -1}, {"QEL02x9", 2}, {"QELabcd", 0}, {"QEL9999", 9999}, {"QEL- 12", 0}};
    // Parsing works like atoi on the four characters: leading blanks and a sign are taken, and it
    // stops at the first character that is no digit. "02x9" gives 2, "abcd" gives 0, and "- 12"
    // gives 0 because a blank follows the sign.
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(reinterpret_cast<const uint8_t*>(c.magic)), c.number) << c.magic;
}

TEST(ConfigFileHeaderTest, ResultsForEveryKindOfStart) {
    test::ScratchDirectory dir;
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        ResultCode result;
    };
    // Builds a magic followed by a chosen number of filler bytes. A whole header needs 8 of them:
    // 2 for the version, 2 for the product code and 4 for the memory in use, 15 bytes with the
    // magic.
    auto image = [](const std::string& magic, size_t extra) {
        FileImage f;
        f.text(magic);
        f.bytes.resize(f.bytes.size() + extra, 0x11);
        return f.bytes;
    };
    // Loading judges only the start of the file, so 15 bytes are enough for Success. The format
    // number is judged before the length: "QEL0003" with nothing behind it is an unsupported
    // format, whereas "QEL0002" with 7 more bytes, one too few, is an invalid file.
    const Case cases[] = {
        {"current", image("QEL0002", 8), Result::Success},
        {"format 1", image("QEL0001", 8), Result::Success},
        {"format 3", image("QEL0003", 8), Result::UnsupportedConfigFile},
        {"format 3, nothing after the magic", image("QEL0003", 0), Result::UnsupportedConfigFile},
        {"wrong tag", image("QEX0002", 8), Result::InvalidConfigFile},
        {"lower case tag", image("qel0002", 8), Result::InvalidConfigFile},
        {"empty file", {}, Result::InvalidConfigFile},
        {"magic cut short", image("QEL00", 0), Result::InvalidConfigFile},
        {"header cut short", image("QEL0002", 7), Result::InvalidConfigFile},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("header.qelconfig");
        WriteAll(path, c.bytes);
        ConfigFileBytes file;
        EXPECT_EQ(LoadConfigurationFile(path, file), c.result) << c.label;
    }

    // Each header field gets a value of its own, so that reading them in the wrong order or with
    // swapped bytes cannot go unnoticed.
    FileImage f;
    f.header("QEL0001", {3, 0x2A}, 0x2208, 0x00123456);
    WriteAll(dir.file("fields.qelconfig"), f.bytes);
    ConfigFileBytes file;
    ASSERT_EQ(LoadConfigurationFile(dir.file("fields.qelconfig"), file), Result::Success);
    ByteReader reader(file.bytes());
    ConfigFileHeader header;
    ASSERT_EQ(ReadConfigurationHeader(reader, header), Result::Success);
    EXPECT_EQ(header.formatNumber, 1);
    EXPECT_EQ(header.version, (Version{3, 0x2A}));
    EXPECT_EQ(header.productCode, 0x2208);
    EXPECT_EQ(header.memoryUsed, 0x00123456u);

    // Here there are no bytes to judge, which gives UnknownError. InvalidConfigFile is kept for
    // files that could be read and hold the wrong thing, an empty one included.
    EXPECT_EQ(LoadConfigurationFile(dir.file("missing.qelconfig"), file), Result::UnknownError);
    EXPECT_EQ(LoadConfigurationFile(dir.file(""), file), Result::UnknownError);
}

// A named pipe has no writer when the user picks it: opening it must not wait
// for one.
TEST(ConfigFileHeaderTest, NamedPipeIsRefusedWithoutWaiting) {
    test::ScratchDirectory dir;
    const std::string path = dir.file("pipe.qelconfig");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The load runs on a thread of its own so that a blocking open cannot hang the test itself.
    // The launch policy matters: a deferred call would not start until get(), and wait_for would
    // never report it as ready.
    auto header = std::async(std::launch::async, [path] {
        ConfigFileBytes file;
        return LoadConfigurationFile(path, file);
    });
    const bool answered = header.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // With O_NONBLOCK this open cannot block in its turn: it fails at once if no reader is
    // waiting. Without the release, get() below and the destructor of the future would wait for
    // the blocked thread forever.
    if (!answered) {
        // Release the blocked reader so that the test can end.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(header.get(), Result::UnknownError);
}

TEST(ConfigFileVersionMessage, ComparesMajorFirstThenMinor) {
    const std::wstring prefix = L"This file was saved using ";
    EXPECT_EQ(
        versionMismatchMessage({3, 0x36}),
        L"This file was saved using an older protocol version (v.3.36) than this Qel application supports (v.3.37).");
    EXPECT_EQ(
        versionMismatchMessage({3, 0x40}),
        L"This file was saved using a newer protocol version (v.3.40) than this Qel application supports (v.3.37).");
    // Minor 0x50 is above 0x37 and minor 0x00 below it, yet 2.50 is older and 4.00 newer, because
    // the major number decides first. The minor counts only between equal majors.
    EXPECT_EQ(versionMismatchMessage({2, 0x50}).substr(prefix.size(), 8), L"an older");
    EXPECT_EQ(versionMismatchMessage({4, 0x00}).substr(prefix.size(), 7), L"a newer");
    EXPECT_EQ(versionMismatchMessage({3, 0x37}).substr(prefix.size(), 8), L"the same");
    // Both numbers are shown in hexadecimal, the major without padding and the minor with two
    // digits: {0x0A, 0x05} becomes "v.A.05". The second argument is the version to compare with;
    // the calls above leave it out and get 3.37.
    EXPECT_EQ(
        versionMismatchMessage({0x0A, 0x05}, {3, 0x37}),
        L"This file was saved using a newer protocol version (v.A.05) than this Qel application supports (v.3.37).");
}

// ---------------------------------------------------------------------------
// Every generation of the format

struct Generation {
    // Becomes part of the test's name, where only letters, digits and underscores are allowed,
    // hence "V3_14" and not "3.14".
    const char* label;
    // Decides whether entries carry an attributes field: those of "QEL0002" do, those of "QEL0001"
    // do not, whatever the version says.
    const char* magic;
    Version version;
    // The file has no count of its entries, so the reader must derive it from the version. A wrong
    // count would shift the start of the action table.
    int entryCount;
    // 29 bytes end with the common startup brightness, 39 add the ten single brightness values,
    // and 52 add the notches, speed boundaries, IR sensor mode and Bluetooth settings.
    int settingsLength;
    const wchar_t* warning;
};

class ConfigFileGenerationTest : public testing::TestWithParam<Generation> {};

TEST_P(ConfigFileGenerationTest, ImportsItsSettingsEntriesAndActions) {
    const Generation& g = GetParam();
    const bool withAttributes = std::string(g.magic) == "QEL0002";
    test::ScratchDirectory dir;

    // The settings run of the file: byte i holds 200 - i, so every field differs
    // from the working configuration's.
    std::vector<uint8_t> settings(g.settingsLength);
    // Byte 0 is 200, which reads as -56 in the signed bass level, and byte 1 is 199, a treble
    // level of -57. A reader that misses the sign or is off by one byte fails.
    for (int i = 0; i < g.settingsLength; ++i) settings[i] = static_cast<uint8_t>(200 - i);
    settings[2] = 0x2D;  // flags: LED off, power-down 3, IR lockout 2

    ActionTable actions;
    actions.at(0, 0).setSoundAction(1);
    actions.at(0, 0).soundFile = 7;
    actions.startup(2).setMotorAction(4);

    FileImage f;
    f.header(g.magic, g.version);
    f.append(std::vector<uint8_t>(settings.begin(), settings.begin() + g.settingsLength));
    const std::vector<uint8_t> horn = Pattern(300, 7), last = Pattern(10, 9);
    // Only the first and the last entry hold files. The last one shows that the reader goes on to
    // exactly this generation's count, since one entry too few or too many would also spoil the
    // actions that follow.
    for (int i = 0; i < g.entryCount; ++i) {
        if (i == 0)
            f.entry(7, "horn.wav", horn, withAttributes, 0x1234, 22050, 16, false);
        else if (i == g.entryCount - 1)
            f.entry(9, "last.txt", last, withAttributes, 0x1080, 0, 0, true);
        else
            f.emptyEntry();
    }
    f.actions(actions);
    const std::string path = dir.file("generation.qelconfig");
    WriteAll(path, f.bytes);

    Working zolt;
    FillWorking(zolt.workingConfig);
    // The state before the import, to compare with whatever the file does not carry and the import
    // must therefore leave alone.
    const ZoltConfig before = zolt.workingConfig;
    // Starts with text so that the import has to clear it: for a file of the current version the
    // expected warning is empty, not untouched.
    std::wstring warning = L"stale";
    ASSERT_EQ(Import(path, zolt, &warning), Result::Success);
    EXPECT_EQ(warning, g.warning);
    EXPECT_TRUE(zolt.filesChanged);

    const ZoltConfig& c = zolt.workingConfig;
    EXPECT_EQ(c.bassLevel, static_cast<int8_t>(settings[0]));
    EXPECT_EQ(c.trebleLevel, static_cast<int8_t>(settings[1]));
    EXPECT_FALSE(c.statusLedOn);
    EXPECT_EQ(c.powerDownMode, 3);
    EXPECT_EQ(c.irLockoutMode, 2);
    EXPECT_EQ(c.motors[3].deceleration, settings[26]);
    EXPECT_EQ(c.startupVolume, settings[27]);
    EXPECT_EQ(c.startupBrightnessAll, settings[28]);
    // Settings that this generation does not have yet must keep the Zolt's own values. Filling
    // them from the bytes that follow would take file entries for settings.
    if (g.settingsLength >= 39) {
        EXPECT_EQ(c.startupBrightness[0], settings[29]);
        EXPECT_EQ(c.startupBrightness[9], settings[38]);
    } else {
        EXPECT_EQ(c.startupBrightness, before.startupBrightness);
    }
    if (g.settingsLength >= 52) {
        EXPECT_EQ(c.notchCount, settings[39]);
        EXPECT_EQ(c.speedBoundaries[6], settings[46]);
        EXPECT_EQ(c.irSensorMode, settings[47]);
        EXPECT_TRUE(c.bleStopMotorsOnDisconnect);
        EXPECT_EQ(c.blePowerAdvertising, settings[51]);
    } else {
        EXPECT_EQ(c.notchCount, before.notchCount);
        EXPECT_EQ(c.speedBoundaries, before.speedBoundaries);
        EXPECT_EQ(c.irSensorMode, before.irSensorMode);
        EXPECT_EQ(c.bleRadioMode, before.bleRadioMode);
        EXPECT_EQ(c.bleStopMotorsOnDisconnect, before.bleStopMotorsOnDisconnect);
        EXPECT_EQ(c.blePowerConnected, before.blePowerConnected);
        EXPECT_EQ(c.blePowerAdvertising, before.blePowerAdvertising);
    }
    // The name and the capacity belong to the Zolt and are not in the file, so an import must not
    // reset them.
    EXPECT_EQ(c.name, before.name);
    EXPECT_EQ(c.fileCapacity, before.fileCapacity);

    const FileRecord& first = c.files[0];
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(first.nameText(), "horn.wav");
    EXPECT_EQ(first.size, 300u);
    EXPECT_EQ(first.sampleRate, 22050);
    EXPECT_EQ(first.bits, 16);
    EXPECT_FALSE(first.notAudio);
    // Without an attributes field the result is 0, not the 0x0100 that the working record held
    // before. An entry replaces its record completely.
    EXPECT_EQ(first.attributes, withAttributes ? 0x1234 : 0);
    // The working record was marked as on the device. Content that came from disk is not there
    // yet, so the mark must go, for the records that become empty too.
    EXPECT_FALSE(first.onDevice);
    EXPECT_EQ(test::Bytes(first.data), horn);
    const FileRecord& lastRecord = c.files[g.entryCount - 1];
    EXPECT_EQ(lastRecord.id, 9);
    EXPECT_TRUE(lastRecord.notAudio);
    EXPECT_EQ(lastRecord.attributes, withAttributes ? 0x1080 : 0);
    EXPECT_EQ(test::Bytes(lastRecord.data), last);
    for (int i = 1; i < g.entryCount - 1; ++i) {
        EXPECT_TRUE(c.files[i].empty()) << i;
        EXPECT_FALSE(c.files[i].hasData()) << i;
        EXPECT_FALSE(c.files[i].onDevice) << i;
    }
    // Records the file has no entries for keep everything, content included.
    for (int i = g.entryCount; i < MaxFiles; ++i) {
        EXPECT_EQ(c.files[i].id, before.files[i].id) << i;
        EXPECT_EQ(c.files[i].name, before.files[i].name) << i;
        EXPECT_EQ(c.files[i].attributes, before.files[i].attributes) << i;
        EXPECT_TRUE(c.files[i].onDevice) << i;
        EXPECT_EQ(test::Bytes(c.files[i].data), test::Bytes(before.files[i].data)) << i;
    }

    EXPECT_EQ(c.actions.at(0, 0).soundAction, 1);
    EXPECT_EQ(c.actions.at(0, 0).soundFile, 7);
    EXPECT_EQ(c.actions.startup(2).motorAction, 4);
    // FillWorking put an action here and the file holds none, so the empty slot has to overwrite
    // it.
    EXPECT_TRUE(c.actions.at(2, 4).isEmpty());
}

// The rows stand on both sides of the version limits: 16 entries at 3.14 and 32 at 3.15, 32 at
// 3.34 and 60 at 3.35, 29 settings bytes at 3.1F and 39 at 3.20. A change to how a limit is
// compared should fail at least one of them.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConfigFileGenerationTest,
    testing::Values(
        Generation{"Format1", "QEL0001", {3, 0x37}, 60, 52, L""},
        Generation{
            "V3_14",
            "QEL0002",
            {3, 0x14},
            16,
            29,
            L"This file was saved using an older protocol version (v.3.14) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_15",
            "QEL0002",
            {3, 0x15},
            32,
            29,
            L"This file was saved using an older protocol version (v.3.15) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_1F",
            "QEL0001",
            {3, 0x1F},
            32,
            29,
            L"This file was saved using an older protocol version (v.3.1F) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_20",
            "QEL0002",
            {3, 0x20},
            32,
            39,
            L"This file was saved using an older protocol version (v.3.20) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_34",
            "QEL0002",
            {3, 0x34},
            32,
            52,
            L"This file was saved using an older protocol version (v.3.34) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_35",
            "QEL0002",
            {3, 0x35},
            60,
            52,
            L"This file was saved using an older protocol version (v.3.35) than this Qel application supports (v.3.37)."},
        Generation{
            "V3_36",
            "QEL0002",
            {3, 0x36},
            60,
            52,
            L"This file was saved using an older protocol version (v.3.36) than this Qel application supports (v.3.37)."},
        Generation{"V3_37", "QEL0002", {3, 0x37}, 60, 52, L""},
        Generation{
            "V4_00",
            "QEL0002",
            {4, 0x00},
            60,
            52,
            L"This file was saved using a newer protocol version (v.4.00) than this Qel application supports (v.3.37)."}),
    [](const testing::TestParamInfo<Generation>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Export

TEST(ConfigFileExport, EmptyConfigurationWritesSixtyEmptyEntries) {
    test::ScratchDirectory dir;
    ZoltConfig config;
    ApplyFactoryDefaults(config);
    config.actions.at(1, 2).setMotorAction(2);
    const std::string path = dir.file("empty.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(path, config, 0x2701), ExportStatus::Written);

    const std::vector<uint8_t> bytes = ReadAll(path);
    // The parts in file order: magic, version, product code, memory in use, settings, one byte for
    // each of the 60 empty entries, and 64 action records of 16 bytes. That makes 1151 bytes, with
    // the settings at 15, the entries at 67 and the actions at 127.
    ASSERT_EQ(bytes.size(), 7u + 2 + 2 + 4 + 52 + 60 + 1024);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "QEL0002");
    EXPECT_EQ(bytes[7], 3);
    EXPECT_EQ(bytes[8], 0x37);
    EXPECT_EQ(bytes[9], 0x27);
    EXPECT_EQ(bytes[10], 0x01);
    EXPECT_TRUE(std::all_of(bytes.begin() + 11, bytes.begin() + 15, [](uint8_t b) { return b == 0; }));
    // The startup volume is byte 27 of the settings, so it lies at 15 + 27 = 42 in the file.
    EXPECT_EQ(bytes[15 + 27], 160);  // startup volume
    // An empty entry is the single id byte 255, with no size, name or content behind it.
    EXPECT_TRUE(std::all_of(bytes.begin() + 67, bytes.begin() + 127, [](uint8_t b) { return b == 255; }));
    const ActionRecord record = config.actions.at(1, 2).encode();
    // Rows of the table are 14 slots wide, so row 1, slot 2 is record 16 and starts at 127 + 16 *
    // 16 = 383.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + 127 + 16 * (14 + 2)));
}

TEST(ConfigFileExport, ExportImportExportIsByteIdentical) {
    test::ScratchDirectory dir;
    ZoltConfig original;
    FillRich(original);
    const std::string first = dir.file("first.qelconfig"), second = dir.file("second.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(first, original, 0xA216), ExportStatus::Written);

    const std::vector<uint8_t> bytes = ReadAll(first);
    // Memory use in the header: sizes rounded up to whole 4096-byte blocks.
    const uint32_t used = BigEndian::Read32(&bytes[11]);
    EXPECT_EQ(used, original.MemoryUsed());
    EXPECT_EQ(used % FlashBlockSize, 0u);

    Working zolt;
    // The import fits the files into this capacity. With less than the 81920 bytes they need, it
    // would remove some and the round trip would fail for a reason that has nothing to do with the
    // codec.
    zolt.workingConfig.fileCapacity = LargestFileCapacity;
    std::wstring warning;
    ASSERT_EQ(Import(first, zolt, &warning), Result::Success);
    EXPECT_EQ(warning, L"");
    const ZoltConfig& imported = zolt.workingConfig;
    // The name is not stored in the file, so the expected copy takes over the imported one before
    // the settings are compared.
    EXPECT_TRUE(imported.settingsEqual([&] {
        ZoltConfig expected = original;
        expected.name = imported.name;
        return expected;
    }()));
    EXPECT_EQ(imported.motors, original.motors);
    for (int i = 0; i < MaxFiles; ++i) {
        EXPECT_EQ(imported.files[i].id, original.files[i].id) << i;
        EXPECT_EQ(imported.files[i].attributes, original.files[i].attributes) << i;
        EXPECT_EQ(imported.files[i].role(), original.files[i].role()) << i;
        EXPECT_EQ(imported.files[i].name, original.files[i].name) << i;
        if (!original.files[i].empty()) {
            EXPECT_EQ(test::Bytes(imported.files[i].data), test::Bytes(original.files[i].data)) << i;
        }
    }
    for (const SlotAddress& s : CanonicalSlots())
        EXPECT_EQ(imported.actions.at(s.row, s.slot).encode(), original.actions.at(s.row, s.slot).encode());

    ASSERT_EQ(WriteConfigurationFile(second, imported, 0xA216), ExportStatus::Written);
    EXPECT_EQ(ReadAll(second), bytes);
}

// Records of the motor actions whose parameters 2 and 3 share byte 3, as
// another tool writes them, leave an import and export with every bit.
TEST(ConfigFileExport, ImportExportKeepsRecordsNobodyEdited) {
    test::ScratchDirectory dir;
    FileImage f;
    f.header("QEL0002", {3, 0x37});
    f.append(std::vector<uint8_t>(52, 0));
    for (int i = 0; i < MaxFiles; ++i) f.emptyEntry();
    const size_t table = f.bytes.size();
    ActionTable empty;
    f.actions(empty);
    const uint8_t nibbles[] = {8, 14, 12, 13};  // motor actions 4, 10, 14, 15
    const uint8_t bytes3[] = {0xB0, 0xDF};
    // Eight records cover each of the four nibbles with both values of byte 3. The nibble goes
    // into the upper half of byte 1: record 0 gets 0x83 and 0xB0, record 5 gets 0xE3 and 0xDF.
    for (int k = 0; k < 8; ++k) {
        uint8_t* record = f.bytes.data() + table + 16 * k;
        record[1] = static_cast<uint8_t>(nibbles[k % 4] << 4 | 0x03);
        record[2] = 0x02;
        record[3] = bytes3[k / 4];
    }
    WriteAll(dir.file("other.qelconfig"), f.bytes);
    Working zolt;
    ASSERT_EQ(Import(dir.file("other.qelconfig"), zolt), Result::Success);
    ASSERT_EQ(WriteConfigurationFile(dir.file("again.qelconfig"), zolt.workingConfig, 0xA216),
              ExportStatus::Written);
    const std::vector<uint8_t> again = ReadAll(dir.file("again.qelconfig"));
    ASSERT_EQ(again.size(), f.bytes.size());
    // Compares only the action table, from its offset to the end of the file. The header before it
    // is written anew by the export, with the product code given there.
    EXPECT_TRUE(std::equal(f.bytes.begin() + static_cast<std::ptrdiff_t>(table), f.bytes.end(),
                           again.begin() + static_cast<std::ptrdiff_t>(table)));
}

TEST(ConfigFileExport, RecordWithoutContentKeepsTheFileReadable) {
    test::ScratchDirectory dir;
    ZoltConfig config;
    config.fileCapacity = LargestFileCapacity;
    FileRecord& r = config.files[4];
    r.id = 12;
    // The record knows its size but has no content. The export must still write 5000 bytes for it,
    // as zeros, because the reader steps over as many bytes as the size says and would otherwise
    // take the following entries for content.
    r.size = 5000;
    r.setName("remote.wav");
    r.onDevice = true;  // content never fetched
    const std::string path = dir.file("nocontent.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(path, config, 0xA216), ExportStatus::Written);

    Working zolt;
    zolt.workingConfig.fileCapacity = LargestFileCapacity;
    ASSERT_EQ(Import(path, zolt), Result::Success);
    ASSERT_TRUE(zolt.workingConfig.files[4].hasData());
    EXPECT_EQ(*zolt.workingConfig.files[4].data, std::vector<uint8_t>(5000, 0));
}

// The file is written in pieces straight from the records; it must hold
// exactly the bytes of the one-buffer encoding, whatever each record holds.
TEST(ConfigFileExport, TheFileHoldsExactlyTheEncodedBytes) {
    test::ScratchDirectory dir;
    ZoltConfig config;
    config.fileCapacity = LargestFileCapacity;
    const std::vector<uint8_t> content{1, 2, 3, 4, 5, 6, 7, 8};
    config.files[0].id = 3;  // whole content
    config.files[0].setName("whole.wav");
    config.files[0].SetFileData(content.data(), content.size());
    config.files[1].id = 9;  // content shorter than its size: zeros follow
    config.files[1].setName("short.wav");
    // Sets 8 bytes and then raises the size to 20 by hand, so that 12 zeros have to follow the
    // content.
    config.files[1].SetFileData(content.data(), content.size());
    config.files[1].size = 20;
    config.files[7].id = 30;  // no content at all
    config.files[7].size = 4096;
    config.files[7].onDevice = true;
    config.files[59].id = 59;  // the last entry, right before the actions
    config.files[59].SetFileData(content.data(), 3);
    config.actions.at(0, 0).setMotorAction(2);

    const std::vector<uint8_t> expected = EncodeConfiguration(config, 0xA216);
    std::vector<uint8_t> joined;
    int contentPieces = 0;
    EncodeConfigurationPieces(config, 0xA216, [&](std::span<const uint8_t> piece) {
        for (const FileRecord& r : config.files)
            if (r.hasData() && piece.data() == r.data->data()) ++contentPieces;
        joined.insert(joined.end(), piece.begin(), piece.end());
    });
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(contentPieces, 3);  // the contents are handed out, not copied
    const std::string path = dir.file("pieces.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(path, config, 0xA216), ExportStatus::Written);
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(ConfigFileExport, CannotCreateLeavesNothing) {
    test::ScratchDirectory dir;
    ZoltConfig config;
    // The parent folder does not exist, and the export must not create it: the directory is still
    // empty at the end.
    EXPECT_EQ(WriteConfigurationFile(dir.file("no-such-folder/x.qelconfig"), config, 0),
              ExportStatus::CannotCreate);
    EXPECT_EQ(ExportStatusMessage(ExportStatus::CannotCreate), L"The file could not be opened for writing.");
    EXPECT_EQ(ExportStatusMessage(ExportStatus::FilesNotRetrieved),
              L"The audio files could not be retrieved from the zolt.");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ConfigFileExport, ReplacesAnExistingFileOnlyWhenComplete) {
    test::ScratchDirectory dir;
    const std::string path = dir.file("existing.qelconfig");
    WriteAll(path, {'o', 'l', 'd'});
    // These rights are narrower than what a newly created file usually gets, so an export that
    // replaced the file and lost its permissions would show. The directory listing at the end
    // shows that no helper file stays behind.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ZoltConfig config;
    FillRich(config);
    ASSERT_EQ(WriteConfigurationFile(path, config, 0xA216), ExportStatus::Written);
    EXPECT_GT(ReadAll(path).size(), 1000u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"existing.qelconfig"});
}

// ---------------------------------------------------------------------------
// Fitting the files into the Zolt

TEST(ConfigFileImport, SixteenMegabytesIntoFourRemovesRecordsFromTheFirstOn) {
    test::ScratchDirectory dir;
    // A whole number of blocks, 1023 * 4096, so rounding adds nothing. Four such files need
    // 16760832 bytes, which still fits into the 16773120 of the largest capacity, while the small
    // Zolt has room for exactly one.
    constexpr uint32_t Size = 4190208;  // one Qel Mini's whole capacity
    ZoltConfig big;
    big.fileCapacity = LargestFileCapacity;
    big.startupVolume = 99;
    const int ids[] = {10, -1, 11, 12, 13};  // record 1 stays empty
    for (int i = 0; i < 5; ++i) {
        if (ids[i] < 0) continue;
        FileRecord& r = big.files[i];
        r.id = ids[i];
        r.setName("big" + std::to_string(i));
        r.SetFileData(Pattern(Size, i).data(), Size);
    }
    ASSERT_GT(big.MemoryUsed(), 16u * 1000 * 1000);
    Action& horn = big.actions.at(0, 0);
    horn.setMotorAction(1);
    horn.setSoundAction(1);
    horn.soundFile = 10;
    big.actions.startup(1).setSoundAction(2);
    big.actions.startup(1).soundFile = 11;
    Action& kept = big.actions.at(3, 9);
    kept.setSoundAction(3);
    kept.soundFile = 13;
    // Sound action 8 keeps its place although its file 10 is removed: it does not depend on that
    // file. Sound actions 1 and 2 in the other slots lose their sound because their files are
    // gone.
    Action& stopAll = big.actions.at(2, 1);
    stopAll.setSoundAction(8);
    stopAll.soundFile = 10;
    const std::string path = dir.file("big.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(path, big, 0xA216), ExportStatus::Written);

    Working mini;
    mini.workingConfig.fileCapacity = Size;
    // InsufficientMemory is not a refusal. The settings, the actions and the files that fit are
    // taken over and filesChanged is set, unlike with InvalidConfigFile, which leaves everything
    // as it was.
    ASSERT_EQ(Import(path, mini), Result::InsufficientMemory);
    const ZoltConfig& c = mini.workingConfig;
    EXPECT_TRUE(mini.filesChanged);
    EXPECT_EQ(c.startupVolume, 99);
    // Files 10, 11 and 12 are dropped in record order until the rest fits. Only file 13 in record
    // 4 is left, even though any one of the four would have fitted alone.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(c.files[i].empty()) << i;
        EXPECT_FALSE(c.files[i].hasData()) << i;
        EXPECT_EQ(c.files[i].size, 0u) << i;
    }
    EXPECT_EQ(c.files[4].id, 13);
    EXPECT_EQ(test::Bytes(c.files[4].data), test::Bytes(big.files[4].data));
    EXPECT_LE(c.MemoryUsed(), c.fileCapacity);

    EXPECT_EQ(c.actions.at(0, 0).soundAction, 0);
    // Only the sound part of the action is cleared; its motor part does not need the file and
    // stays.
    EXPECT_EQ(c.actions.at(0, 0).motorAction, 1);
    EXPECT_EQ(c.actions.startup(1).soundAction, 0);
    EXPECT_EQ(c.actions.at(3, 9).soundAction, 3);
    EXPECT_EQ(c.actions.at(3, 9).soundFile, 13);
    EXPECT_EQ(c.actions.at(2, 1).soundAction, 8);

    // A Zolt with room for everything keeps everything.
    Working large;
    large.workingConfig.fileCapacity = LargestFileCapacity;
    EXPECT_EQ(Import(path, large), Result::Success);
    EXPECT_EQ(large.workingConfig.files[0].id, 10);
}

TEST(ConfigFileImport, FitLooksOnlyAtTheEntriesOfTheFile) {
    ZoltConfig c;
    c.fileCapacity = 3 * FlashBlockSize;
    for (int i = 0; i < MaxFiles; ++i) {
        c.files[i].id = i;
        c.files[i].size = FlashBlockSize;
    }
    // The second argument is the number of entries the file had. Records 0 to 15 are all removed,
    // and the remaining 44 blocks still exceed the capacity of 3, but records from 16 on did not
    // come from the file and must not be touched.
    EXPECT_EQ(FitFilesIntoCapacity(c, 16), Result::InsufficientMemory);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(c.files[i].empty()) << i;
    EXPECT_EQ(c.files[16].id, 16);

    ZoltConfig fits;
    fits.fileCapacity = FlashBlockSize;
    fits.files[5].id = 5;
    // One byte takes a whole block, which is just the capacity. Being equal to the capacity counts
    // as fitting.
    fits.files[5].size = 1;
    EXPECT_EQ(FitFilesIntoCapacity(fits, 60), Result::Success);
    EXPECT_EQ(fits.files[5].id, 5);
}

// ---------------------------------------------------------------------------
// Damaged files

class DamagedFileTest : public testing::Test {
  protected:
    void SetUp() override {
        FileImage f;
        f.header("QEL0002", {3, 0x37});
        f.append(std::vector<uint8_t>(52, 3));
        f.entry(4, "a.wav", Pattern(40, 1), true, 0x0004);
        // Taken before the second entry is added: the entry starts with its id byte, and the size
        // follows right behind it.
        sizeOffset = f.bytes.size() + 1;
        f.entry(5, "b.wav", Pattern(20, 2), true);
        for (int i = 2; i < MaxFiles; ++i) f.emptyEntry();
        ActionTable table;
        table.at(1, 1).setMotorAction(2);
        f.actions(table);
        valid = f.bytes;
        // Each test starts from a filled Zolt and a copy of it, so "changes nothing" is checked
        // against real content and not against empty records.
        FillWorking(zolt.workingConfig);
        before = zolt.workingConfig;
    }

    ResultCode import(const std::vector<uint8_t>& bytes) {
        // A new file each time: rewriting one in place costs far more here.
        const std::string path = dir.file("damaged" + std::to_string(files++) + ".qelconfig");
        WriteAll(path, bytes);
        return Import(path, zolt);
    }
    std::vector<uint8_t> withSize(uint32_t size) const {
        std::vector<uint8_t> bytes = valid;
        // Writes the size with its highest byte first: 16773121 becomes 00 FF F0 01. Only the
        // field changes, the content behind it stays 20 bytes long.
        for (int i = 0; i < 4; ++i) bytes[sizeOffset + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return bytes;
    }

    test::ScratchDirectory dir;
    std::vector<uint8_t> valid;
    size_t sizeOffset = 0;  // of the second entry
    int files = 0;
    Working zolt;
    ZoltConfig before;
};

TEST_F(DamagedFileTest, TheValidFileImports) {
    ASSERT_EQ(import(valid), Result::Success);
    EXPECT_EQ(zolt.workingConfig.files[1].id, 5);
    EXPECT_EQ(zolt.workingConfig.files[1].size, 20u);
}

TEST_F(DamagedFileTest, OversizedFieldsAreRefusedAndChangeNothing) {
    // What follows the fixed fields of the second entry: its 20 bytes of content, 58 empty entries
    // and 1024 bytes of actions, 1102 in all. The numbers subtracted are the widths of the size
    // field and of the fields between it and the content.
    const uint32_t left = static_cast<uint32_t>(valid.size() - sizeOffset - 4 - 2 - 1 - 1 - 2 - 32);
    struct Case {
        const char* label;
        uint32_t size;
    } cases[] = {{"above the largest capacity", LargestFileCapacity + 1},
                 {"largest capacity, more than the file holds", LargestFileCapacity},
                 {"all ones", 0xFFFFFFFF},
                 {"one byte more than the file holds", left + 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(import(withSize(c.size)), Result::InvalidConfigFile) << c.label;
        EXPECT_FALSE(zolt.filesChanged) << c.label;
        ExpectSameConfig(zolt.workingConfig, before);
    }
    // Exactly what is left: the content swallows the rest, and the action table
    // is then missing.
    EXPECT_EQ(import(withSize(left)), Result::InvalidConfigFile);
    ExpectSameConfig(zolt.workingConfig, before);
}

TEST_F(DamagedFileTest, EveryTruncationIsRefusedAndChangesNothing) {
    // Cuts the file at each byte, through the magic, header, settings, entries and action table.
    // ASSERT ends the test at the first wrong length instead of reporting hundreds of them.
    for (size_t length = 0; length < valid.size(); ++length) {
        const ResultCode result = import(std::vector<uint8_t>(valid.begin(), valid.begin() + length));
        ASSERT_EQ(result, Result::InvalidConfigFile) << "length " << length;
        ASSERT_FALSE(zolt.filesChanged) << "length " << length;
        ASSERT_TRUE(zolt.workingConfig.equals(before)) << "length " << length;
    }
    // The loop compares only with equals(). The working configuration is not reset between
    // lengths, so one full comparison with all contents at the end is enough to catch a change.
    ExpectSameConfig(zolt.workingConfig, before);
}

// Files a Zolt cannot take: the import stops before it changes anything and
// names the entry and the rule it breaks. The settings and action records of
// such a file play no part.
TEST_F(DamagedFileTest, FilesAZoltCannotTakeAreRefusedWithTheirEntryAndRule) {
    struct Case {
        int firstId, secondId;
        size_t secondSize;
        const wchar_t* problem;
    } cases[] = {
        {4, 60, 20, L"file entry 1: id 60 is outside 0-59 (255 marks an empty entry)"},
        {200, 5, 20, L"file entry 0: id 200 is outside 0-59 (255 marks an empty entry)"},
        {4, 4, 20, L"file entry 1: id 4 is already the id of file entry 0"},
        {4, 5, 0, L"file entry 1: size 0 is outside 1-16773120 bytes"},
    };
    // Entries count from 0 in the messages. The first file with a broken rule is the one named, so
    // a duplicate id is reported at the later entry and points back to the earlier one.
    for (const Case& c : cases) {
        FileImage f;
        f.header("QEL0002", {3, 0x37});
        f.append(std::vector<uint8_t>(52, 0xFF));  // settings no dialog offers, as a file may hold them
        f.entry(c.firstId, "a.wav", Pattern(40, 1), true);
        f.entry(c.secondId, "b.wav", Pattern(c.secondSize, 2), true);
        for (int i = 2; i < MaxFiles; ++i) f.emptyEntry();
        // Action records of 0xEE in every byte. The expected message speaks of the file entry, so
        // these records must not be what the import complains about.
        f.append(std::vector<uint8_t>(UsedActionSlots * sizeof(ActionRecord), 0xEE));
        const std::string path = dir.file("rules" + std::to_string(files++) + ".qelconfig");
        WriteAll(path, f.bytes);
        std::wstring problem;
        EXPECT_EQ(Import(path, zolt, nullptr, &problem), Result::InvalidConfigFile) << c.problem;
        EXPECT_EQ(problem, c.problem);
        EXPECT_FALSE(zolt.filesChanged);
        ExpectSameConfig(zolt.workingConfig, before);
    }
    // The same settings and records with files a Zolt takes import as they are.
    FileImage f;
    f.header("QEL0002", {3, 0x37});
    f.append(std::vector<uint8_t>(52, 0xFF));
    f.entry(4, "a.wav", Pattern(40, 1), true);
    for (int i = 1; i < MaxFiles; ++i) f.emptyEntry();
    f.append(std::vector<uint8_t>(UsedActionSlots * sizeof(ActionRecord), 0xEE));
    WriteAll(dir.file("fine.qelconfig"), f.bytes);
    std::wstring problem;
    EXPECT_EQ(Import(dir.file("fine.qelconfig"), zolt, nullptr, &problem), Result::Success);
    EXPECT_EQ(problem, L"");
    EXPECT_EQ(zolt.workingConfig.startupVolume, 0xFF);
}

TEST_F(DamagedFileTest, RefusalsSayWhereTheFileFallsShort) {
    const uint32_t left = static_cast<uint32_t>(valid.size() - sizeOffset - 4 - 2 - 1 - 1 - 2 - 32);
    struct Case {
        std::vector<uint8_t> bytes;
        const wchar_t* problem;
    } cases[] = {
        {withSize(LargestFileCapacity + 1), L"file entry 1: size 16773121 is outside 1-16773120 bytes"},
        {withSize(left + 1), L"file entry 1: the file ends before its"},
        {std::vector<uint8_t>(valid.begin(), valid.begin() + 30), L"the file ends within its settings"},
        {std::vector<uint8_t>(valid.begin(), valid.end() - 1), L"the file ends within its action table"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("short" + std::to_string(files++) + ".qelconfig");
        WriteAll(path, c.bytes);
        std::wstring problem;
        EXPECT_EQ(Import(path, zolt, nullptr, &problem), Result::InvalidConfigFile);
        // rfind from position 0 can match only at the very start, so this tests for a prefix. The
        // message for a file that ends too early goes on after the part given in the table.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << ToNarrow(problem);
    }
}

TEST_F(DamagedFileTest, TrailingBytesAreIgnored) {
    std::vector<uint8_t> bytes = valid;
    // The reader stops after the action table and does not demand that the file ends there.
    bytes.resize(bytes.size() + 100, 0xEE);
    EXPECT_EQ(import(bytes), Result::Success);
}

// ---------------------------------------------------------------------------
// Write failures (the file size limit stands in for a full disk)

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with an error instead, which is what the export has to handle.
        // This must come before the limit is set.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Lowers only the soft limit. The hard limit stays as it was, because a process without
        // special rights could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        // Restores the limit before the signal handler, the reverse of the constructor, so that at
        // no moment the limit is in force while the signal could end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }
    // The limit holds for the whole process, and if it could not be set the write would simply
    // succeed. Tests check this first, so that the cause of the failure is clear.
    bool active() const { return active_; }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_;
    bool active_ = false;
};

TEST(ConfigFileExport, FailedWriteReportsFailureAndKeepsTheOldFile) {
    test::ScratchDirectory dir;
    const std::string path = dir.file("keep.qelconfig");
    const std::vector<uint8_t> old = Pattern(5000, 77);
    WriteAll(path, old);
    ZoltConfig config;
    config.fileCapacity = LargestFileCapacity;
    config.files[0].id = 0;
    // 3 MiB of content against a limit of 1 MiB: the write starts normally and fails partway,
    // after part of the data is already on disk.
    config.files[0].SetFileData(Pattern(3 << 20, 5).data(), 3 << 20);
    ExportStatus status;
    {
        // The inner block ends the limit before the checks, so that nothing the test framework
        // writes can run into it. The destructor also runs when the ASSERT leaves the test early.
        FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.active());
        status = WriteConfigurationFile(path, config, 0xA216);
    }
    EXPECT_EQ(status, ExportStatus::WriteFailed);
    EXPECT_FALSE(ExportStatusMessage(status).empty());
    // The old 5000 bytes must survive whole, so the export may not cut off or overwrite the
    // existing file before the new one is complete. The listing after it shows that the partly
    // written data is cleaned up.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.qelconfig"});
}

// ---------------------------------------------------------------------------
// The quick reference file

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(QuickReferenceFile, WritesTheDocumentOverAnOldFile) {
    test::ScratchDirectory dir;
    const std::string path = dir.file("reference.xml");
    // The stream is a temporary that closes at the end of this statement, so the old text is in
    // the file before the new document is written.
    std::ofstream(path) << "an old document that is longer than nothing at all";
    ZoltConfig config;
    config.actions.at(1, 3).setMotorAction(5);
    ASSERT_EQ(WriteQuickReference(path, config), QuickReferenceStatus::Written);
    EXPECT_EQ(ReadText(path), QuickReferenceDocument(config));
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(QuickReferenceFile, FailuresLeaveTheOldFileAndNoLitter) {
    test::ScratchDirectory dir;
    ZoltConfig config;
    EXPECT_EQ(WriteQuickReference(dir.file("missing/reference.xml"), config),
              QuickReferenceStatus::CannotCreate);
    EXPECT_EQ(QuickReferenceStatusMessage(QuickReferenceStatus::CannotCreate),
              L"The file could not be opened for writing.");

    const std::string path = dir.file("reference.xml");
    std::ofstream(path) << "old";
    // Fills a row of the table so that the document has plenty to list and lies well above the
    // limit of 100 bytes set below.
    for (int event = 0; event < RemoteEvents; ++event) config.actions.at(0, event).setMotorAction(1);
    sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 100;  // far less than the document
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QuickReferenceStatus status = WriteQuickReference(path, config);
    // Put back before the checks, the limit first and then the handler, as FileSizeLimit does it.
    // Otherwise the tests that run later in the same process would inherit a limit of 100 bytes.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(status, QuickReferenceStatus::WriteFailed);
    EXPECT_FALSE(QuickReferenceStatusMessage(status).empty());
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(dir.entries().size(), 1u);
}

}  // namespace
