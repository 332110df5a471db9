// The JSON form of a configuration, for scripts: every field of the header,
// the settings run, the file entries and the 64 action records (decoded parts
// and the record bytes), and the reverse that writes a configuration file
// from such a document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "device/configFileIO.h"
#include "device/fileStore.h"

class ZoltConfig;
struct ZoltStatus;

namespace cli {

using Json = nlohmann::ordered_json;

// What the JSON form of the files carries of their contents.
struct ContentOptions {
    bool include = false;      // false: no "content" member (a device's files, show)
    std::string extractDir;    // non-empty: write each content there and refer to it by path
};

// Writes the document to stdout, indented; text that is not UTF-8 is
// replaced rather than refused.
void PrintJson(const Json& json);

// The settings run and motors.
Json SettingsJson(const ZoltConfig& config);
// One action record: place, event name, summary, decoded parts and record bytes.
Json ActionsJson(const ZoltConfig& config);
// entryCount file entries. False with a message when extracting failed.
bool FilesJson(const ZoltConfig& config, int entryCount, const ContentOptions& content, Json& files,
               std::string& error);
Json StatusJson(const ZoltStatus& status, int index);

// The document of a configuration file: header, raw settings run and action
// records as the file holds them, and the decoded configuration.
struct FileImage {
    ConfigFileHeader header;
    std::string magic;
    std::vector<uint8_t> settingsRun;
    std::vector<uint8_t> actionRecords;  // 64 x 16 bytes
    uint64_t trailingBytes = 0;          // bytes after the action table
    std::vector<uint8_t> trailing;       // and those bytes, when at most MaxTrailingBytes
};
constexpr uint64_t MaxTrailingBytes = MaxFileSize;
bool InspectJson(const FileImage& image, const ZoltConfig& config, const ContentOptions& content, Json& out,
                 std::string& error);

// Writes the configuration file a document describes to `outPath`. File
// contents given by path are looked up relative to `baseDir` and must stay
// inside it. False with a message for the user when the document is not
// understood; the target is then left as it was. When the document was
// understood but the output could not be written, `outputFailed` (if given)
// is set and the message names the output.
bool ComposeConfiguration(const Json& document, const std::string& baseDir, const std::string& outPath,
                          std::string& error, bool* outputFailed = nullptr);

// Hex text of bytes, and back (false on anything but pairs of hex digits).
std::string ToHex(const uint8_t* bytes, size_t count);
bool FromHex(const std::string& text, std::vector<uint8_t>& bytes);
std::string ToBase64(const uint8_t* bytes, size_t count);
bool FromBase64(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace cli
