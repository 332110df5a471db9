// Writes the seed corpus of every fuzz target: small, valid inputs made with
// the program's own writers (configuration files of each format the reader
// knows, a firmware image, an appcast, action records, a simulator state,
// --simulate texts, hostile-device scripts and raw command texts).
//   qel-fuzz-seeds DIR   writes DIR/<target>/<name>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "device/operations.h"
#include "fuzzSupport.h"
#include "model/actionTable.h"
#include "model/configFile.h"
#include "simulator/simFirmware.h"
#include "simulator/simPersistence.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fuzz::Fail("cannot write a seed");
}

void PutText(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// A loaded Zolt with two small files and the sample actions, exported; the
// older formats keep the same start with fewer entries.
void ConfigSeeds() {
    sim::SimBus bus;
    sim::ScopedBackend installed(bus);
    sim::SimulatedZolt& device = bus.addDevice();
    sim::PreloadActions(device);
    device.flash.store(0, "horn", Bytes(200, 1), 0x0000);
    device.flash.store(4, "script", Bytes(90, 2), 0x1080);
    Zolt zolt;
    if (!fuzz::Connect(zolt) || LoadConfiguration(zolt) != Result::Success) fuzz::Fail("no Zolt to export");
    fuzz::ScratchFile file("-seed.qelconfig");
    if (ExportConfiguration(zolt, file.path()) != ExportStatus::Written) fuzz::Fail("export failed");
    Put("configFile", "current", Read(file.path()));

    RemoveAllFiles(zolt);
    if (WriteConfigurationFile(file.path(), zolt.workingConfig, 0x2208) != ExportStatus::Written)
        fuzz::Fail("export failed");
    std::vector<uint8_t> empty = Read(file.path());
    Put("configFile", "no-files", empty);
    // The same body under older interface versions in the header.
    for (auto [minor, name] : {std::pair{0x20, "icd-3.20"}, std::pair{0x30, "icd-3.30"}}) {
        std::vector<uint8_t> old = empty;
        old[8] = static_cast<uint8_t>(minor);
        Put("configFile", name, old);
    }
    CloseAllDevices();
}

void FirmwareSeeds() {
    Put("firmwareImage", "small", sim::MakeFirmwareImage({3, 0x0A, 0x0200}, Bytes(0x140, 3)));
    Put("firmwareImage", "tiny", sim::MakeFirmwareImage({3, 0x0B, 1}, Bytes(0x20, 4)));
}

void AppcastSeeds() {
    auto item = [](const char* product, const char* minor) {
        return std::string("<item><title>Firmware</title><description>Fixes</description>"
                           "<link>https://example.invalid/</link><enclosure url=\"https://example.invalid/fw.img\""
                           " product=\"") +
               product + "\" majorVersion=\"3\" minorVersion=\"" + minor +
               "\" buildNumber=\"0102\" length=\"1\"/></item>";
    };
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Qel "
                       "firmware</title>";
    PutText("appcast", "two-items", head + item("2208", "09") + item("A216", "0A") + "</channel></rss>");
    PutText("appcast", "no-entry", head + item("1200", "01") + "</channel></rss>");
    PutText("appcast", "entity",
            "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY k \"x\">]><rss><channel><item><title>&k;</title>" +
                item("A216", "0A").substr(6) + "</channel></rss>");
}

void ActionSeeds() {
    sim::SimulatedZolt device;
    sim::PreloadActions(device);
    int n = 0;
    for (const auto& record : device.actions.records) {
        bool used = false;
        for (uint8_t b : record) used = used || b != 0;
        if (!used) continue;
        std::vector<uint8_t> bytes(record.begin(), record.end());
        // One file entry: id 0, named "Horn".
        bytes.push_back(0);
        std::string name = "Horn";
        name.resize(24, '\0');
        bytes.insert(bytes.end(), name.begin(), name.end());
        Put("actionCodec", "preload-" + std::to_string(n++), bytes);
    }
    Action action;
    action.setSoundAction(1);
    action.soundFile = 0;
    action.lightAction = LightCombination;
    action.setLightEffect(AlternatingFlashersEffect);
    ActionRecord record = action.encode();
    Put("actionCodec", "sound-and-lights", std::vector<uint8_t>(record.begin(), record.end()));
}

void SimStateSeeds() {
    fuzz::ScratchFile file("-seed.state");
    sim::SimulateOptions options;
    options.devices = {sim::SimConfig{}};
    options.preload = {sim::DevicePreload{false, true}};
    options.stateFile = file.path();
    sim::SimBus bus;
    std::string error;
    if (!sim::StartSimulation(options, bus, error)) fuzz::Fail("no simulation to save");
    bus.device(0).flash.store(7, "small", Bytes(120, 5), 0x1080);
    if (!sim::SaveSimulation(options, bus, error)) fuzz::Fail("cannot save the simulation");
    Put("simState", "one-device", Read(file.path()));
}

void SimulateOptionSeeds() {
    const char* texts[] = {
        "",
        "none,state=/tmp/x",
        ("product=0x2208,name=Workshop,serial=CAFE0001,firmware=3.0A.0200,fallback-id,empty"
         "+product=2701,service+product=0x1200,incompatible,capacity=65536,no-actions"),
        "icd=3.20,count=3,no-files",
        "mode=U,icd=3.34+mode=0x5B",
    };
    int n = 0;
    for (const char* text : texts) PutText("simulateOption", "option-" + std::to_string(n++), text);
}

void RawCommandSeeds() {
    PutText("rawCommand", "empty", "");
    PutText("rawCommand", "identify", "01 51 45 4C 2D 49 44 21");
    PutText("rawCommand", "directory", "450001");
    PutText("rawCommand", "version-prefixed", "0x08 5A4C54");
    PutText("rawCommand", "odd-spacing", "45 00  01 -1 +f");
}

void HostileSeeds() {
    Put("hostileDevice", "honest", std::vector<uint8_t>(64, 0));
    // Patches to the first answers, a garbage answer, silence, a wrong echo.
    Put("hostileDevice", "mixed", {5, 1, 3, 0x40, 0, 1, 2, 3, 0, 7, 0, 0, 0, 4, 0, 0});
    std::vector<uint8_t> garbage = {0, 0, 0, 6};
    for (uint8_t b : Bytes(64, 0x81)) garbage.push_back(b);
    Put("hostileDevice", "garbage", garbage);
    std::vector<uint8_t> late(400, 0);
    late.back() = 8;  // unplugged in the middle of the load
    Put("hostileDevice", "unplugged", late);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qel-fuzz-seeds DIR\n";
        return 2;
    }
    root = argv[1];
    fuzz::Quiet();
    ConfigSeeds();
    FirmwareSeeds();
    AppcastSeeds();
    ActionSeeds();
    SimStateSeeds();
    SimulateOptionSeeds();
    HostileSeeds();
    RawCommandSeeds();
    return 0;
}
