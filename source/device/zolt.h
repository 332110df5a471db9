// One Zolt as the application sees it: its status and identity.
#pragma once

#include <cstdint>
#include <string>

#include "device/fileStore.h"
#include "device/protocol.h"
#include "model/products.h"
#include "model/zoltConfig.h"

namespace ZoltFlag {
constexpr int Ready = 1 << 0;
constexpr int ServiceMode = 1 << 1;
constexpr int IncompatibleIcd = 1 << 2;
}  // namespace ZoltFlag

struct ZoltStatus {
    int flags = 0;
    int icdMajor = 0;
    int icdMinor = 0;
    int mode = 0;
    int modeDetail = 0;
    int vendorId = 0;
    int productId = 0;
    int productCode = 0;
    int firmwareMajor = 0;
    int firmwareMinor = 0;
    int firmwareBuild = 0;
    uint32_t serialNumber = 0;
    std::wstring productName;

    Version icd() const { return {static_cast<uint8_t>(icdMajor), static_cast<uint8_t>(icdMinor)}; }
    Version firmware() const {
        return {static_cast<uint8_t>(firmwareMajor), static_cast<uint8_t>(firmwareMinor)};
    }
    bool ready() const { return flags & ZoltFlag::Ready; }
    bool serviceMode() const { return flags & ZoltFlag::ServiceMode; }
    bool incompatible() const { return flags & ZoltFlag::IncompatibleIcd; }
    // Models without motor outputs and without audio: lights only.
    bool lightOnly() const { return IsLightOnlyModel(productCode); }
    // Scripts (adding and running them, the Run Script command) and testing a
    // file on the device came after interface version (3, 0x36).
    bool runsScripts() const { return icd() > Version{3, 0x36}; }
};

class Zolt {
  public:
    Zolt() = default;
    Zolt(const Zolt&) = delete;
    Zolt& operator=(const Zolt&) = delete;

    // Stands for the device discovered at this index (0 to 4): its slot and
    // the serial number the slot was found with.
    void placeAt(int index);

    ZoltStatus status;
    int deviceIndex = -1;
    int32_t usbSerial = 0;
    bool filesChanged = false;
    // Declared before the configurations, whose records refer to it.
    FileStore fileStore;
    ZoltConfig deviceConfig;   // as the device holds it
    ZoltConfig workingConfig;  // as the user edits it
};

// Version query (0x08, flag 0): fills the ICD version and the IncompatibleIcd flag.
ResultCode QueryVersion(Zolt& zolt);

// Identify (0x01): fills the identity fields and the mode flags.
ResultCode Identify(Zolt& zolt);

// Presence check (0x08, flag 1) sent by the status timer and on selection.
ResultCode CheckPresence(const Zolt& zolt);

// Restore factory defaults (0x02 with its guard): the device resets its
// settings, name and actions.
ResultCode RestoreFactoryDefaults(const Zolt& zolt);

// Empties every working record and makes the next save erase the device's files.
void RemoveAllFiles(Zolt& zolt);
