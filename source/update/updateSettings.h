// Where the firmware update check looks and how long it may take. Each URL
// has a build-time default and can be overridden at run time, by a setter
// (the command line) or by an environment variable.
#pragma once

#include <cstddef>
#include <string>

namespace UpdateSettings {

// The firmware appcast on the build-time update server.
std::string DefaultFirmwareAppcastUrl();

// The firmware appcast URL in effect: the one set by SetFirmwareAppcastUrl,
// else the environment variable QEL_FIRMWARE_APPCAST_URL, else the default.
std::string FirmwareAppcastUrl();
// An empty URL forgets an earlier override.
void SetFirmwareAppcastUrl(const std::string& url);

// A PEM file of certificate authorities trusted instead of the system's: the
// one set by SetCaFile, else QEL_UPDATE_CA_FILE, else empty (the system's
// store). Verification of the server's certificate and host name is never
// turned off.
std::string CaFile();
void SetCaFile(const std::string& path);

// Bounds of every transfer made by the update check.
struct TransferLimits {
    long connectTimeoutMs = 15000;
    // A transfer that moves less than one byte per second for this long ends.
    long stallSeconds = 30;
    long appcastTimeoutMs = 60000;
    long downloadTimeoutMs = 15 * 60 * 1000;
    size_t maxAppcastBytes = 1024 * 1024;
    size_t maxImageBytes = 16 * 1024 * 1024;
    // Deepest element nesting accepted in an appcast.
    int maxXmlDepth = 64;
};

TransferLimits& Limits();

}  // namespace UpdateSettings
