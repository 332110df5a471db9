/*
 * Converts a whole configuration to bytes and back. Both directions follow one fixed order:
 * header, settings run, file entries, action table. There is no index, so a part can be found only
 * by consuming everything before it. The header has to be read first, because its version sets the
 * length of the settings run and the number of entries, and its format number sets the width of an
 * entry. An import fills a scratch configuration, commits it once the body is complete, then drops
 * files until the rest fit the capacity.
 */
#include "model/configFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "base/bigEndian.h"
#include "model/configValidation.h"
#include "model/products.h"
#include "model/zoltConfig.h"

namespace {

constexpr Version SixteenEntriesBelow{3, 0x15};
constexpr Version SixtyEntriesFrom{3, 0x35};

// Bytes of an entry between its id and its content.
uint64_t EntryFieldBytes(int format) {
    // The id byte is not counted here, so callers add 1 for it. Before the name there are 8 bytes,
    // or 10 from format 2 on.
    return 4 + 2 + 1 + 1 + (format >= 2 ? 2 : 0) + FileNameLength;
}

}  // namespace

// The magic has no terminator, so each read is checked against its end. At most four digits remain
// after the tag, so the value stays within 9999 and cannot overflow: "QEL0002" gives 2, "QEL-01x"
// gives -1.
int formatNumber(const uint8_t* magic) {
    const uint8_t* p = magic + 3;
    const uint8_t* end = magic + ConfigMagicLength;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

ResultCode ReadConfigurationHeader(ByteReader& reader, ConfigFileHeader& header) {
    uint8_t magic[ConfigMagicLength] = {};
    if (reader.readBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, "QEL", 3) != 0)
        return Result::InvalidConfigFile;
    header.formatNumber = formatNumber(magic);
    // Tested before the length, so a newer format is reported as unsupported even when the rest of
    // the header is cut off. Zero and negative numbers pass and get the narrower entry layout.
    if (header.formatNumber > CurrentConfigFormat) return Result::UnsupportedConfigFile;
    // Two version bytes, two for the product code and four for the memory use.
    if (reader.remaining() < 8) return Result::InvalidConfigFile;
    header.version.major = reader.readByte();
    header.version.minor = reader.readByte();
    header.productCode = static_cast<int>(reader.readNumber(2));
    header.memoryUsed = reader.readNumber(4);
    return Result::Success;
}

uint64_t LargestConfigurationFile(const ConfigFileHeader& header) {
    // The leading 1 is the entry's id byte. The sum is 64-bit, so multiplying it by the entry
    // count does not wrap at 32 bits.
    const uint64_t entry = 1 + EntryFieldBytes(header.formatNumber) + LargestFileCapacity;
    return ConfigHeaderLength + static_cast<uint64_t>(ZoltConfig::SettingsRecordLength(header.version)) +
           static_cast<uint64_t>(ConfigEntryCount(header.version)) * entry +
           UsedActionSlots * sizeof(ActionRecord);
}

int ConfigEntryCount(Version v) {
    // The tests run from the lowest threshold up: 3.0x14 gives 16 entries, 3.0x15 to 3.0x34 give
    // 32, and 3.0x35 onwards gives MaxFiles.
    if (v < SixteenEntriesBelow) return 16;
    if (v < SixtyEntriesFrom) return 32;
    return MaxFiles;
}

std::wstring versionMismatchMessage(Version file, Version application) {
    const wchar_t* relation = file < application   ? L"an older"
                              : file > application ? L"a newer"
                                                   : L"the same";
    return std::wstring(L"This file was saved using ") + relation + L" protocol version (" +
           FormatVersion(file) + L") than this Qel application supports (" + FormatVersion(application) +
           L").";
}

std::wstring ExportStatusMessage(ExportStatus status) {
    switch (status) {
        case ExportStatus::Written:
            return {};
        case ExportStatus::FilesNotRetrieved:
            return L"The audio files could not be retrieved from the zolt.";
        case ExportStatus::CannotCreate:
            return L"The file could not be opened for writing.";
        case ExportStatus::WriteFailed:
            return L"The file could not be written.";
    }
    return {};
}

