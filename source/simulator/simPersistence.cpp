/*
 * Gives simulated devices their first content and carries what they store from one run to the next
 * in a single state file. Each device is encoded as one flat record; decoding checks it and also
 * keeps its raw bytes, so a save can copy untouched devices through unchanged. StartSimulation and
 * SaveSimulation read and write the file without locking it, while StateKeeper holds a lock on it
 * from take to letGo. Both ways load through applySaved, save through EncodeState, and match saved
 * devices to those on the bus by serial number.
 */
#include "simulator/simPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/bigEndian.h"
#include "base/localFile.h"
#include "base/outputFile.h"
#include "device/fileStore.h"
#include "device/zolt.h"
#include "model/actionTable.h"

namespace sim {
namespace {

// Goes through the canonical address because the action memory is looked up by event and channel
// byte. A row and slot without an address, or an address without a record, stores nothing and
// reports nothing.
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
    // At 11025 Hz, 8 bits and 0.8 s this gives 8820 frames of one byte: 8820 data bytes, a RIFF
    // size of 8856 and a file of 8864 bytes.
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
        // The factor (1 - t / seconds) falls from 1 to nearly 0, and 0.8 leaves headroom: in 8
        // bits the samples stay between 26 and 230, so the casts below cannot wrap.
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

template <typename C>
void writeRaw(ByteWriter& w, const C& c) {
    w.writeBytes(c.data(), c.size());
}
template <typename C>
void readRaw(ByteReader& r, C& c) {
    r.readBytes(c.data(), c.size());
}

// Walks the settings in file order for both directions, so writing and reading cannot drift apart.
// It visits 10 + 1 + 7 + 8 + 24 + 1 + 1 = 52 bytes, the 52 in MaxDeviceBytes; a field added or
// moved here changes the file format. The name is stored apart, the writes counter not at all.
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
    ByteWriter& w;
    void one(uint8_t& v) { w.writeByte(v); }
};
struct ByteIn {
    ByteReader& r;
    void one(uint8_t& v) { v = r.readByte(); }
};

void writeDevice(ByteWriter& w, const SimulatedZolt& zolt) {
    w.writeNumber(zolt.config.serialNumber, 4);
    // The flag tells a device without a name of its own from one whose name is all zeros. The 24
    // bytes follow either way, so the fields after them keep fixed offsets.
    w.writeByte(zolt.settings.name ? 1 : 0);
    writeRaw(w, zolt.settings.name.value_or(std::array<uint8_t, 24>{}));
    // A copy, because settingsBytes needs non-const access even when it only writes the bytes out.
    SimSettings settings = zolt.settings;
    ByteOut out{w};
    settingsBytes(settings, out, &ByteOut::one);
    for (const SimActionRecord& record : zolt.actions.records) writeRaw(w, record);
    w.writeNumber(static_cast<uint32_t>(zolt.flash.files.size()), 4);
    for (const SimFile& file : zolt.flash.files) {
        w.writeByte(file.id);
        writeRaw(w, file.name);
        w.writeNumber(file.attributes, 2);
        w.writeNumber(static_cast<uint32_t>(file.bytes.size()), 4);
        writeRaw(w, file.bytes);
    }
}

// Reads one device's state; everything is checked before anything is kept.
bool readDevice(ByteReader& r, uint32_t& serial, SimSettings& settings, SimActionMemory& actions,
                std::vector<SimFile>& files) {
    // On false the output parameters may be half filled; DecodeState then drops the whole device.
    serial = r.readNumber(4);
    bool hasName = r.readByte() != 0;
    std::array<uint8_t, 24> name{};
    readRaw(r, name);
    if (hasName) settings.name = name;
    ByteIn in{r};
    settingsBytes(settings, in, &ByteIn::one);
    for (SimActionRecord& record : actions.records) readRaw(r, record);
    uint32_t count = r.readNumber(4);
    if (r.truncated() || count > SimFlash::MaxFiles) return false;
    std::set<int> ids;
    uint64_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        SimFile file;
        file.id = r.readByte();
        readRaw(r, file.name);
        file.attributes = static_cast<uint16_t>(r.readNumber(2));
        uint32_t size = r.readNumber(4);
        // An id must be below MaxFiles and occur once per device, and the size is bounded before
        // take() and the copy below use it.
        if (r.truncated() || file.id >= SimFlash::MaxFiles || !ids.insert(file.id).second ||
            size > LargestFileCapacity)
            return false;
        // Rounds the size up to whole blocks: one byte counts as a full block, an empty file as
        // none. The sum is 64 bits wide so that large sizes cannot wrap it past the capacity
        // check.
        used += (static_cast<uint64_t>(size) + SimFlash::BlockSize - 1) / SimFlash::BlockSize *
                SimFlash::BlockSize;
        if (used > LargestFileCapacity) return false;
        const std::span<const uint8_t> content = r.take(size);
        if (r.truncated()) return false;
        file.bytes.assign(content.begin(), content.end());
        files.push_back(std::move(file));
    }
    return !r.truncated();
}

