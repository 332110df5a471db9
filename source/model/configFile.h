// Configuration files (".qelconfig"): a whole Zolt configuration (settings,
// motors, every file with its content, the action table) in one binary file,
// encoded into and decoded from byte buffers; reading and writing the files
// themselves is the device link's (device/configFileStorage.h).
//
// Layout, numbers big-endian: the magic "QEL0002", the writer's interface
// version (major, minor), the product code (2 bytes), the memory use of the
// files (4 bytes), the settings run (29, 39 or 52 bytes by version), the file
// entries (16, 32 or 60 by version) and the 64 action records.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/version.h"
#include "model/icd.h"

class ByteReader;
class ZoltConfig;

// The fixed start of a configuration file: magic "QEL" plus four digits, the
// interface version of the writer, the product code and the files' memory use.
constexpr int ConfigMagicLength = 7;
constexpr int ConfigHeaderLength = ConfigMagicLength + 8;
constexpr int CurrentConfigFormat = 2;

struct ConfigFileHeader {
    int formatNumber = 0;
    Version version;
    int productCode = 0;
    uint32_t memoryUsed = 0;
};

// The format number of a magic: its characters 3 to 6 read as a decimal
// number. Leading blanks and a sign are allowed; reading stops at the first
// character that is not a digit; characters that do not begin a number give 0.
int formatNumber(const uint8_t* magic);

// Reads the header. Result 8 if the bytes are not a configuration file
// (wrong tag, or shorter than the header), 9 if its format is newer than
// this reader knows.
ResultCode ReadConfigurationHeader(ByteReader& reader, ConfigFileHeader& header);

// The most bytes a file with this header can hold up to the end of its action
// table: every entry with the largest file a Zolt holds. A reader needs no
// more of a file than this to decode it.
uint64_t LargestConfigurationFile(const ConfigFileHeader& header);

// Number of file entries a file of this version holds.
int ConfigEntryCount(Version fileVersion);

// "This file was saved using an older|a newer|the same protocol version (v.3.36)
// than this Qel application supports (v.3.37)."
std::wstring versionMismatchMessage(Version fileVersion, Version applicationVersion = Icd::Application);

// What became of an export.
enum class ExportStatus {
    Written,
    FilesNotRetrieved,  // the device could not deliver the files' contents
    CannotCreate,       // the file could not be created
    WriteFailed,        // writing failed part way; the target is left as it was
};
// The message box text of a failed export; empty for Written.
std::wstring ExportStatusMessage(ExportStatus status);

// The file's bytes for the configuration: the current format, with the
// files' contents as they are in memory; a record without its content gets
// zero bytes of its size. Encoded into one buffer of the exact size.
std::vector<uint8_t> EncodeConfiguration(const ZoltConfig& config, int productCode);
// The same bytes handed to `emit` in order, in pieces: the encoded parts
// between the files' contents, and each content straight from its record, so
// a writer needs no copy of the contents.
void EncodeConfigurationPieces(const ZoltConfig& config, int productCode,
                               const std::function<void(std::span<const uint8_t>)>& emit);
// Its size.
uint64_t EncodedConfigurationSize(const ZoltConfig& config);

// Reads the body that follows a header into `config`. The file is read
// completely into a scratch configuration first: a damaged or truncated body,
// or (with checkFiles) file entries that break a rule of configValidation.h,
// give result 8 and leave `config` as it was; `problem`, when given, then
// names what is wrong ("file entry 3: id 60 is outside 0-59 ..."). The settings
// run and the action records are taken as the file holds them. Otherwise the settings run,
// the first entryCount records and the action table are replaced (fields and
// records the file's version lacks keep their values; a kept record whose id
// an imported one uses is emptied), filesChanged is set, and records are
// removed from the first on while the files exceed config.fileCapacity, which
// gives result 7 after an otherwise complete import.
ResultCode ReadConfigurationBody(ByteReader& reader, const ConfigFileHeader& header, ZoltConfig& config,
                                 bool& filesChanged, std::wstring* problem = nullptr, bool checkFiles = true);

// Removes records 0 to entryCount - 1 in order, with the sound parts of the
// actions that use them, until the files fit into config.fileCapacity.
// Result 7 when a record had to go, 0 otherwise.
ResultCode FitFilesIntoCapacity(ZoltConfig& config, int entryCount);

// Decodes a configuration file's bytes into a working configuration:
// header, then body (ReadConfigurationBody). When the file's version differs
// from the application's, `versionWarning` (if given) receives
// versionMismatchMessage; it stays empty otherwise. A refused body leaves what
// is wrong with it in `problem` (if given).
ResultCode DecodeConfiguration(std::span<const uint8_t> bytes, ZoltConfig& config, bool& filesChanged,
                               std::wstring* versionWarning = nullptr, std::wstring* problem = nullptr);
