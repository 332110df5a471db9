// The qelctl commands. Each returns the program's exit status.
#pragma once

#include <string>

#include "cli/session.h"

namespace cli {

struct Options {
    int device = 0;
    bool json = false;
    std::string model;       // inspect --model
    std::string filesDir;    // inspect --files
    int quality = 3;         // convert --quality
    std::string file;        // the command's first file
    std::string output;      // its second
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

int Inspect(const Options& options);
int Compose(const Options& options);
int QuickRef(const Options& options);
int Convert(const Options& options);

}  // namespace cli
