#include "simulator/simPersistence.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "device/fileStore.h"
#include "device/zolt.h"
#include "model/actionTable.h"

namespace sim {
namespace {

void storeAction(SimulatedZolt& zolt, int row, int slot, const Action& action) {
    for (const SlotAddress& address : CanonicalSlots()) {
        if (address.row != row || address.slot != slot) continue;
        if (SimActionRecord* record = zolt.actions.find(address.eventByte, address.channelByte))
            *record = action.encode();
        return;
    }
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A mono PCM WAV file holding a tone that fades out.
std::vector<uint8_t> toneWav(int rate, int bits, double hertz, double seconds) {
    uint32_t frames = static_cast<uint32_t>(rate * seconds);
    uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
    uint32_t dataBytes = frames * bytesPerSample;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
    put32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * bytesPerSample);
    put16(out, bytesPerSample);
    put16(out, static_cast<uint32_t>(bits));
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double level = std::sin(2 * 3.14159265358979 * hertz * t) * (1.0 - t / seconds) * 0.8;
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>(128 + std::lround(level * 127)));
        } else {
            put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(level * 32767))));
        }
    }
    return out;
}

// The state file: "QELSIM01", then per device its serial number, name,
// settings bytes, action records and files. Numbers are big-endian.
constexpr char Magic[] = "QELSIM01";

class Writer {
  public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint32_t v) { u8(static_cast<uint8_t>(v >> 8)), u8(static_cast<uint8_t>(v)); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    template <typename C>
    void raw(const C& c) {
        bytes.insert(bytes.end(), std::begin(c), std::end(c));
    }
};

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool ok() const { return ok_; }
    uint8_t u8() {
        if (at_ >= b_.size()) {
            ok_ = false;
            return 0;
        }
        return b_[at_++];
    }
    uint32_t u16() { return (static_cast<uint32_t>(u8()) << 8) | u8(); }
    uint32_t u32() { return (u16() << 16) | u16(); }
    template <typename C>
    void raw(C& c) {
        for (auto& x : c) x = u8();
    }
    bool take(std::vector<uint8_t>& out, size_t n) {
        if (n > b_.size() - at_) return ok_ = false;
        out.assign(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n));
        at_ += n;
        return true;
    }
    bool atEnd() const { return at_ == b_.size(); }

  private:
    const std::vector<uint8_t>& b_;
    size_t at_ = 0;
    bool ok_ = true;
};

template <typename S, typename IO>
void settingsBytes(S& s, IO& io, void (IO::*one)(uint8_t&)) {
    for (auto& v : s.brightness) (io.*one)(v);
    (io.*one)(s.notchCount);
    for (auto& v : s.speedBoundaries) (io.*one)(v);
    for (uint8_t* v : {&s.irSensorMode, &s.bleRadioMode, &s.bleStopMotors, &s.blePowerConnected,
                       &s.blePowerAdvertising, &s.bass, &s.treble, &s.flags})
        (io.*one)(*v);
    for (auto& v : s.motors) (io.*one)(v);
    (io.*one)(s.startupVolume);
    (io.*one)(s.brightnessAll);
}

struct ByteOut {
    Writer& w;
    void one(uint8_t& v) { w.u8(v); }
};
struct ByteIn {
    Reader& r;
    void one(uint8_t& v) { v = r.u8(); }
};

void writeDevice(Writer& w, const SimulatedZolt& zolt) {
    w.u32(zolt.config.serialNumber);
    w.u8(zolt.settings.name ? 1 : 0);
    w.raw(zolt.settings.name.value_or(std::array<uint8_t, 24>{}));
    SimSettings settings = zolt.settings;
    ByteOut out{w};
    settingsBytes(settings, out, &ByteOut::one);
    for (const SimActionRecord& record : zolt.actions.records) w.raw(record);
    w.u32(static_cast<uint32_t>(zolt.flash.files.size()));
    for (const SimFile& file : zolt.flash.files) {
        w.u8(file.id);
        w.raw(file.name);
        w.u16(file.attributes);
        w.u32(static_cast<uint32_t>(file.bytes.size()));
        w.raw(file.bytes);
    }
}

// Reads one device's state; everything is checked before anything is kept.
bool readDevice(Reader& r, uint32_t& serial, SimSettings& settings, SimActionMemory& actions,
                std::vector<SimFile>& files) {
    serial = r.u32();
    bool hasName = r.u8() != 0;
    std::array<uint8_t, 24> name{};
    r.raw(name);
    if (hasName) settings.name = name;
    ByteIn in{r};
    settingsBytes(settings, in, &ByteIn::one);
    for (SimActionRecord& record : actions.records) r.raw(record);
    uint32_t count = r.u32();
    if (!r.ok() || count > SimFlash::MaxFiles) return false;
    std::set<int> ids;
    uint64_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        SimFile file;
        file.id = r.u8();
        r.raw(file.name);
        file.attributes = static_cast<uint16_t>(r.u16());
        uint32_t size = r.u32();
        if (!r.ok() || file.id >= SimFlash::MaxFiles || !ids.insert(file.id).second ||
            size > LargestFileCapacity)
            return false;
        used += (static_cast<uint64_t>(size) + SimFlash::BlockSize - 1) / SimFlash::BlockSize *
                SimFlash::BlockSize;
        if (used > LargestFileCapacity || !r.take(file.bytes, size)) return false;
        files.push_back(std::move(file));
    }
    return r.ok();
}

}  // namespace

