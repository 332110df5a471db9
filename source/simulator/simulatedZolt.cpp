/*
 * Plays the device's side of the request and answer exchange. receive() logs a request, lets the
 * handler registered for its first byte fill in the answer, then applies the configured faults
 * over it. Handlers work on the device's own state, so later requests see what earlier ones
 * changed.
 */
#include "simulator/simulatedZolt.h"

#include <cstdio>

namespace sim {

std::wstring SimConfig::serialString() const {
    if (!usbSerial.empty()) return usbSerial;
    wchar_t text[16];
    std::swprintf(text, 16, L"%08X", serialNumber);
    return text;
}

SimulatedZolt::SimulatedZolt(SimConfig config) : config(std::move(config)) {}

const CommandTable& Commands() {
    static const CommandTable table = [] {
        CommandTable t;
        RegisterIdentityCommands(t);
        RegisterActionCommands(t);
        RegisterFlashCommands(t);
        RegisterSettingsCommands(t);
        RegisterFirmwareCommands(t);
        RegisterScriptCommands(t);
        return t;
    }();
    return table;
}

bool SimulatedZolt::extendedFileAnswer() const {
    return config.icdMajor >= 3 && config.icdMinor >= 0x34;
}

bool SimulatedZolt::extendedSettings() const {
    return config.icdMajor >= 3 && config.icdMinor >= 0x26;
}

std::optional<Report> SimulatedZolt::receive(int usage, const Report& request) {
    if (!plugged) return std::nullopt;
    int index = commandCount++;
    // With unplugAfter at 3, requests 0 to 2 are answered and the fourth finds the device gone;
    // that one is counted but not logged.
    if (faults.unplugAfter >= 0 && index >= faults.unplugAfter) {
        plugged = false;
        return std::nullopt;
    }
    requests.push_back({usage, request});

    Report answer{};
    // Set before the handler runs, because a handler may clear the top bit again to refuse the
    // command.
    answer[0] = static_cast<uint8_t>(request[0] | 0x80);
    if (CommandHandler handler = Commands().handlers[request[0]]) handler(*this, request, answer, usage);

    if (faults.wrongEcho || (faults.wrongEchoAfter >= 0 && index >= faults.wrongEchoAfter)) answer[0] = request[0];
    if (faults.garbage) {
        // Seeded from the request's index, so the garbage is the same in each run.
        uint32_t x = 0x9E3779B9u ^ static_cast<uint32_t>(index);
        for (uint8_t& b : answer) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
    }
    return answer;
}

std::vector<LoggedRequest> SimulatedZolt::requestsFor(uint8_t command) const {
    std::vector<LoggedRequest> found;
    for (const LoggedRequest& r : requests)
        if (r.bytes[0] == command) found.push_back(r);
    return found;
}

void SimulatedZolt::restoreDefaults() {
    actions.restoreDefaults();
    flash.restoreDefaults();
    settings.restoreDefaults();
    firmware.restoreDefaults();
}

}  // namespace sim
