/*
 * Asks a connected Zolt who it is and keeps the answers in its ZoltStatus. QueryVersion must run
 * before Identify, because the interface version it stores helps decide how the identity reply is
 * laid out. Commands with a guard append it ahead of their other arguments, and each function
 * hands back the result of its transfer. RemoveAllFiles sends nothing and only changes the working
 * state in memory.
 */
#include "device/zolt.h"

#include "base/text.h"
#include "device/commandChannel.h"

namespace {

constexpr uint8_t ServiceModes[] = {'S', 'U', '['};

}  // namespace

void Zolt::placeAt(int index) {
    // An index outside the slot table is kept as given but gets serial number 0, so the table is
    // not read out of bounds.
    deviceIndex = index;
    usbSerial = index >= 0 && index < MaxDevices ? CommandChannel.slots[index].serial : 0;
}

ResultCode QueryVersion(Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::Version);
    packet.append(Guard::Version);
    packet.append(0);
    ResultCode result = Transact(packet);
    if (result != Result::Success) return result;
    uint32_t version = packet.read(2);
    // The high byte is the major number: 0x0336 gives major 3, minor 0x36.
    zolt.status.icdMajor = static_cast<int>(version >> 8);
    zolt.status.icdMinor = static_cast<int>(version & 0xFF);
    if (!Icd::IsCompatible(zolt.status.icd())) zolt.status.flags |= ZoltFlag::IncompatibleIcd;
    return result;
}

ResultCode Identify(Zolt& zolt) {
    ZoltStatus& s = zolt.status;
    // Set before the transfer so that a failed one still leaves a name to show.
    s.productName = L"unknown";
    CommandPacket packet(zolt.deviceIndex, Cmd::Identify);
    packet.append(Guard::Identify);
    ResultCode result = Transact(packet);
    if (result != Result::Success) return result;

    s.mode = static_cast<int>(packet.read(1));
    s.modeDetail = static_cast<int>(packet.read(1));
    int word = static_cast<int>(packet.read(2));
    // The older layout has no vendor id and starts with the product id. It is recognised by the
    // version, or in mode 'U' by a first word that is not the vendor id.
    bool legacy = s.icd() < Icd::OldestCompatible || (word != usb::VendorId && s.mode == 'U');
    if (legacy) {
        s.vendorId = usb::VendorId;
        s.productId = word;
        s.productCode = static_cast<int>(packet.read(2));
        s.firmwareMajor = static_cast<int>(packet.read(1));
        s.firmwareMinor = static_cast<int>(packet.read(1));
        s.serialNumber = packet.read(4);
    } else {
        s.vendorId = word;
        s.productId = static_cast<int>(packet.read(2));
        s.productCode = static_cast<int>(packet.read(2));
        s.serialNumber = packet.read(4);
    }
    // Both layouts have the name at bytes 13 to 36, so it is read by position and not through the
    // cursor.
    std::string name = FieldText(packet.response.data() + 13, 24);
    s.productName = name.empty() ? L"unknown" : ToWide(name);
    if (legacy) {
        s.firmwareBuild = 0;
    } else {
        s.firmwareMajor = packet.response[37];
        s.firmwareMinor = packet.response[38];
        // Reading bytes 37 and 38 by index left the cursor behind, so it is moved to the build
        // number.
        packet.readCursor = 39;
        s.firmwareBuild = static_cast<int>(packet.read(2));
    }

    // A mode that is neither listed here nor in ServiceModes sets no flag, so the Zolt is then
    // neither ready nor in service mode.
    if (s.mode == 0x00 || s.mode == '3') {
        s.flags |= ZoltFlag::Ready;
    } else {
        for (uint8_t m : ServiceModes) {
            if (s.mode == m) {
                s.flags |= ZoltFlag::ServiceMode;
                s.productName = L"Service Mode Qel";
            }
        }
    }
    return result;
}

ResultCode CheckPresence(const Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::Version);
    packet.append(Guard::Version);
    // The 1 is what sets this apart from QueryVersion, which sends 0. The reply's contents are
    // ignored and only the result counts.
    packet.append(1);
    return Transact(packet);
}

ResultCode RestoreFactoryDefaults(const Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::RestoreDefaults);
    packet.append(Guard::RestoreDefaults);
    // The configurations in memory are not touched, so they still show the old settings until they
    // are read again.
    return Transact(packet);
}

void RemoveAllFiles(Zolt& zolt) {
    zolt.workingConfig.RemoveAllFiles();
    // ReadName clears this mark again when it reloads the working copy.
    zolt.filesChanged = true;
}
