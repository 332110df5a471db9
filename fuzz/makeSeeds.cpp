// Writes the seed corpus of every fuzz target: small, valid inputs made with
// the program's own writers (configuration files of each format the reader
// knows, a firmware image, an appcast, action records, a simulator state,
// --simulate texts, hostile-device scripts and raw command texts).
//   qel-fuzz-seeds DIR   writes DIR/<target>/<name>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/configJson.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "fuzzSupport.h"
#include "model/actionTable.h"
#include "model/configFile.h"
#include "model/zoltConfig.h"
#include "simulator/simFirmware.h"
#include "simulator/simPersistence.h"

namespace fs = std::filesystem;

namespace {

// Every writer below puts its files under this directory, one subdirectory per fuzz target. It is
// empty until main takes it from the command line, so main has to set it before it calls the first
// seed function.
fs::path root;

// Directories are created as needed and an existing seed of the same name is replaced, so a second
// run over the same DIR refreshes the corpus. Files of seeds that were since renamed stay behind.
void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, because the stream stays in its failed state through the write.
    if (!out) fuzz::Fail("cannot write a seed");
}

void PutText(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A repeatable filler instead of random data, so that every run writes the same seeds. The sum
// wraps at 256: Bytes(3, 250) gives 250, 7, 20. As 13 is odd, the pattern repeats only after 256
// bytes.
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
    // The export takes the working configuration, so the Zolt has to be connected and loaded
    // first; the load is tried only after a successful connect.
    if (!fuzz::Connect(zolt) || LoadConfiguration(zolt) != Result::Success) fuzz::Fail("no Zolt to export");
    std::vector<uint8_t> current;
    if (ExportConfiguration(zolt, current) != ExportStatus::Written) fuzz::Fail("export failed");
    Put("configFile", "current", current);

    // This comes after the export above, which still needs the two files. The actions stay in the
    // working configuration.
    RemoveAllFiles(zolt);
    std::vector<uint8_t> empty = EncodeConfiguration(zolt.workingConfig, 0x2208);
    Put("configFile", "no-files", empty);
    // The same body under older interface versions in the header.
    for (auto [minor, name] : {std::pair{0x20, "icd-3.20"}, std::pair{0x30, "icd-3.30"}}) {
        // A fresh copy for each version, so that the seeds differ from the file-less one in the
        // version byte alone.
        std::vector<uint8_t> old = empty;
        // Byte 8 is the minor version, and the seed names show it in hex digits: 0x20 is the 20 of
        // icd-3.20.
        old[8] = static_cast<uint8_t>(minor);
        Put("configFile", name, old);
    }
    // The devices are closed while the simulated bus is still installed; it is gone when this
    // function returns.
    CloseAllDevices();
}

void FirmwareSeeds() {
    Put("firmwareImage", "small", sim::MakeFirmwareImage({3, 0x0A, 0x0200}, Bytes(0x140, 3)));
    Put("firmwareImage", "tiny", sim::MakeFirmwareImage({3, 0x0B, 1}, Bytes(0x20, 4)));
}

