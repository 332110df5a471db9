// Whole-device operations: each runs a fixed sequence of commands on one Zolt,
// reports its progress through the progress reporter, writes a heading into
// the command log and returns one result code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/configFileStorage.h"
#include "device/protocol.h"
#include "model/configFile.h"

class Zolt;
class ZoltConfig;

// Version query, identify and, in normal mode, the data interfaces.
ResultCode LoadStatus(Zolt& zolt);
// Status, name, settings, files and actions into deviceConfig; ends with
// workingConfig equal to deviceConfig.
ResultCode LoadConfiguration(Zolt& zolt);
// Writes workingConfig to the device (name, settings, file deletions and
// uploads, attributes, actions); ends with deviceConfig equal to it.
// Refuses with InvalidConfigFile, before anything is sent, a working
// configuration whose files break the rules of the Zolt's file table
// (FileProblemBeforeSave says which).
ResultCode SaveConfiguration(Zolt& zolt);

// Why SaveConfiguration would refuse the working configuration's files: the
// name of the first file that breaks a rule, and the rule with its value
// ("size 0 is outside 1-16773120 bytes"). Empty when the files are fine.
std::wstring FileProblemBeforeSave(const Zolt& zolt);
// Downloads every workingConfig file that is on the device but not in memory.
ResultCode RetrieveFiles(Zolt& zolt);
// The same for the record at one index (0..59).
ResultCode RetrieveFile(Zolt& zolt, int index);

// Makes a working configuration kept from before a rediscovery (with its
// file contents and marks, and whether an erase of the device's files is
// owed) the working configuration of a Zolt that has just loaded its own from
// the device. The freshly read file records of deviceConfig are lined up with
// the kept records by file id, so that the next save deletes, uploads and
// keeps exactly what the two differ in; the file capacity stays the device's.
// A file the device holds for a kept record whose upload broke off is deleted
// on the device, so nothing half-written stays there looking complete.
void RestoreWorkingConfiguration(Zolt& zolt, const ZoltConfig& kept, bool filesChanged);

// Export of a Zolt's working configuration: fetches the contents of the files
// that are only on the device (under the device-access lock), then writes the
// file (WriteConfigurationFile). Reports its progress under the title
// "Export Configuration".
ExportStatus ExportConfiguration(Zolt& zolt, const std::string& path, std::string* why = nullptr);
// The same into memory: on Written, `bytes` holds the file's bytes.
ExportStatus ExportConfiguration(Zolt& zolt, std::vector<uint8_t>& bytes);

// Import into a Zolt's working configuration (ReadConfigurationFile), which
// marks its files as changed.
ResultCode ImportConfiguration(const std::string& path, Zolt& zolt, std::wstring* versionWarning = nullptr,
                               std::wstring* problem = nullptr);
// The same from a file's bytes in memory (DecodeConfiguration).
ResultCode ImportConfiguration(std::span<const uint8_t> bytes, Zolt& zolt,
                               std::wstring* versionWarning = nullptr, std::wstring* problem = nullptr);