// ---------------------------------------------------------------------------
// Export

uint64_t EncodedConfigurationSize(const ZoltConfig& config) {
    // Has to mirror EncodeConfigurationPieces term by term. An empty record costs only its id
    // byte; one of size 100 costs 1 + 10 + FileNameLength + 100, whether or not its content is in
    // memory.
    uint64_t size =
        ConfigHeaderLength + static_cast<uint64_t>(ZoltConfig::SettingsRecordLength(Icd::Application));
    for (const FileRecord& record : config.files)
        size += record.empty() ? 1 : 1 + EntryFieldBytes(CurrentConfigFormat) + record.size;
    return size + UsedActionSlots * sizeof(ActionRecord);
}

// The buffer behind a piece is cleared and refilled after the call, so emit must use or copy the
// bytes before it returns.
void EncodeConfigurationPieces(const ZoltConfig& config, int productCode,
                               const std::function<void(std::span<const uint8_t>)>& emit) {
    std::vector<uint8_t> part;
    part.reserve(4096);
    ByteWriter writer(part);
    // The explicit length leaves out the literal's terminating zero.
    writer.writeBytes("QEL0002", ConfigMagicLength);
    writer.writeByte(Icd::Application.major);
    writer.writeByte(Icd::Application.minor);
    writer.writeNumber(static_cast<uint32_t>(productCode), 2);
    const uint64_t used = config.MemoryUsed();
    // A total beyond 32 bits is stored as the largest value instead of wrapping to a small one.
    writer.writeNumber(static_cast<uint32_t>(std::min<uint64_t>(used, std::numeric_limits<uint32_t>::max())),
                       4);
    config.WriteSettingsRecord(writer);
    for (const FileRecord& record : config.files) {
        const std::span<const uint8_t> content = record.WriteFileRecordFields(writer);
        if (record.empty()) continue;
        if (!content.empty()) {
            // The fields gathered so far must go out before the content to keep the file order.
            emit(part);
            part.clear();
            emit(content);
        }
        // Pads to the declared size: all of it when no content is loaded, nothing when it is
        // complete. The content must not be longer than record.size, as the subtraction is
        // unsigned.
        writer.writeZeros(record.size - content.size());
    }
    config.actions.writeToFile(writer);
    emit(part);
}

std::vector<uint8_t> EncodeConfiguration(const ZoltConfig& config, int productCode) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(EncodedConfigurationSize(config)));
    EncodeConfigurationPieces(config, productCode, [&](std::span<const uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    });
    return bytes;
}

// ---------------------------------------------------------------------------
// Import

ResultCode FitFilesIntoCapacity(ZoltConfig& config, int entryCount) {
    ResultCode result = Result::Success;
    const int limit = std::clamp(entryCount, 0, MaxFiles);
    // Memory use is measured again before each step, so removal stops as soon as the rest fit.
    // With files using 60, 50 and 30 of a capacity of 100, only the first goes. Records from
    // entryCount on are not touched.
    for (int i = 0; i < limit && config.MemoryUsed() > config.fileCapacity; ++i) {
        FileRecord& record = config.files[i];
        if (record.empty()) continue;
        // Needs the id, so it comes before the reset.
        config.actions.clearFileReferences(record.id);
        record.reset();
        result = Result::InsufficientMemory;
    }
    return result;
}