void PreloadActions(SimulatedZolt& zolt) {
    Action action;
    if (IsLightOnlyModel(zolt.config.productCode)) {
        // No motors and no audio: channel 1's left button and start-up
        // action 1 light the first two lights.
        action.lightAction = LightIndividual;
        action.setLightEffect(1);
        action.lights[0] = action.lights[1] = 1;
        storeAction(zolt, 0, 2, action);
        storeAction(zolt, 0, FirstStartupSlot, action);
        return;
    }
    // Channel 1 of the speed remote drives motor A with the left wheel and
    // motor B with the right one; the left button plays the first sample file.
    action.setMotorAction(1);
    action.motorOutput = 0;
    storeAction(zolt, 0, 0, action);
    action.setMotorAction(2);
    storeAction(zolt, 0, 1, action);
    action.reset();
    action.setMotorAction(1);
    action.motorOutput = 1;
    storeAction(zolt, 0, 4, action);
    action.setMotorAction(2);
    storeAction(zolt, 0, 5, action);
    action.reset();
    action.setSoundAction(1);
    action.soundFile = 0;
    storeAction(zolt, 0, 2, action);
    // Start-up action 1: a light effect on the first two lights.
    action.reset();
    action.lightAction = LightIndividual;
    action.setLightEffect(1);
    action.lights[0] = action.lights[1] = 1;
    storeAction(zolt, 0, FirstStartupSlot, action);
}

void PreloadFiles(SimulatedZolt& zolt) {
    zolt.flash.store(0, "Horn", toneWav(11025, 8, 440, 0.8),
                     FileAttr::WithType(FileAttr::Rate11025 | FileAttr::Bits8, FileType::Wav));
    zolt.flash.store(1, "Engine", toneWav(22050, 16, 110, 2.0), FileAttr::WithType(0, FileType::Wav));
    std::string script = "# Blink the first two lights\nlight 1 on\nwait 500\nlight 1 off\nlight 2 on\n";
    zolt.flash.store(2, "Blink", std::vector<uint8_t>(script.begin(), script.end()),
                     FileAttr::WithType(FileAttr::Script, FileType::TextScript));
}

bool StartSimulation(const SimulateOptions& options, SimBus& bus, std::string& error) {
    error.clear();
    if (!options.stateFile.empty()) {
        // Programs started on one saved state simulate the same devices, so
        // they share their locks.
        std::error_code ec;
        std::filesystem::path where = std::filesystem::weakly_canonical(options.stateFile, ec);
        if (ec) where = std::filesystem::absolute(options.stateFile, ec).lexically_normal();
        uint32_t hash = 2166136261u;
        for (char c : where.string()) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        char scope[16];
        std::snprintf(scope, sizeof scope, "sim-%08x", hash);
        bus.lockScopeName = scope;
    }
    // Saved states by serial number.
    struct Saved {
        SimSettings settings;
        SimActionMemory actions;
        std::vector<SimFile> files;
    };
    std::map<uint32_t, Saved> saved;
    if (!options.stateFile.empty()) {
        std::ifstream in(options.stateFile, std::ios::binary);
        if (in) {
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            Reader r(bytes);
            std::array<uint8_t, 8> magic{};
            r.raw(magic);
            bool ok = r.ok() && std::equal(magic.begin(), magic.end(), Magic);
            uint32_t count = ok ? r.u32() : 0;
            ok = ok && r.ok() && count <= 64;
            for (uint32_t i = 0; ok && i < count; ++i) {
                uint32_t serial = 0;
                Saved s;
                ok = readDevice(r, serial, s.settings, s.actions, s.files);
                if (ok) saved[serial] = std::move(s);
            }
            if (!ok || !r.atEnd()) {
                error = "the simulation state file " + options.stateFile +
                        " is damaged; move it away to start afresh";
                return false;
            }
        }
    }

    for (size_t i = 0; i < options.devices.size(); ++i) {
        SimulatedZolt& zolt = bus.addDevice(options.devices[i]);
        auto found = saved.find(zolt.config.serialNumber);
        if (found != saved.end()) {
            zolt.settings = found->second.settings;
            zolt.actions = found->second.actions;
            for (SimFile& file : found->second.files) {
                // A state saved by a device with more memory keeps what fits.
                if (zolt.flash.usedBytes() + file.bytes.size() > zolt.config.fileCapacity) continue;
                SimFile& stored = zolt.flash.store(file.id, "", std::move(file.bytes), file.attributes);
                stored.name = file.name;
            }
            continue;
        }
        DevicePreload preload = i < options.preload.size() ? options.preload[i] : DevicePreload{};
        // A light-only model has no use for sample sounds.
        if (preload.files && !IsLightOnlyModel(zolt.config.productCode)) PreloadFiles(zolt);
        if (preload.actions) PreloadActions(zolt);
    }
    return true;
}

bool SaveSimulation(const SimulateOptions& options, const SimBus& bus, std::string& error) {
    error.clear();
    if (options.stateFile.empty()) return true;
    Writer w;
    for (size_t i = 0; i < sizeof Magic - 1; ++i) w.u8(static_cast<uint8_t>(Magic[i]));
    w.u32(static_cast<uint32_t>(bus.deviceCount()));
    for (size_t i = 0; i < bus.deviceCount(); ++i) writeDevice(w, const_cast<SimBus&>(bus).device(i));

    std::string temporary = options.stateFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(w.bytes.data()),
                  static_cast<std::streamsize>(w.bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = "cannot write the simulation state file " + options.stateFile;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), options.stateFile.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot replace the simulation state file " + options.stateFile;
        return false;
    }
    return true;
}

}  // namespace sim