void AppcastSeeds() {
    // Builds one complete item element. Product, minor version and build number are hexadecimal
    // text, and the major version is 3 in each item.
    auto item = [](const char* product, const char* minor) {
        return std::string(
                   "<item><title>Firmware</title><description>Fixes</description><link>https://example.invalid/</link><enclosure url=\"https://example.invalid/fw.img\" product=\"") +
               product + "\" majorVersion=\"3\" minorVersion=\"" + minor +
               "\" buildNumber=\"0102\" length=\"1\"/></item>";
    };
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Qel firmware</title>";
    PutText("appcast", "two-items", head + item("2208", "09") + item("A216", "0A") + "</channel></rss>");
    PutText("appcast", "no-entry", head + item("1200", "01") + "</channel></rss>");
    // The feed declares an entity of its own and uses it in a title. The item is opened by hand
    // for that title, so substr(6) drops the six characters of "<item>" from the generated one,
    // which would otherwise nest a second item.
    PutText(
        "appcast", "entity",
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
        // Records of zeros alone are empty slots and make no seed. The counter moves only for
        // written ones, so the names run on without gaps.
        if (!used) continue;
        std::vector<uint8_t> bytes(record.begin(), record.end());
        // One file entry: id 0, named "Horn".
        bytes.push_back(0);
        std::string name = "Horn";
        // The name field has a fixed width: four letters and twenty zeros. With the id before it,
        // the file entry adds 25 bytes to the record.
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
    // This seed is the bare record with no file entry after it, unlike the preloaded ones.
    Put("actionCodec", "sound-and-lights", std::vector<uint8_t>(record.begin(), record.end()));
}

void SimStateSeeds() {
    sim::SimulateOptions options;
    options.devices = {sim::SimConfig{}};
    // One preload entry per device, in the same order as the devices.
    options.preload = {sim::DevicePreload{false, true}};
    sim::SimBus bus;
    sim::StartDevices(options, {}, bus);
    // Stored after the start, so the saved state also holds a file that the preload did not bring.
    bus.device(0).flash.store(7, "small", Bytes(120, 5), 0x1080);
    // The empty first argument is the earlier saved state: there is none to carry over, as there
    // was none to start from.
    Put("simState", "one-device", sim::EncodeState({}, bus));
}

void SimulateOptionSeeds() {
    const char* texts[] = {
        "",
        "none,state=/tmp/x",
        ("product=0x2208,name=Workshop,serial=CAFE0001,firmware=3.0A.0200,fallback-id,empty+product=2701,service+product=0x1200,incompatible,capacity=65536,no-actions"),
        "icd=3.20,count=3,no-files",
        "mode=U,icd=3.34+mode=0x5B",
    };
    int n = 0;
    // Names follow the position in the list, from option-0 for the empty text to option-4. A text
    // added at the end leaves the other names as they are.
    for (const char* text : texts) PutText("simulateOption", "option-" + std::to_string(n++), text);
}

void RawCommandSeeds() {
    PutText("rawCommand", "empty", "");
    PutText("rawCommand", "identify", "01 51 45 4C 2D 49 44 21");
    // Without spaces, this text also reaches the target's comparison with the spaced form, here
    // "45 00 01". Texts that contain a space skip that comparison.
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
    // The same zeros as the honest script up to the last of the 400 bytes, so that the device
    // behaves well for a long while first.
    std::vector<uint8_t> late(400, 0);
    late.back() = 8;  // unplugged in the middle of the load
    Put("hostileDevice", "unplugged", late);
}

// Documents as `qelctl inspect --json` prints them, kept small: the empty
// actions carry their record alone.
std::string ComposeDocument(const ZoltConfig& config, Version version, bool withBytes, bool withRecords) {
    cli::Json doc;
    doc["header"] = {{"magic", "QEL0002"},
                     {"version", {{"major", version.major}, {"minor", version.minor}}},
                     {"productCode", 0xA216}};
    cli::Json settings = cli::SettingsJson(config);
    if (withBytes) {
        std::vector<uint8_t> run = cli::EncodeSettingsRun(config);
        // The run is cut, or filled with zeros, to the length the settings record has in the given
        // version, so that the bytes agree with the version in the header.
        run.resize(static_cast<size_t>(ZoltConfig::SettingsRecordLength(version)));
        settings["bytes"] = cli::ToHex(run.data(), run.size());
    }
    doc["settings"] = settings;
    cli::Json files;
    std::string error;
    if (!cli::FilesJson(config, ConfigEntryCount(version), cli::ContentOptions{true, ""}, files, error))
        fuzz::Fail("no file entries");
    for (cli::Json& f : files) {
        f.erase("roleName");
        f.erase("nameHex");
    }
    doc["files"] = files;
    cli::Json actions = cli::ActionsJson(config);
    for (cli::Json& a : actions) {
        for (const char* key : {"channel", "event", "summary"}) a.erase(key);
        // "empty" has to be read before the next line erases it, since the finished document does
        // not carry it.
        if (a["empty"].get<bool>()) a.erase("parts");
        a.erase("empty");
        // A record goes only where parts remain to describe the action. An empty action has just
        // lost its parts, so it keeps its record even in the parts-only document.
        if (!withRecords && a.contains("parts")) a.erase("record");
    }
    doc["actions"] = actions;
    return doc.dump();
}

void ComposeSeeds() {
    auto config = std::make_unique<ZoltConfig>();
    ApplyFactoryDefaults(*config);
    FileRecord horn;
    horn.setName("horn.wav");
    const std::vector<uint8_t> hornBytes = Bytes(60, 9);
    horn.SetFileData(hornBytes.data(), hornBytes.size());
    // The horn goes in before the script: the actions below refer to them as file 0 and file 1.
    config->AddFile(horn);
    FileRecord script;
    script.setName("blink.txt");
    script.attributes = 0x1080;
    const std::vector<uint8_t> scriptBytes = Bytes(20, 3);
    script.SetFileData(scriptBytes.data(), scriptBytes.size());
    config->AddFile(script);
    // The slots filled from here on each use a different side of an action: sound, motor, single
    // lights, a light combination, an indexed sound and a script. Table slots are addressed by
    // row, then event.
    Action& play = config->actions.at(0, 1);
    play.setSoundAction(1);
    play.soundFile = 0;
    config->actions.at(1, 4).setMotorAction(4);
    config->actions.at(1, 4).motorParams[1].value = 3;
    Action& lights = config->actions.at(2, 8);
    lights.lightAction = LightIndividual;
    lights.setLightEffect(4);
    lights.lights[2] = 1;
    lights.lightParams[3].value = 0x53;
    Action& flashers = config->actions.startup(3);
    flashers.lightAction = LightCombination;
    flashers.setLightEffect(AlternatingFlashersEffect);
    flashers.lights[0] = flashers.lights[5] = 1;
    Action& indexed = config->actions.at(3, 12);
    indexed.setSoundAction(8);
    indexed.soundParams[1].value = 2;
    config->actions.startup(8).command = RunScriptCommand;
    config->actions.startup(8).scriptFile = 1;

    PutText("compose", "current", ComposeDocument(*config, {3, 0x37}, true, true));
    PutText("compose", "parts-only", ComposeDocument(*config, {3, 0x37}, false, false));
    // The same configuration under an older version: the header, the length of the settings bytes
    // and the number of file entries asked for follow the version, while the actions are written
    // alike.
    PutText("compose", "version-3.14", ComposeDocument(*config, {3, 0x14}, true, true));
}

// Small audio files of the kinds the audio library recognises by their
// first bytes; the first byte of each seed is the quality preset.
void AudioSeeds() {
    // Appends the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12. The next helper
    // writes 12 34. As v has 32 bits, n may be at most 4.
    auto le = [](std::vector<uint8_t>& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto be = [](std::vector<uint8_t>& b, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto wav = [&](uint8_t preset, uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                   size_t frames) {
        std::vector<uint8_t> w{preset};
        // The block is the size of one frame over all channels. Stereo at 16 bits gives 2 * 16 / 8
        // = 4 bytes, so 30 frames make 120 bytes of data. RIFF wants a pad byte after a chunk of
        // odd length and none is written here, so keep the data size even, as the four calls below
        // do.
        const uint32_t block = channels * bits / 8u, data = static_cast<uint32_t>(frames * block);
        w.insert(w.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk
        // and 8 of the data chunk's header, then the samples. For 120 bytes of data that is 156.
        le(w, 36 + data, 4);
        w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        le(w, 16, 4);
        le(w, format, 2);
        le(w, channels, 2);
        le(w, rate, 4);
        le(w, rate * block, 4);
        le(w, block, 2);
        le(w, bits, 2);
        w.insert(w.end(), {'d', 'a', 't', 'a'});
        le(w, data, 4);
        for (uint8_t b : Bytes(data, 7)) w.push_back(b);
        return w;
    };
    // Format 1 is integer PCM and format 3 is IEEE float.
    Put("audioHeader", "wav-mono-8", wav(0, 1, 1, 11025, 8, 40));
    Put("audioHeader", "wav-stereo-16", wav(3, 1, 2, 44100, 16, 30));
    Put("audioHeader", "wav-float-32", wav(2, 3, 1, 48000, 32, 20));
    Put("audioHeader", "wav-24", wav(1, 1, 3, 8000, 24, 10));

    std::vector<uint8_t> au{3, '.', 's', 'n', 'd'};
    // The header size, counted from the magic word and so without the preset byte: six fields of
    // four bytes. The samples start right after it.
    be(au, 24, 4);
    be(au, 64, 4);
    be(au, 3, 4);  // 16-bit linear
    be(au, 8000, 4);
    be(au, 1, 4);
    for (uint8_t b : Bytes(64, 2)) au.push_back(b);
    Put("audioHeader", "au", au);
    // A header that says it is 3.4 GB long, in a file of 89 bytes.
    std::vector<uint8_t> hugeHeader = au;
    // Index 0 is the preset and 1 to 4 the magic word, so this is the top byte of the header size:
    // 00 00 00 18 becomes C8 00 00 18, or 3,355,443,224.
    hugeHeader[5] = 0xC8;
    Put("audioHeader", "au-header-beyond-the-file", hugeHeader);
    // The same with the DEC magic word, and in little-endian order.
    std::vector<uint8_t> dec = hugeHeader;
    // Four bytes are copied from a three-letter literal, so its closing zero becomes the last byte
    // of the magic word. The offset of 1 spares the preset.
    std::copy_n(".sd", 4, dec.begin() + 1);
    Put("audioHeader", "dec-header-beyond-the-file", dec);
    std::vector<uint8_t> little = hugeHeader;
    std::copy_n("dns.", 4, little.begin() + 1);
    // Turns the header size into 18 00 00 C8, which read in little-endian order is the same huge
    // number as before.
    std::reverse(little.begin() + 5, little.begin() + 9);
    Put("audioHeader", "au-little-endian-header-beyond-the-file", little);

    std::vector<uint8_t> aiff{1, 'F', 'O', 'R', 'M'};
    // The FORM size counts what follows it: "AIFF" (4), the whole COMM chunk (8 + 18), the SSND
    // chunk header (8), its offset and block size (8) and 40 bytes of samples, 86 in all.
    be(aiff, 4 + 26 + 8 + 8 + 40, 4);
    aiff.insert(aiff.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    // The length of the COMM body: channels 2, frames 4, bits 2 and the sample rate 10 bytes.
    // Twenty mono frames of 16 bits match the 40 sample bytes written below.
    be(aiff, 18, 4);
    be(aiff, 1, 2);   // channels
    be(aiff, 20, 4);  // frames
    be(aiff, 16, 2);  // bits
    // 22050 as an 80-bit extended number
    for (uint8_t b : {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) aiff.push_back(b);
    aiff.insert(aiff.end(), {'S', 'S', 'N', 'D'});
    // The SSND body starts with two 4-byte fields, offset and block size, both zero here, and they
    // count towards its length.
    be(aiff, 8 + 40, 4);
    be(aiff, 0, 4);
    be(aiff, 0, 4);
    for (uint8_t b : Bytes(40, 4)) aiff.push_back(b);
    Put("audioHeader", "aiff", aiff);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qel-fuzz-seeds DIR\n";
        return 2;
    }
    root = argv[1];
    fuzz::Quiet();
    // The seed functions share nothing but the root directory, and each sets up its own simulated
    // devices where it needs them.
    ConfigSeeds();
    FirmwareSeeds();
    AppcastSeeds();
    ActionSeeds();
    SimStateSeeds();
    SimulateOptionSeeds();
    HostileSeeds();
    RawCommandSeeds();
    ComposeSeeds();
    AudioSeeds();
    return 0;
}
