// The qelctl commands. Each returns the program's exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/session.h"

namespace cli {

struct FileImage;

// The largest document compose reads: more than inspect writes for a
// configuration whose every entry and tail hold the most a file may, in base64.
constexpr uint64_t MaxDocumentBytes = uint64_t{3} << 29;

struct Options {
    int device = 0;
    bool json = false;
    std::string model;     // inspect --model
    std::string filesDir;  // inspect --files
    int quality = 3;       // convert --quality
    std::string file;      // the command's first file
    std::string output;    // its second
};

int Devices(Session& session, const Options& options);
int Pull(Session& session, const Options& options);
int Push(Session& session, const Options& options);
int Show(Session& session, const Options& options);
int Firmware(Session& session, const Options& options);
int CheckFirmware(Session& session, const Options& options);

// The result's message for a configuration file, then what is wrong with it
// when that is known; returns the result.
int FailWithProblem(ResultCode result, const std::string& path, const std::wstring& problem);

// Reads a configuration file into a Zolt that holds any amount of files, so
// that nothing is left out, and keeps the bytes the decoded form may not
// reproduce. The files are not checked against what a Zolt takes. 0 or the
// exit status, its message written naming `path`.
int ReadFile(const std::string& path, Zolt& zolt, FileImage& image);
// The same for a file's bytes: its first bytes, `fileSize` in all.
int DecodeFile(std::span<const uint8_t> bytes, uint64_t fileSize, const std::string& path, Zolt& zolt,
               FileImage& image);

int Inspect(const Options& options);
int Validate(const Options& options);
// Options::file against Options::output.
int Diff(const Options& options);
int Compose(const Options& options);
int QuickRef(const Options& options);
int Convert(const Options& options);

}  // namespace cli
