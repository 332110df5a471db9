// Discovery of Zolts on USB HID and the process-wide table of their command
// interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/deviceLock.h"
#include "device/hid.h"

namespace usb {
constexpr uint16_t VendorId = 0x04D8;
constexpr uint16_t ProductId = 0xEF74;
constexpr uint16_t FallbackProductId = 0x00F8;
constexpr uint16_t UsagePage = 0xFF00;
constexpr uint16_t CommandUsage = 1;
constexpr uint16_t HighestDataUsage = 4;
}  // namespace usb

constexpr int MaxDevices = 5;
constexpr int MaxDataChannels = 4;

// Why discovery left a Zolt's command interface closed.
enum class SlotProblem {
    None,          // open, or closed after a read error
    OpenFailed,    // the open failed for another reason
    AccessDenied,  // the user may not open the device node
    InUse,         // another program has this Zolt open
    NotOpened,     // listed only: this program did not ask for it
};

struct DeviceSlot {
    hid::Device* handle = nullptr;  // command interface; null if not open
    int32_t serial = 0;             // USB serial string read as hexadecimal
    SlotProblem problem = SlotProblem::None;
    std::string path;           // the command interface's path (device node)
    DeviceLock::Holder holder;  // the program that has it, for InUse
    bool locked = false;        // this program holds the Zolt's lock
    std::string lockName;       // ...under this name
};

struct CommandChannelTable {
    std::array<DeviceSlot, MaxDevices> slots{};
    int deviceCount = 0;
    hid::DeviceList enumeration;  // list of the last discovery
};

// Process-wide state of the device link's transport.
extern CommandChannelTable CommandChannel;
extern std::array<uint8_t, hid::OutputReportSize> ReportBuffer;

// Closes every command handle and forgets the last enumeration.
void CloseAllDevices();

// Finds up to five Zolts and opens their command interfaces; returns the count.
int DiscoverDevices();
// The same, but opens only the command interface at onlyIndex (none for
// ListOnly): a program locks only the Zolts it works on, and the others stay
// free for other programs. The slots left closed say NotOpened.
constexpr int ListOnly = -1;
int DiscoverDevices(int onlyIndex);

// What went wrong while Zolts were let go (closed), since the last call:
// simulated Zolts write their state then. Empty when nothing did.
std::string TakeReleaseProblem();

// Command handle of a device index, or null for an index outside 0..4.
hid::Device* CommandHandle(int deviceIndex);

// Why discovery could not open a device index (None for an index outside 0..4).
SlotProblem AccessProblem(int deviceIndex);
// What the user is told about it, naming the device node or the program that
// has the Zolt; empty when there is no such problem.
std::wstring AccessProblemText(int deviceIndex);
// The no-access text for a device node: with the path of the installed udev
// rule it tells how to reload the rules; without one (a build tree) how to
// install the rule from the source tree first.
std::wstring AccessDeniedText(const std::string& nodePath, const std::string& installedRule);
// Where the udev rule is installed under `root` ("" for the system itself):
// /etc/udev/rules.d, /usr/lib/udev/rules.d or /lib/udev/rules.d; empty when it
// is in none of them.
std::string InstalledUdevRule(const std::string& root = {});
// Tries again to open a device index that was in use, not accessible or not
// opened, as discovery does; true when its command interface is open now.
bool ReopenDevice(int deviceIndex);

// Reads a USB serial number string as a hexadecimal number: leading white
// space, a sign and a "0x" prefix are accepted; stops at the first non-hex
// character; 0 when there are no digits.
int32_t ParseSerial(const std::wstring& text);

// Result of searching a device's data interfaces.
struct DataChannelSearch {
    std::array<hid::Device*, MaxDataChannels> handles{};
    int count = 0;
    bool openFailed = false;  // some matching interface could not be opened
};

// Opens up to four collections (usage 0..4 on usagePage) of the device whose
// serial matches, enumerating productId and, if that finds nothing, the
// fallback product id. The command interface (usage 1) is among them only
// when the device has fewer than four other such collections.
DataChannelSearch OpenDataInterfaces(uint16_t vendorId, uint16_t productId, uint16_t usagePage,
                                     int32_t serial);
