// The JSON form of a configuration, for scripts: every field of the header,
// the settings run, the file entries and the 64 action records (decoded parts
// and the record bytes), and the reverse that writes a configuration file
// from such a document.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/fileStore.h"
#include "model/actionTable.h"
#include "model/configFile.h"

class ZoltConfig;
struct ZoltStatus;

namespace cli {

using Json = nlohmann::ordered_json;

// What the JSON form of the files carries of their contents.
struct ContentOptions {
    bool include = false;    // false: no "content" member (a device's files, show)
    std::string extractDir;  // non-empty: write each content there and refer to it by path
    std::string baseDir;     // the folder extractDir is relative to (the document's); empty: the current one
    // The contents the document this one replaces names by path, with the
    // size and SHA-256 it recorded for each (-1 and empty when it gave none).
    // A file of extractDir the new document no longer names is removed (and
    // named on stderr) only while it is still what an earlier run wrote.
    struct Previous {
        std::string path;
        int64_t size = -1;
        std::string sha256;
    };
    std::vector<Previous> previous;
};

// How deeply a document may nest its lists and objects: far more than any
// document inspect writes (six levels), and little enough that nothing that
// walks a document runs out of stack.
constexpr int MaxDocumentDepth = 64;
// How many values a document may hold: far more than any document inspect
// writes (some five thousand), and little enough that a document of empty
// lists is refused before it is built.
constexpr size_t MaxDocumentValues = 200000;

// Parses JSON text. False with `problem` saying what is wrong and where (line
// and column), in words of this program: nesting deeper than
// MaxDocumentDepth or more than MaxDocumentValues values are refused before
// anything is built; a member given twice in one object and a byte order
// mark are refused.
bool ParseJson(std::string_view text, Json& out, std::string& problem);
// A library message without its internal tag ("[json.exception...] ").
std::string PlainMessage(const std::string& what);
// A value as a message quotes it: at most about 40 characters, and a list or
// an object only by its kind and size, never serialised whole.
std::string ShortText(const Json& value);

// The document as text, indented and ending in a line end; text that is not
// UTF-8 is replaced rather than refused.
std::string JsonText(const Json& json);
// Writes JsonText to stdout.
void PrintJson(const Json& json);

// The settings run and motors.
Json SettingsJson(const ZoltConfig& config);
// One action record: place, event name, summary, decoded parts and record bytes.
Json ActionsJson(const ZoltConfig& config);
// entryCount file entries. False with a message when extracting failed.
bool FilesJson(const ZoltConfig& config, int entryCount, const ContentOptions& content, Json& files,
               std::string& error);
// Once the new document is written: removes the contents an earlier run
// extracted for the document it replaced (content.previousPaths) that the new
// `files` do not name. Only regular files directly in the folder, named as
// extracted, are removed, each named on stderr; nothing is followed through
// a link.
void RemoveLeftovers(const ContentOptions& content, const Json& files);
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
// `convertQuality` 0-3: content WAVs a Zolt cannot play as recorded are
// converted with that quality preset instead of refused (-1).
bool ComposeConfiguration(const Json& document, const std::string& baseDir, const std::string& outPath,
                          std::string& error, bool* outputFailed = nullptr, int convertQuality = -1);
// The same into memory: on success `bytes` holds the file's bytes.
bool ComposeConfiguration(const Json& document, const std::string& baseDir, std::vector<uint8_t>& bytes,
                          std::string& error, int convertQuality = -1);

// The pieces compose shares with the document writer.
// The decoded parts of an action as the document shows them.
Json PartsJson(const Action& action);
// The 52-byte settings run the configuration writes, and the reverse for a
// run of a file of this version (false when the run is shorter than the
// version's).
std::vector<uint8_t> EncodeSettingsRun(const ZoltConfig& config);
bool DecodeSettingsRun(std::span<const uint8_t> run, Version version, ZoltConfig& config);
// Reads a content file ResolveContentPath gave, through the one descriptor
// it opens, which must itself lie inside baseDir (a link swapped after the
// check is caught); at most maxSize bytes of a regular file. False with a
// message giving the system's reason.
bool ReadContentFile(const std::string& baseDir, const std::string& resolved, uint64_t maxSize,
                     std::vector<uint8_t>& bytes, std::string& error);
// A content path from a document: relative, and inside the document's folder.
bool ResolveContentPath(const std::string& baseDir, const std::string& path, std::string& resolved,
                        std::string& error);

// The members of an action, of a motor and of the settings under their JSON
// keys, in document order: one list for writing the document and reading it.
template <typename A, typename Visit>
void VisitParts(A& a, Visit&& visit) {
    visit("command", a.command);
    visit("motorAction", a.motorAction);
    visit("motorOutput", a.motorOutput);
    visit("motorParams", a.motorParams);
    visit("lightAction", a.lightAction);
    visit("lightEffect", a.lightEffect);
    visit("lights", a.lights);
    visit("motorLights", a.motorLights);
    visit("lightParams", a.lightParams);
    visit("soundAction", a.soundAction);
    visit("soundFile", a.soundFile);
    visit("scriptFile", a.scriptFile);
    visit("soundParams", a.soundParams);
}

template <typename M, typename Visit>
void VisitMotor(M& m, Visit&& visit) {
    visit("invertDirection", m.invertDirection);
    visit("torqueCompensation", m.torqueCompensation);
    visit("powerFunctionsMode", m.powerFunctionsMode);
    visit("minSpeed", m.minSpeed);
    visit("midSpeed", m.midSpeed);
    visit("maxSpeed", m.maxSpeed);
    visit("acceleration", m.acceleration);
    visit("deceleration", m.deceleration);
}

// Without the motors, which follow as a list.
template <typename C, typename Visit>
void VisitSettings(C& c, Visit&& visit) {
    visit("bassLevel", c.bassLevel);
    visit("trebleLevel", c.trebleLevel);
    visit("statusLedOn", c.statusLedOn);
    visit("volumeBeep", c.volumeBeep);
    visit("autoLevelControl", c.autoLevelControl);
    visit("powerDownMode", c.powerDownMode);
    visit("irLockoutMode", c.irLockoutMode);
    visit("startupVolume", c.startupVolume);
    visit("startupBrightnessAll", c.startupBrightnessAll);
    visit("startupBrightness", c.startupBrightness);
    visit("notchCount", c.notchCount);
    visit("speedBoundaries", c.speedBoundaries);
    visit("irSensorMode", c.irSensorMode);
    visit("bleRadioMode", c.bleRadioMode);
    visit("bleStopMotorsOnDisconnect", c.bleStopMotorsOnDisconnect);
    visit("blePowerConnected", c.blePowerConnected);
    visit("blePowerAdvertising", c.blePowerAdvertising);
}

// Hex text of bytes, and back (false on anything but pairs of hex digits).
std::string ToHex(const uint8_t* bytes, size_t count);
bool FromHex(const std::string& text, std::vector<uint8_t>& bytes);
std::string ToBase64(const uint8_t* bytes, size_t count);
bool FromBase64(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace cli