ResultCode ReadConfigurationBody(ByteReader& reader, const ConfigFileHeader& header, ZoltConfig& config,
                                 bool& filesChanged, std::wstring* problem, bool checkFiles) {
    const int entryCount = ConfigEntryCount(header.version);
    const uint64_t fieldBytes = EntryFieldBytes(header.formatNumber);
    auto refuse = [problem](std::wstring text) {
        if (problem) *problem = std::move(text);
        return Result::InvalidConfigFile;
    };
    if (problem) problem->clear();

    // Everything goes into a scratch configuration first; the working one only
    // changes once the whole body has been read. Fields the file's version
    // lacks keep the working configuration's values.
    auto scratch = std::make_unique<ZoltConfig>();
    scratch->copySettingsFrom(config);
    scratch->motors = config.motors;
    scratch->actions = config.actions;

    if (reader.remaining() < static_cast<uint64_t>(ZoltConfig::SettingsRecordLength(header.version)))
        return refuse(L"the file ends within its settings");
    scratch->ReadSettingsRecord(reader, header.version);

    for (int i = 0; i < entryCount; ++i) {
        FileRecord& record = scratch->files[i];
        record.reset();
        // A stored size may ask for no more than any Zolt holds and no more
        // than the file still has.
        const uint64_t left = reader.remaining();
        // The subtraction is unsigned; without the test, a remainder shorter than the entry's
        // fields would wrap to a huge limit.
        const uint64_t contentLeft = left > 1 + fieldBytes ? left - 1 - fieldBytes : 0;
        const uint32_t maxSize = static_cast<uint32_t>(std::min<uint64_t>(contentLeft, LargestFileCapacity));
        uint32_t storedSize = 0;
        if (!record.ReadFileRecord(reader, header.formatNumber, maxSize, &storedSize) || reader.truncated()) {
            const std::wstring entry = L"file entry " + std::to_wstring(i);
            // The capacity is tested first, so a size that breaks both limits is reported as out
            // of range, not as a short file.
            if (storedSize > LargestFileCapacity)
                return refuse(FileProblemText({i, FileRule::SizeRange, storedSize, -1, LargestFileCapacity}));
            if (storedSize > contentLeft)
                return refuse(entry + L": the file ends before its " + std::to_wstring(storedSize) +
                              L" bytes of content");
            return refuse(L"the file ends within " + entry);
        }
        record.onDevice = false;
    }
    // The files must be what a Zolt can take; the settings and the action
    // records are taken as the file holds them.
    if (checkFiles) {
        // Covers just the entries read above; the scratch records after them were not filled.
        const std::vector<FileProblem> problems =
            CheckFileRecords(std::span<const FileRecord>(scratch->files.data(), entryCount));
        if (!problems.empty()) return refuse(FileProblemText(problems.front()));
    }

    scratch->actions.readFromFile(reader);
    // Missing bytes decode to empty actions, so without this test a cut-off file would silently
    // erase part of the table.
    if (reader.truncated()) return refuse(L"the file ends within its action table");

    // Commit.
    config.copySettingsFrom(*scratch);
    config.motors = scratch->motors;
    config.actions = scratch->actions;
    // Moved, not copied, as the scratch configuration is discarded on return.
    for (int i = 0; i < entryCount; ++i) config.files[i] = std::move(scratch->files[i]);
    // An older file carries fewer records than a Zolt holds; the later records
    // stay, and the save brings their contents across the erase it owes. One
    // whose id an imported record now uses cannot stay beside it.
    for (int i = entryCount; i < MaxFiles; ++i) {
        FileRecord& kept = config.files[i];
        if (kept.empty()) continue;
        for (int j = 0; j < entryCount; ++j) {
            // Example: a 16-entry file brings id 20 in entry 3 while record 20 already uses id 20;
            // record 20 is emptied. Actions naming that id are left alone, since it now belongs to
            // the imported file.
            if (config.files[j].id == kept.id) {
                kept.reset();
                break;
            }
        }
    }
    // Set before fitting, so the caller learns of the change even when the result is
    // InsufficientMemory.
    filesChanged = true;

    return FitFilesIntoCapacity(config, entryCount);
}

ResultCode DecodeConfiguration(std::span<const uint8_t> bytes, ZoltConfig& config, bool& filesChanged,
                               std::wstring* versionWarning, std::wstring* problem) {
    if (versionWarning) versionWarning->clear();
    if (problem) problem->clear();
    ByteReader reader(bytes);
    ConfigFileHeader header;
    ResultCode result = ReadConfigurationHeader(reader, header);
    if (result != Result::Success) return result;
    // Written before the body is read, so the warning is present even if the body is then refused.
    // A header failure returns earlier and leaves both texts empty.
    if (header.version != Icd::Application && versionWarning)
        *versionWarning = versionMismatchMessage(header.version);
    return ReadConfigurationBody(reader, header, config, filesChanged, problem);
}
