// The simulated Zolt: the firmware side of every command the application
// sends, living behind the HID seam. Each command is one small handler in a
// table; the state of each device area lives in its own module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/simActions.h"
#include "simulator/simFirmware.h"
#include "simulator/simFlash.h"
#include "simulator/simSettings.h"

namespace sim {

using Report = std::array<uint8_t, 64>;

// Identity and hardware of one simulated device.
struct SimConfig {
    uint16_t usbVendorId = 0x04D8;
    uint16_t usbProductId = 0xEF74;  // 0x00F8 for the fallback product id
    std::wstring usbSerial;          // empty: the serial number in hex ("%08X")
    uint16_t productCode = 0xA216;
    std::string productName = "Qel Zolt 16 MB";  // reported by identify
    std::string deviceName = "My Zolt";          // the user's name for it
    uint8_t icdMajor = 3;
    uint8_t icdMinor = 0x37;
    uint8_t firmwareMajor = 3;
    uint8_t firmwareMinor = 0x09;
    uint16_t firmwareBuild = 0x0102;
    uint32_t serialNumber = 0x1A2B3C4D;
    uint8_t mode = 0;  // 0 or '3' normal; 'S', 'U', '[' service mode
    uint8_t modeDetail = 0;
    // In the legacy identify layout, report the USB product id in bytes 3-4 even
    // when the device's ICD version would choose the current layout.
    bool legacyIdentify = false;
    uint32_t fileCapacity = 16773120;
    // HID collections on the vendor page, usages 0 to collections - 1 (at
    // least 2, so that usage 1, the command interface, is always there).
    int collections = 5;

    std::wstring serialString() const;
};

// Faults a test can inject. Commands are counted from 0 across all of the
// device's collections; "after N" means the command with index N and later.
struct SimFaults {
    int silentAfter = -1;     // reads time out (return 0)
    int readErrorAfter = -1;  // reads fail (return -1)
    int unplugAfter = -1;     // the device disappears from the bus
    int lateReads = 0;        // empty reads before each answer
    bool wrongEcho = false;   // answer byte 0 without bit 7
    int wrongEchoAfter = -1;  // the same, from this command on
    bool garbage = false;     // answer with random-looking bytes
    bool commandInterfaceOnly = false;  // every other collection fails to open
    bool accessDenied = false;          // the user may not open its collections
};

// One request as the device received it.
struct LoggedRequest {
    int usage;  // collection (interface) it arrived on
    Report bytes;
};

class SimulatedZolt;

// Fills the answer to one request; answer[0] already holds the echo.
using CommandHandler = void (*)(SimulatedZolt& zolt, const Report& request, Report& answer, int usage);

struct CommandTable {
    std::array<CommandHandler, 256> handlers{};
    void add(uint8_t code, CommandHandler handler) { handlers[code] = handler; }
};

class SimulatedZolt {
public:
    explicit SimulatedZolt(SimConfig config = {});

    SimConfig config;
    SimFaults faults;
    std::vector<LoggedRequest> requests;
    int commandCount = 0;
    bool plugged = true;

    // Device areas, each kept by its own module.
    SimActionMemory actions;
    SimFlash flash;
    SimSettings settings;
    SimFirmware firmware;
    int runningScript = -1;  // id of the script file running, -1: none

    // Handles one output report (payload, without report id) arriving on a
    // collection. Returns the answer, or nothing when the device gives none.
    std::optional<Report> receive(int usage, const Report& request);

    // Answer layout rules of this device's ICD version.
    bool extendedFileAnswer() const;
    bool extendedSettings() const;

    // Requests received with this command code, in order.
    std::vector<LoggedRequest> requestsFor(uint8_t command) const;

    // Sets everything the device stores to its factory state.
    void restoreDefaults();
};

// Register the handlers of one device area.
void RegisterIdentityCommands(CommandTable& table);
void RegisterActionCommands(CommandTable& table);
void RegisterFlashCommands(CommandTable& table);
void RegisterSettingsCommands(CommandTable& table);
void RegisterFirmwareCommands(CommandTable& table);
void RegisterScriptCommands(CommandTable& table);

const CommandTable& Commands();

}  // namespace sim
