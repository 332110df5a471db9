// Configuration files (".qelconfig"): a whole Zolt configuration (settings,
// motors, every file with its content, the action table) in one binary file.
//
// Layout, numbers big-endian: the magic "QEL0002", the writer's interface
// version (major, minor), the product code (2 bytes), the memory use of the
// files (4 bytes), the settings run (29, 39 or 52 bytes by version), the file
// entries (16, 32 or 60 by version) and the 64 action records.
#pragma once

#include <string>

#include "base/result.h"
#include "base/version.h"
#include "model/configFileIO.h"
#include "model/icd.h"

class ZoltConfig;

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

// Writes the configuration with the files' contents as they are in memory; a
// record without its content gets zero bytes of its size. A file appears
// under `path` only once it is completely written ("-" is standard output, a
// stream is written in place). When given, `why` receives the reason of a
// failure to create or write.
ExportStatus WriteConfigurationFile(const std::string& path, const ZoltConfig& config, int productCode,
                                    std::string* why = nullptr);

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
ResultCode ReadConfigurationBody(ConfigFileReader& reader, const ConfigFileHeader& header, ZoltConfig& config,
                                 bool& filesChanged, std::wstring* problem = nullptr, bool checkFiles = true);

// Removes records 0 to entryCount - 1 in order, with the sound parts of the
// actions that use them, until the files fit into config.fileCapacity.
// Result 7 when a record had to go, 0 otherwise.
ResultCode FitFilesIntoCapacity(ZoltConfig& config, int entryCount);

// Reads a configuration file into a working configuration: header, then
// body (ReadConfigurationBody). When the file's version differs from the
// application's, `versionWarning` (if given) receives versionMismatchMessage;
// it stays empty otherwise. A refused body leaves what is wrong with it in
// `problem` (if given).
ResultCode ReadConfigurationFile(const std::string& path, ZoltConfig& config, bool& filesChanged,
                                 std::wstring* versionWarning = nullptr, std::wstring* problem = nullptr);
