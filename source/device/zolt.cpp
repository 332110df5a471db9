#include "device/zolt.h"

#include <iterator>

#include "base/text.h"
#include "device/commandChannel.h"

namespace {

constexpr ProductInfo Products[] = {
    {0xA216, L"Qel Zolt 16 MB", 16773120},
    {0x2208, L"Qel Zolt IR 8 MB", 8384512},
    {0x2701, L"Qel Mini", 4190208},
};

constexpr uint8_t ServiceModes[] = {'S', 'U', '['};

}  // namespace

void Zolt::placeAt(int index) {
    deviceIndex = index;
    usbSerial = index >= 0 && index < MaxDevices ? CommandChannel.slots[index].serial : 0;
}

bool IsLightOnlyModel(int productCode) {
    return productCode == 0x1701 || productCode == 0x2701;
}

const ProductInfo* FindProduct(int productCode) {
    for (const ProductInfo& p : Products)
        if (p.productCode == productCode) return &p;
    return nullptr;
}

const ProductInfo* KnownProducts(int& count) {
    count = static_cast<int>(std::size(Products));
    return Products;
}

ResultCode QueryVersion(Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::Version);
    packet.append(Guard::Version);
    packet.append(0);
    ResultCode result = Transact(packet);
    if (result != Result::Success) return result;
    uint32_t version = packet.read(2);
    zolt.status.icdMajor = static_cast<int>(version >> 8);
    zolt.status.icdMinor = static_cast<int>(version & 0xFF);
    if (!Icd::IsCompatible(zolt.status.icd())) zolt.status.flags |= ZoltFlag::IncompatibleIcd;
    return result;
}

ResultCode Identify(Zolt& zolt) {
    ZoltStatus& s = zolt.status;
    s.productName = L"unknown";
    CommandPacket packet(zolt.deviceIndex, Cmd::Identify);
    packet.append(Guard::Identify);
    ResultCode result = Transact(packet);
    if (result != Result::Success) return result;

    s.mode = static_cast<int>(packet.read(1));
    s.modeDetail = static_cast<int>(packet.read(1));
    int word = static_cast<int>(packet.read(2));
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
    std::string name = FieldText(packet.response.data() + 13, 24);
    s.productName = name.empty() ? L"unknown" : ToWide(name);
    if (legacy) {
        s.firmwareBuild = 0;
    } else {
        s.firmwareMajor = packet.response[37];
        s.firmwareMinor = packet.response[38];
        packet.readCursor = 39;
        s.firmwareBuild = static_cast<int>(packet.read(2));
    }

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
    packet.append(1);
    return Transact(packet);
}

ResultCode RestoreFactoryDefaults(const Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::RestoreDefaults);
    packet.append(Guard::RestoreDefaults);
    return Transact(packet);
}