// The largest state file: 64 devices, each with a full file memory.
constexpr uint64_t MaxDeviceBytes =
    4 + 1 + 24 + 52 + 64 * 16 + 4 + 60 * (1 + 32 + 2 + 4) + LargestFileCapacity;
constexpr uint64_t MaxStateBytes = 8 + 4 + 64 * MaxDeviceBytes;

// The record doubles as a fingerprint: StateKeeper compares two of them to see whether a device
// changed. The writes counter is not in it, so writing the same settings again is no change.
std::vector<uint8_t> encodeDevice(const SimulatedZolt& zolt) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    writeDevice(w, zolt);
    return bytes;
}

const SavedDevice* findSaved(const std::vector<SavedDevice>& saved, uint32_t serial) {
    for (const SavedDevice& device : saved)
        if (device.serial == serial) return &device;
    return nullptr;
}

// Settings and actions are replaced whole, but files are only added. A device that must end up
// with just the saved files needs its flash cleared first, as StateKeeper::take does.
void applySaved(SimulatedZolt& zolt, const SavedDevice& saved) {
    zolt.settings = saved.settings;
    zolt.actions = saved.actions;
    for (const SimFile& file : saved.files) {
        // A state saved by a device with more memory keeps what fits.
        if (zolt.flash.usedBytes() + file.bytes.size() > zolt.config.fileCapacity) continue;
        SimFile& stored = zolt.flash.store(file.id, "", file.bytes, file.attributes);
        stored.name = file.name;
    }
}

// Reads and checks a whole state file.
bool readState(int fd, const std::string& path, std::vector<SavedDevice>& devices, std::string& error) {
    // Works on an open descriptor and leaves closing it to the caller, so StateKeeper::take can
    // read the very file it has locked.
    devices.clear();
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadRegularFile(fd, MaxStateBytes, bytes, why)) {
        error = "cannot read the simulation state file " + path + ": " + why;
        return false;
    }
    if (!DecodeState(bytes, devices, why)) {
        error = "the simulation state file " + path + " is damaged; move it away to start afresh";
        return false;
    }
    return true;
}

// Written like every other file: beside the old one, then renamed over it,
// keeping its permissions.
bool writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    OutputFile out(path, OutputFile::Options{false, true});
    if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        error = "cannot write the simulation state file " + path + ": " + out.error();
        return false;
    }
    return true;
}

std::vector<const SimulatedZolt*> busDevices(const SimBus& bus) {
    std::vector<const SimulatedZolt*> devices;
    for (size_t i = 0; i < bus.deviceCount(); ++i) devices.push_back(&const_cast<SimBus&>(bus).device(i));
    return devices;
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
    // File 0 is the Horn that PreloadFiles stores. The two preloads are chosen separately, so with
    // actions alone this button names a file that was not preloaded.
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
    // The attributes have to agree with what toneWav is asked for: 11025 Hz and 8 bits are flagged
    // here, while the 22050 Hz, 16-bit Engine carries neither flag.
    zolt.flash.store(0, "Horn", toneWav(11025, 8, 440, 0.8),
                     FileAttr::WithType(FileAttr::Rate11025 | FileAttr::Bits8, FileType::Wav));
    zolt.flash.store(1, "Engine", toneWav(22050, 16, 110, 2.0), FileAttr::WithType(0, FileType::Wav));
    std::string script = "# Blink the first two lights\nlight 1 on\nwait 500\nlight 1 off\nlight 2 on\n";
    zolt.flash.store(2, "Blink", std::vector<uint8_t>(script.begin(), script.end()),
                     FileAttr::WithType(FileAttr::Script, FileType::TextScript));
}

