/*
 * Resolves the appcast URL and the CA file by precedence: a non-empty override first, then the
 * environment, read anew at each call. The transfer limits are one shared object that callers may
 * change.
 */
#include "update/updateSettings.h"

#include <cstdlib>

#ifndef QEL_UPDATE_SERVER
#define QEL_UPDATE_SERVER "https://updates.qel-zolt.example"
#endif

namespace UpdateSettings {
namespace {

// Run-time overrides; empty when not set.
std::string appcastOverride;
std::string caFileOverride;

std::string environment(const char* name) {
    // getenv gives null for an unset variable; it becomes empty text, so unset and empty variables
    // both fall through to the next choice.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string DefaultFirmwareAppcastUrl() {
    std::string server = QEL_UPDATE_SERVER;
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/updates/firmwarecast.xml";
}

std::string FirmwareAppcastUrl() {
    if (!appcastOverride.empty()) return appcastOverride;
    std::string fromEnvironment = environment("QEL_FIRMWARE_APPCAST_URL");
    return fromEnvironment.empty() ? DefaultFirmwareAppcastUrl() : fromEnvironment;
}

void SetFirmwareAppcastUrl(const std::string& url) {
    appcastOverride = url;
}

std::string CaFile() {
    if (!caFileOverride.empty()) return caFileOverride;
    return environment("QEL_UPDATE_CA_FILE");
}

void SetCaFile(const std::string& path) {
    caFileOverride = path;
}

TransferLimits& Limits() {
    static TransferLimits limits;
    return limits;
}

}  // namespace UpdateSettings
