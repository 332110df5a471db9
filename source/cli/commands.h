// The qelctl commands. Each returns the program's exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/session.h"
#include "model/fileRecord.h"

struct ConfigFileBytes;

namespace cli {

struct FileImage;

// The largest document qelctl reads: what inspect writes for the largest
// configuration a Zolt holds (its whole file memory in contents, and a tail
// after the action table as large as a file may be, both in base64), with
// ample room for the members around them. A larger one is refused before it
// is read.
constexpr uint64_t Base64Length(uint64_t bytes) {
    return (bytes + 2) / 3 * 4;
}
constexpr uint64_t MaxDocumentBytes = 2 * Base64Length(MaxFileSize) + (uint64_t{8} << 20);

// check-firmware's exit statuses besides 0 (up to date).
constexpr int UpdateAvailable = 10;
constexpr int ServerNotReachable = 69;

struct Options {
    int device = 0;
    std::string serial;  // --serial: the Zolt with this USB serial number (hex) instead of --device
    bool json = false;
    std::string model;               // inspect --model
    std::string filesDir;            // inspect --files
    int quality = 3;                 // convert --quality
    std::string file;                // the command's first file
    std::string output;              // its second
    bool dryRun = false;             // push --dry-run
    bool all = false;                // push --all
    std::vector<std::string> items;  // get KEY..., set KEY=VALUE...
    std::string name;                // rename NAME
    int convertQuality = -1;         // compose --convert[=QUALITY]; -1: refuse what needs converting
    int waitSeconds = -1;            // --wait[=SECONDS]; -1: a Zolt in use is refused at once
};

// --wait without a number waits this long.
constexpr int DefaultWaitSeconds = 60;

// The device index --device or --serial choose. 0 or the exit status, its
// message written.
int ChooseDevice(const Options& options, int& index);
// A number as --serial and --model take it: up to `maxDigits` hex digits,
// "0x" before them allowed.
bool ParseHexOption(const std::string& text, size_t maxDigits, uint32_t& value);
// Opens the Zolt --device or --serial choose (Session::Open).
int OpenChosen(Session& session, const Options& options, Zolt& zolt, bool needReady);
// Opens that Zolt, ready, and loads its configuration. 0 or the exit status.
int LoadChosen(Session& session, const Options& options, Zolt& zolt);
// Whether a diff side names a Zolt: "zolt" (the one --device or --serial
// choose), "zolt:N" (one digit: the index) or "zolt:SERIAL" (hex). `chosen`
// is `options` with that choice.
bool ZoltSide(const std::string& text, const Options& options, Options& chosen);

// Every setting get and set take, by the name they take it under.
std::vector<std::string> SettingNames();

int Devices(Session& session, const Options& options);
int Pull(Session& session, const Options& options);
int Push(Session& session, const Options& options);
int Show(Session& session, const Options& options);
int Firmware(Session& session, const Options& options);
int CheckFirmware(Session& session, const Options& options);
int Get(Session& session, const Options& options);
int Set(Session& session, const Options& options);
int Rename(Session& session, const Options& options);

// The result's message for a configuration file, then what is wrong with it
// when that is known; returns the result.
int FailWithProblem(ResultCode result, const std::string& path, const std::wstring& problem);

// Reads a configuration file into a Zolt that holds any amount of files, so
// that nothing is left out, and keeps the bytes the decoded form may not
// reproduce. The files are not checked against what a Zolt takes. 0 or the
// exit status, its message written naming `path`.
int ReadFile(const std::string& path, Zolt& zolt, FileImage& image);
// The bytes ReadFile decodes, read once: the file from its start, with room
// for the largest tail that is kept. 0 or the exit status, its message
// written naming `path`.
int LoadFile(const std::string& path, ConfigFileBytes& file);
// The same for a file's bytes: its first bytes, `fileSize` in all.
int DecodeFile(std::span<const uint8_t> bytes, uint64_t fileSize, const std::string& path, Zolt& zolt,
               FileImage& image);

// A configuration file, or a JSON document composed into the file compose
// would write from it, as push sends it. 0 or the exit status, its message
// written naming `path`.
int LoadPushable(const std::string& path, ConfigFileBytes& file);
// Runs a command on one Zolt with its messages kept, then prints the outcome
// as a JSON list of one object (serial, result, message): what --json makes
// of push, set and rename.
int ReportedAsJson(const Options& options, int (*command)(Session&, const Options&), Session& session);

int Inspect(const Options& options);
int Validate(const Options& options);
// Options::file against Options::output; either may be a Zolt (ZoltSide).
int Diff(Session& session, const Options& options);
// What push would do to the Zolt at `index`, without sending it anything
// that changes it: the differences, then the files it would erase and upload.
// `file` is Options::file as LoadFile read it.
int PushDryRun(Session& session, const Options& options, int index, const ConfigFileBytes& file);
int Compose(const Options& options);
int QuickRef(const Options& options);
int Convert(const Options& options);

}  // namespace cli