// A state is accepted only as a whole: the right magic, at most 64 devices, each record valid and
// no byte left over. The smallest non-empty one is 12 bytes, the magic and a count of 0.
bool DecodeState(std::span<const uint8_t> bytes, std::vector<SavedDevice>& devices, std::string& error) {
    devices.clear();
    error.clear();
    if (bytes.empty()) return true;  // made as a lock, nothing saved yet
    ByteReader r(bytes);
    std::array<uint8_t, 8> magic{};
    readRaw(r, magic);
    bool ok = !r.truncated() && std::equal(magic.begin(), magic.end(), Magic);
    uint32_t count = ok ? r.readNumber(4) : 0;
    ok = ok && !r.truncated() && count <= 64;
    for (uint32_t i = 0; ok && i < count; ++i) {
        SavedDevice device;
        const size_t start = r.position();
        ok = readDevice(r, device.serial, device.settings, device.actions, device.files);
        if (ok) {
            const std::span<const uint8_t> record = bytes.subspan(start, r.position() - start);
            device.bytes.assign(record.begin(), record.end());
            devices.push_back(std::move(device));
        }
    }
    if (!ok || r.remaining() != 0) {
        devices.clear();
        error = "the simulation state is damaged";
        return false;
    }
    return true;
}

// With serials 5 and 7 saved and devices 7 and 9 given, the result holds 5 copied from its old
// bytes, then 7 and 9 encoded anew, and a count of 3.
std::vector<uint8_t> EncodeState(const std::vector<SavedDevice>& saved,
                                 const std::vector<const SimulatedZolt*>& devices) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    w.writeBytes(Magic, sizeof Magic - 1);
    w.writeZeros(4);  // the device count, once known
    std::vector<const SimulatedZolt*> added = devices;
    uint32_t count = 0;
    for (const SavedDevice& device : saved) {
        auto replacing = std::find_if(added.begin(), added.end(), [&](const SimulatedZolt* zolt) {
            return zolt && zolt->config.serialNumber == device.serial;
        });
        // A device that replaced a saved one becomes null in the list, so the loop over the added
        // devices does not write it again; the search above skips nulls for that reason.
        if (replacing != added.end()) {
            writeDevice(w, **replacing);
            *replacing = nullptr;
        } else {
            writeRaw(w, device.bytes);
        }
        ++count;
    }
    for (const SimulatedZolt* zolt : added) {
        if (!zolt) continue;
        writeDevice(w, *zolt);
        ++count;
    }
    // Patched last, at offset 8 right behind the magic. data() is taken only now because the
    // vector may have moved while it grew.
    BigEndian::Write32(bytes.data() + sizeof Magic - 1, count);
    return bytes;
}

std::vector<uint8_t> EncodeState(const std::vector<SavedDevice>& saved, const SimBus& bus) {
    return EncodeState(saved, busDevices(bus));
}

void StartDevices(const SimulateOptions& options, const std::vector<SavedDevice>& saved, SimBus& bus) {
    for (size_t i = 0; i < options.devices.size(); ++i) {
        SimulatedZolt& zolt = bus.addDevice(options.devices[i]);
        // A saved state wins over the preload even when it holds no files, so samples the user
        // deleted do not come back.
        if (const SavedDevice* found = findSaved(saved, zolt.config.serialNumber)) {
            applySaved(zolt, *found);
            continue;
        }
        DevicePreload preload = i < options.preload.size() ? options.preload[i] : DevicePreload{};
        // A light-only model has no use for sample sounds.
        if (preload.files && !IsLightOnlyModel(zolt.config.productCode)) PreloadFiles(zolt);
        if (preload.actions) PreloadActions(zolt);
    }
}

bool StartSimulation(const SimulateOptions& options, SimBus& bus, std::string& error) {
    error.clear();
    std::vector<SavedDevice> saved;
    // Reading comes first, so a failure leaves the bus without new devices.
    if (!options.stateFile.empty() && !ReadStateFile(options.stateFile, saved, error)) return false;
    StartDevices(options, saved, bus);
    return true;
}

bool SaveSimulation(const SimulateOptions& options, const SimBus& bus, std::string& error) {
    error.clear();
    if (options.stateFile.empty()) return true;
    // Devices the file holds besides these are kept as they are.
    std::vector<SavedDevice> saved;
    std::string ignored;
    if (!ReadStateFile(options.stateFile, saved, ignored)) saved.clear();
    return writeStateFile(options.stateFile, EncodeState(saved, bus), error);
}

bool ReadStateFile(const std::string& path, std::vector<SavedDevice>& devices, std::string& error) {
    devices.clear();
    // Without blocking: a pipe or a device in the file's place is refused,
    // never waited for or read without end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // nothing saved yet
        error = "cannot read the simulation state file " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool read = readState(fd, path, devices, error);
    ::close(fd);
    return read;
}

// ---------------------------------------------------------------------------
// The state file as the lock of its devices

StateKeeper::StateKeeper(std::string path) : path_(std::move(path)) {}

// Closes without saving: changes reach the file only through letGo.
StateKeeper::~StateKeeper() {
    if (fd_ >= 0) ::close(fd_);
}

