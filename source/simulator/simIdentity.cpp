// Simulated Zolt: identity, version and the commands it only acknowledges.
#include <algorithm>
#include <cstring>

#include "device/protocol.h"
#include "simulator/simulatedZolt.h"
#include "simulator/simBytes.h"

namespace sim {
namespace {

// Without the right guard the answer is left as it came in, with no status to tell why. The name
// takes at most bytes 13 to 36, so it cannot run into the firmware version at 37.
void identify(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    if (!GuardMatches(request, Guard::Identify)) return;
    const SimConfig& c = zolt.config;
    answer[1] = c.mode;
    answer[2] = c.modeDetail;
    // The flag forces the old layout whatever the interface version. That layout has no vendor id,
    // so the product fields sit two bytes earlier and the firmware version fits at 7 and 8.
    bool legacy = Version{c.icdMajor, c.icdMinor} < Icd::OldestCompatible || c.legacyIdentify;
    if (legacy) {
        Put16(answer, 3, c.usbProductId);
        Put16(answer, 5, c.productCode);
        answer[7] = c.firmwareMajor;
        answer[8] = c.firmwareMinor;
    } else {
        Put16(answer, 3, c.usbVendorId);
        Put16(answer, 5, c.usbProductId);
        Put16(answer, 7, c.productCode);
        answer[37] = c.firmwareMajor;
        answer[38] = c.firmwareMinor;
        Put16(answer, 39, c.firmwareBuild);
    }
    Put32(answer, 9, c.serialNumber);
    std::memcpy(answer.data() + 13, c.productName.data(), std::min<size_t>(24, c.productName.size()));
}

void version(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    if (!GuardMatches(request, Guard::Version)) return;
    answer[1] = zolt.config.icdMajor;
    answer[2] = zolt.config.icdMinor;
}

// Writes nothing into the answer; a request with a wrong guard is dropped silently.
void restoreDefaults(SimulatedZolt& zolt, const Report& request, Report&, int) {
    if (GuardMatches(request, Guard::RestoreDefaults)) zolt.restoreDefaults();
}

// Remote buttons, executed actions and the like change nothing the
// application can read back; the request log records them.
void acknowledge(SimulatedZolt&, const Report&, Report&, int) {}

}  // namespace

// Three commands share acknowledge: they are known to the table but have no effect on the device.
void RegisterIdentityCommands(CommandTable& table) {
    table.add(Cmd::Identify, identify);
    table.add(Cmd::Version, version);
    table.add(Cmd::RestoreDefaults, restoreDefaults);
    table.add(Cmd::RemoteButton, acknowledge);
    table.add(Cmd::ExecuteAction, acknowledge);
    table.add(Cmd::Reboot, acknowledge);
}

}  // namespace sim
