// The configuration-file codecs on byte buffers: a truncation at every
// section boundary, sizes a damaged file announces, and the export's buffer.
// The same format through files is tests/unit/device/configFileStorageTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "base/text.h"
#include "model/configFile.h"
#include "model/products.h"
#include "model/zoltConfig.h"
#include "support/configFileImage.h"
#include "support/fileRecordData.h"

// The largest single allocation while a watch is on: a decoder must never ask
// for what a number in its input announces before the input shows it holds it.
namespace {
// Checks the configuration decoder and encoder on images held in memory, with the program's global
// new and delete replaced so that allocation sizes can be observed. ValidFile builds one good
// image and notes where its sections start; the tests cut it there or overwrite numbers in it,
// decode the result and look at the code, the problem text and the target configuration.
// LargestAllocation turns the watch on around one call, so setup outside that call does not count.
// The last test goes from a configuration to bytes and back.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

// The request is noted before malloc is tried, so a huge request that then fails still counts. A
// size of 0 is raised to 1 because malloc(0) may return null, which would be taken for a failure
// here.
void* Allocate(size_t size) {
    if (watching && size > largest) largest = size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// The new and delete forms below are replaced together: memory that comes from malloc must go back
// through free, whichever form releases it.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using test::FileImage;

// Far below any size the tests announce, and above the scratch configuration
// a decoder fills before it commits.
constexpr size_t SmallAllocation = 64 << 10;

// Gives the largest single request made during run, not the sum, and 0 if there was none. The
// maximum is reset first so that an earlier measurement cannot leak into this one.
template <typename Run>
size_t LargestAllocation(Run run) {
    largest = 0;
    watching = true;
    run();
    watching = false;
    return largest;
}

// The bytes climb by 7 and wrap at 256, so Content(300, 1) begins 1, 8, 15. Neighbouring bytes
// differ, so content shifted by a few bytes fails a comparison.
std::vector<uint8_t> Content(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

// A current file with two files, and where each of its sections starts.
struct Sections {
    std::vector<uint8_t> bytes;
    size_t settings = 0, firstEntry = 0, firstContent = 0, secondEntry = 0, emptyEntries = 0, actions = 0;
};

// Apart from firstContent, an offset is the image's size just before its section is appended, so
// the order of these statements is the layout of the file.
Sections ValidFile() {
    Sections s;
    FileImage f;
    f.header("QEL0002", {3, 0x37});
    s.settings = f.bytes.size();
    f.append(std::vector<uint8_t>(52, 4));
    s.firstEntry = f.bytes.size();
    f.entry(4, "a.wav", Content(300, 1), true, 0x0004);
    s.firstContent = f.bytes.size() - 300;
    s.secondEntry = f.bytes.size();
    f.entry(9, "b.txt", Content(20, 2), true, 0x1080);
    s.emptyEntries = f.bytes.size();
    for (int i = 2; i < MaxFiles; ++i) f.emptyEntry();
    s.actions = f.bytes.size();
    ActionTable table;
    table.at(1, 1).setMotorAction(2);
    f.actions(table);
    s.bytes = f.bytes;
    return s;
}

// Each case decodes only the first length bytes of the good image. A cut inside the header gives
// no problem text, while later cuts name the section or entry reached. An empty entry is one byte,
// so ten bytes after emptyEntries cover entries 2 to 11 and the message names entry 12; 16 * 20 +
// 5 lands five bytes into the 21st action record.
TEST(ConfigFileCodec, TruncationAtEverySectionBoundary) {
    const Sections s = ValidFile();
    struct Case {
        const char* label;
        size_t length;
        ResultCode result;
        std::wstring problem;  // how the refusal begins; empty: none
    } cases[] = {
        {"nothing", 0, Result::InvalidConfigFile, L""},
        {"within the tag", 2, Result::InvalidConfigFile, L""},
        {"after the magic", 7, Result::InvalidConfigFile, L""},
        {"within the header", 12, Result::InvalidConfigFile, L""},
        {"after the header", s.settings, Result::InvalidConfigFile, L"the file ends within its settings"},
        {"within the settings", s.settings + 30, Result::InvalidConfigFile,
         L"the file ends within its settings"},
        {"after the settings", s.firstEntry, Result::InvalidConfigFile, L"the file ends within file entry 0"},
        {"after an id", s.firstEntry + 1, Result::InvalidConfigFile, L"the file ends within file entry 0"},
        {"within the size", s.firstEntry + 3, Result::InvalidConfigFile,
         L"the file ends within file entry 0"},
        {"within the name", s.firstContent - 5, Result::InvalidConfigFile,
         L"file entry 0: the file ends before its 300 bytes of content"},
        {"before the content", s.firstContent, Result::InvalidConfigFile,
         L"file entry 0: the file ends before its 300 bytes of content"},
        {"within the content", s.firstContent + 299, Result::InvalidConfigFile,
         L"file entry 0: the file ends before its 300 bytes of content"},
        {"after an entry", s.secondEntry, Result::InvalidConfigFile, L"the file ends within file entry 1"},
        {"within the empty entries", s.emptyEntries + 10, Result::InvalidConfigFile,
         L"the file ends within file entry 12"},
        {"after the entries", s.actions, Result::InvalidConfigFile, L"the file ends within its action table"},
        {"within a record", s.actions + 16 * 20 + 5, Result::InvalidConfigFile,
         L"the file ends within its action table"},
        {"one byte short", s.bytes.size() - 1, Result::InvalidConfigFile,
         L"the file ends within its action table"},
        {"complete", s.bytes.size(), Result::Success, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZoltConfig config;
        config.fileCapacity = LargestFileCapacity;
        // ValidFile sets every settings byte to 4, so 77 at the end means the configuration was
        // left alone and 4 means it was decoded.
        config.startupVolume = 77;
        bool changed = false;
        std::wstring problem;
        const std::span<const uint8_t> bytes(s.bytes.data(), c.length);
        EXPECT_EQ(DecodeConfiguration(bytes, config, changed, nullptr, &problem), c.result);
        // rfind at position 0 tests for a prefix. An empty prefix matches any text, hence the
        // separate check that no problem was reported.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << ToNarrow(problem);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, L"");
        }
        EXPECT_EQ(changed, c.result == Result::Success);
        EXPECT_EQ(config.startupVolume, c.result == Result::Success ? 4 : 77);
    }
}

TEST(ConfigFileCodec, AnnouncedSizesAreNeverAllocatedBeyondTheBytes) {
    const Sections s = ValidFile();
    // The first entry announces more content than the buffer holds: refused
    // without allocating what it announces.
    for (uint32_t announced : {LargestFileCapacity, LargestFileCapacity + 1, 0xFFFFFFFFu, 1u << 20}) {
        SCOPED_TRACE(announced);
        std::vector<uint8_t> bytes = s.bytes;
        // The size field follows the one-byte id, so offset 1 of the entry replaces the 300 there
        // while the content behind it stays as it was.
        BigEndian::Write32(&bytes[s.firstEntry + 1], announced);
        ZoltConfig config;
        bool changed = false;
        ResultCode result = Result::Success;
        const size_t allocated =
            LargestAllocation([&] { result = DecodeConfiguration(bytes, config, changed); });
        EXPECT_EQ(result, Result::InvalidConfigFile);
        EXPECT_LT(allocated, SmallAllocation);
    }
    // The header's memory use is not used to size anything.
    std::vector<uint8_t> bytes = s.bytes;
    // Bytes 11 to 14 are the last four of the 15-byte header.
    BigEndian::Write32(&bytes[11], 0xFFFFFFFF);
    ZoltConfig config;
    config.fileCapacity = LargestFileCapacity;
    bool changed = false;
    ResultCode result = Result::UnknownError;
    const size_t allocated = LargestAllocation([&] { result = DecodeConfiguration(bytes, config, changed); });
    EXPECT_EQ(result, Result::Success);
    EXPECT_LT(allocated, SmallAllocation);
    EXPECT_EQ(*config.files[0].data, Content(300, 1));
}

// The magic decides the fixed part of an entry, 42 or 40 bytes besides the id. The version decides
// the settings length and the number of entries: 52 and 60, 39 and 32, or 29 and 16.
TEST(ConfigFileCodec, LargestFileFollowsTheHeadersVersion) {
    // Header, settings run, entries of every field with the largest content,
    // and the action table.
    const struct {
        const char* magic;
        Version version;
        uint64_t expected;
    } cases[] = {
        {"QEL0002", {3, 0x37}, 15 + 52 + 60 * (1 + 42 + uint64_t{LargestFileCapacity}) + 1024},
        {"QEL0001", {3, 0x37}, 15 + 52 + 60 * (1 + 40 + uint64_t{LargestFileCapacity}) + 1024},
        {"QEL0002", {3, 0x20}, 15 + 39 + 32 * (1 + 42 + uint64_t{LargestFileCapacity}) + 1024},
        {"QEL0002", {3, 0x14}, 15 + 29 + 16 * (1 + 42 + uint64_t{LargestFileCapacity}) + 1024},
    };
    for (const auto& c : cases) {
        FileImage f;
        f.header(c.magic, c.version);
        ByteReader reader(f.bytes);
        ConfigFileHeader header;
        ASSERT_EQ(ReadConfigurationHeader(reader, header), Result::Success);
        EXPECT_EQ(LargestConfigurationFile(header), c.expected) << c.magic << " " << int(c.version.minor);
    }
}

TEST(ConfigFileCodec, ExportIsEncodedIntoOneBufferOfItsSize) {
    ZoltConfig config;
    ApplyFactoryDefaults(config);
    config.files[3].id = 8;
    config.files[3].setName("clip.wav");
    config.files[3].SetFileData(Content(5000, 3).data(), 5000);
    config.files[7].id = 2;
    config.files[7].size = 70;  // content not in memory: written as zeros
    const std::vector<uint8_t> bytes = EncodeConfiguration(config, 0xA216);
    EXPECT_EQ(bytes.size(), EncodedConfigurationSize(config));
    EXPECT_EQ(bytes.capacity(), bytes.size());
    // The 58 empty slots take one byte each, so the sum is 67 + 58 + 5043 + 113 + 1024 = 6305
    // bytes.
    EXPECT_EQ(bytes.size(), 15u + 52 + 58 + (1 + 42 + 5000) + (1 + 42 + 70) + 1024);

    ZoltConfig back;
    back.fileCapacity = LargestFileCapacity;
    bool changed = false;
    ASSERT_EQ(DecodeConfiguration(bytes, back, changed), Result::Success);
    EXPECT_EQ(test::Bytes(back.files[3].data), test::Bytes(config.files[3].data));
    EXPECT_EQ(*back.files[7].data, std::vector<uint8_t>(70, 0));
    // Slot 7 now holds real zeros where config had nothing in memory, yet the bytes agree because
    // missing content is written as zeros too.
    EXPECT_EQ(EncodeConfiguration(back, 0xA216), bytes);
}

}  // namespace