// Opens or creates the file, locks it, checks that the path still names it, then loads the devices
// from it. fd_ is set only once all this has worked, so a refusal leaves the keeper holding
// nothing.
DeviceLock::Result StateKeeper::take(SimBus& bus) {
    DeviceLock::Result result;
    if (fd_ >= 0 && owner_ != ::getpid()) {
        // Inherited through fork: closing this copy leaves the parent's lock.
        ::close(fd_);
        fd_ = -1;
    }
    // Taking again while the lock is held must not reload, which would throw away changes made
    // since the first take.
    if (fd_ >= 0) {
        result.outcome = DeviceLock::Outcome::Acquired;
        return result;
    }
    result.outcome = DeviceLock::Outcome::Refused;
    // The file is replaced whole by whoever writes it: a lock taken on a file
    // that was replaced meanwhile is no lock, so the open starts again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // The first program on a new state: an empty file is the lock.
            fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0666);
            // A link whose target is missing gives ENOENT above and EEXIST here; without this
            // check the loop would retry until its attempts run out.
            struct stat link {};
            if (fd < 0 && errno == EEXIST && ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                result.error = "the simulation state file " + path_ + " is a link to nothing";
                return result;
            }
            // Another program created the file between the two opens; the next round opens that
            // one.
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) {
            result.error = "cannot open the simulation state file " + path_ + ": " + std::strerror(errno);
            return result;
        }
        // Asks the descriptor, not the path, so the answer is about the file just opened. Its
        // device and inode numbers are needed again after locking.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            result.error = "the simulation state file " + path_ + " is not a regular file";
            return result;
        }
        std::string error;
        if (!DeviceLock::LockFile(fd, result.holder, error)) {
            ::close(fd);
            if (error.empty()) {
                result.outcome = DeviceLock::Outcome::HeldByOther;
            } else {
                result.error = "cannot lock the simulation state file " + path_ + ": " + error;
            }
            return result;
        }
        // If another program renames a new file into place between our open and our lock, we hold
        // the old inode while the path names the new one. The numbers differ and the round is
        // repeated.
        struct stat now {};
        if (::stat(path_.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        // What the file holds now is what the devices start from.
        std::vector<SavedDevice> saved;
        if (!readState(fd, path_, saved, result.error)) {
            ::close(fd);
            return result;
        }
        fd_ = fd;
        owner_ = ::getpid();
        saved_ = std::move(saved);
        baselines_.clear();
        for (size_t i = 0; i < bus.deviceCount(); ++i) {
            SimulatedZolt& zolt = bus.device(i);
            if (const SavedDevice* found = findSaved(saved_, zolt.config.serialNumber)) {
                // applySaved replaces the settings whole, this counter included, and the file does
                // not store it; it is put back so that it keeps counting across a reload.
                const int writes = zolt.settings.writes;
                zolt.flash.files.clear();
                applySaved(zolt, *found);
                zolt.settings.writes = writes;
            }
            // Each device gets a baseline, in bus order, since letGo matches them by index. It is
            // taken after loading, so saved files that did not fit into this device do not count
            // as a change.
            baselines_.push_back(encodeDevice(zolt));
        }
        result.outcome = DeviceLock::Outcome::Acquired;
        result.error.clear();
        return result;
    }
    result.error = "the simulation state file " + path_ + " keeps being replaced";
    return result;
}

bool StateKeeper::letGo(SimBus& bus, std::string& error) {
    error.clear();
    // A forked child gets true as well and writes nothing: the devices belong to the process that
    // took them.
    if (fd_ < 0 || owner_ != ::getpid()) return true;
    // Only devices that changed while they were taken are written; the
    // others, and devices of the file this program does not simulate, stay
    // as the file holds them.
    std::vector<const SimulatedZolt*> changed;
    // Devices added to the bus after take have no baseline and are left out. A setting changed and
    // changed back gives equal bytes and causes no write.
    for (size_t i = 0; i < bus.deviceCount() && i < baselines_.size(); ++i)
        if (encodeDevice(bus.device(i)) != baselines_[i]) changed.push_back(&bus.device(i));
    bool written = true;
    // Written before the descriptor is closed, so the lock lasts until the new file is in place. A
    // program that locks the old file afterwards finds another inode under the path and opens
    // again.
    if (!changed.empty()) written = writeStateFile(path_, EncodeState(saved_, changed), error);
    ::close(fd_);
    // The devices count as let go even when writing failed; the next take starts from the file
    // again.
    fd_ = -1;
    saved_.clear();
    baselines_.clear();
    return written;
}

}  // namespace sim
