// Configuration files and the quick reference on disk: the model encodes and
// decodes byte buffers, and this moves those bytes from and to the files the
// user names. A file is read once, into storage of its size, and decoded from
// memory; a file is written from one buffer through OutputFile (a temporary
// file renamed over the target once complete, a stream in place, "-" standard
// output, a folder or a socket refused).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/localFile.h"
#include "base/result.h"
#include "model/configFile.h"
#include "model/quickReference.h"

class ZoltConfig;

// A configuration file read into memory.
struct ConfigFileBytes {
    ByteStorage storage;    // the file from its start (see LoadConfigurationFile)
    uint64_t fileSize = 0;  // the size of the whole file
    std::span<const uint8_t> bytes() const { return storage.bytes(); }
};

// Reads a configuration file into memory. The header is read and checked
// first (result 1 if the file cannot be opened or read, 8 and 9 as
// ReadConfigurationHeader gives them, and nothing more is read); then the
// file from its start, in one read into storage sized from the file. The
// storage never holds more than the file, nor more than the largest file its
// header's version allows (LargestConfigurationFile) plus `extraBytes`: a
// number in the file cannot make it allocate beyond either.
ResultCode LoadConfigurationFile(const std::string& path, ConfigFileBytes& file, uint64_t extraBytes = 0);

// Reads a configuration file into a working configuration: LoadConfigurationFile,
// then DecodeConfiguration (which see for `versionWarning` and `problem`).
ResultCode ReadConfigurationFile(const std::string& path, ZoltConfig& config, bool& filesChanged,
                                 std::wstring* versionWarning = nullptr, std::wstring* problem = nullptr);

// Writes the configuration (EncodeConfiguration) with the files' contents as
// they are in memory. When given, `why` receives the reason of a failure to
// create or write.
ExportStatus WriteConfigurationFile(const std::string& path, const ZoltConfig& config, int productCode,
                                    std::string* why = nullptr);

// Writes the quick reference document (QuickReferenceDocument). When given,
// `why` receives the reason of a failure.
QuickReferenceStatus WriteQuickReference(const std::string& path, const ZoltConfig& config,
                                         std::string* why = nullptr);
