/*
 * Holds the editable settings of a configuration, packs them to and from the byte run stored in a
 * configuration file, and manages its table of file records. The settings run is sequential, so
 * the writer, the reader and the length calculation must agree on field order and widths. File
 * records sit in fixed slots and are tied to the actions by id, which is why removing a file also
 * goes through the action table. Copying and comparing work on settings, motors, records and
 * actions separately, and a copy carries file details but not file contents.
 */
#include "model/zoltConfig.h"

#include <algorithm>
#include <cstring>

#include "base/bigEndian.h"
#include "base/text.h"

// ---------------------------------------------------------------------------
// Motors, flags, name

void MotorConfig::encode(uint8_t* group) const {
    // Bits 0 to 2 hold the three switches. The upper bits are written as 0, and decode ignores
    // them, so a value found there does not survive a round trip.
    group[0] = static_cast<uint8_t>((invertDirection ? 1 : 0) | (torqueCompensation ? 2 : 0) |
                                    (powerFunctionsMode ? 4 : 0));
    // The casts keep only the low eight bits, so each value must lie in 0..255; 256 would be
    // stored as 0.
    group[1] = static_cast<uint8_t>(minSpeed);
    group[2] = static_cast<uint8_t>(midSpeed);
    group[3] = static_cast<uint8_t>(maxSpeed);
    group[4] = static_cast<uint8_t>(acceleration);
    group[5] = static_cast<uint8_t>(deceleration);
}

void MotorConfig::decode(const uint8_t* group) {
    invertDirection = group[0] & 1;
    torqueCompensation = group[0] & 2;
    powerFunctionsMode = group[0] & 4;
    minSpeed = group[1];
    midSpeed = group[2];
    maxSpeed = group[3];
    acceleration = group[4];
    deceleration = group[5];
}

ZoltConfig::ZoltConfig() = default;

std::string ZoltConfig::nameText() const {
    return FieldText(name.data(), name.size());
}
std::wstring ZoltConfig::displayName() const {
    return ToWide(nameText());
}
void ZoltConfig::setName(const std::string& text) {
    // Cut at a whole character: half a character would read back garbled.
    SetField(name.data(), name.size(), CutUtf8(text, name.size()));
}

// Bit 0 is inverted: it is set when the status LED is off. Bits 2-3 and 4-5 hold the two modes,
// each masked to 0..3 so an oversized mode cannot spill into its neighbours. The factory defaults
// give 2 + (2 << 4) + 0x40 = 0x62.
uint8_t ZoltConfig::flagsByte() const {
    return static_cast<uint8_t>((statusLedOn ? 0 : 1) | (volumeBeep ? 2 : 0) | ((powerDownMode & 3) << 2) |
                                ((irLockoutMode & 3) << 4) | (autoLevelControl ? 0x40 : 0));
}

// Exact inverse of flagsByte for bits 0 to 6; bit 7 is dropped.
void ZoltConfig::setFlagsByte(uint8_t flags) {
    statusLedOn = !(flags & 1);
    volumeBeep = flags & 2;
    powerDownMode = (flags >> 2) & 3;
    irLockoutMode = (flags >> 4) & 3;
    autoLevelControl = flags & 0x40;
}

// ---------------------------------------------------------------------------
// Configuration-file settings run

namespace {

constexpr Version BrightnessInFile{3, 0x20};
constexpr Version MappingInFile{3, 0x30};

// Restores the sign of a level that low() stored as a plain byte: -5 is written as 251 and read
// back as -5.
int signedByte(uint8_t b) {
    return static_cast<int8_t>(b);
}
uint8_t low(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

int ZoltConfig::SettingsRecordLength(Version v) {
    // The base of 29 is three leading bytes, 24 bytes of six-byte motor groups and two startup
    // bytes.
    int length = 29;
    if (v >= BrightnessInFile) length += LightChannels;
    // One byte for the notch count, the speed boundaries, then five single bytes from irSensorMode
    // to blePowerAdvertising.
    if (v >= MappingInFile) length += 1 + SpeedBoundaryCount + 5;
    return length;
}

// Takes no version and writes the complete layout, so its output matches SettingsRecordLength only
// for versions from MappingInFile on. A new field must be added here, in the reader and in the
// length together.
void ZoltConfig::WriteSettingsRecord(ByteWriter& writer) const {
    writer.writeByte(low(bassLevel));
    writer.writeByte(low(trebleLevel));
    writer.writeByte(flagsByte());
    for (const MotorConfig& m : motors) {
        uint8_t group[6];
        m.encode(group);
        writer.writeBytes(group, sizeof group);
    }
    writer.writeByte(low(startupVolume));
    writer.writeByte(low(startupBrightnessAll));
    for (int b : startupBrightness) writer.writeByte(low(b));
    writer.writeByte(low(notchCount));
    for (int s : speedBoundaries) writer.writeByte(low(s));
    writer.writeByte(low(irSensorMode));
    writer.writeByte(low(bleRadioMode));
    writer.writeByte(bleStopMotorsOnDisconnect ? 1 : 0);
    writer.writeByte(low(blePowerConnected));
    writer.writeByte(low(blePowerAdvertising));
}

// Fields that version v does not contain are neither read nor reset; they keep the values they had
// before the call. A caller that wants defaults for them must set those first.
void ZoltConfig::ReadSettingsRecord(ByteReader& reader, Version v) {
    bassLevel = signedByte(reader.readByte());
    trebleLevel = signedByte(reader.readByte());
    setFlagsByte(reader.readByte());
    for (MotorConfig& m : motors) {
        uint8_t group[6] = {};
        reader.readBytes(group, sizeof group);
        m.decode(group);
    }
    startupVolume = reader.readByte();
    startupBrightnessAll = reader.readByte();
    if (v >= BrightnessInFile)
        for (int& b : startupBrightness) b = reader.readByte();
    if (v >= MappingInFile) {
        notchCount = reader.readByte();
        for (int& s : speedBoundaries) s = reader.readByte();
        irSensorMode = reader.readByte();
        bleRadioMode = reader.readByte();
        bleStopMotorsOnDisconnect = reader.readByte() != 0;
        blePowerConnected = reader.readByte();
        blePowerAdvertising = reader.readByte();
    }
}

// ---------------------------------------------------------------------------
// File records

FileRecord* ZoltConfig::findRecord(int id) {
    for (FileRecord& r : files)
        if (r.id == id) return &r;
    return nullptr;
}

const FileRecord* ZoltConfig::findRecord(int id) const {
    for (const FileRecord& r : files)
        if (r.id == id) return &r;
    return nullptr;
}

// Needs both an unused id and an empty slot, and returns EmptyFileId if either is lacking. The
// lowest free id is taken: with 0, 1 and 3 in use the new file gets 2, whichever slot it lands in.
int ZoltConfig::AddFile(const FileRecord& source) {
    int id = 0;
    while (id < MaxFiles && findRecord(id)) ++id;
    FileRecord* record = findRecord(EmptyFileId);
    if (id >= MaxFiles || !record) return EmptyFileId;
    record->reset();
    record->id = id;
    record->name = source.name;
    if (source.data) record->data = source.data;
    record->size = source.size;
    record->attributes = source.attributes;
    record->sampleRate = source.sampleRate;
    record->bits = source.bits;
    record->notAudio = source.notAudio;
    // The new contents exist only in this configuration so far.
    record->onDevice = false;
    return id;
}

// Keeps the slot and the id, so actions that refer to the file now refer to its replacement. An
// unknown id or EmptyFileId changes nothing.
void ZoltConfig::ReplaceFile(int id, const FileRecord& source) {
    FileRecord* record = findRecord(id);
    if (!record || id == EmptyFileId) return;
    record->name = source.name;
    record->data = source.data;
    record->size = source.size;
    record->sampleRate = source.sampleRate;
    record->bits = source.bits;
    record->onDevice = false;
}

void ZoltConfig::RemoveFile(int id) {
    FileRecord* record = findRecord(id);
    if (!record || id == EmptyFileId) return;
    // AddFile hands out freed ids again, so a reference left behind would silently point to the
    // next file given this id.
    actions.clearFileReferences(id);
    record->reset();
}

void ZoltConfig::RemoveAllFiles() {
    for (FileRecord& r : files) {
        // Must come before reset, while the record still holds the id to look for.
        if (r.id != EmptyFileId) actions.clearFileReferences(r.id);
        r.reset();
    }
}

// Compares bytes exactly, so case matters, and returns the first matching record's id, or -1 for
// no match, an empty name or one longer than the field.
int ZoltConfig::FindFileByName(const std::wstring& text) const {
    std::string wanted = ToNarrow(text);
    if (wanted.empty() || wanted.size() > FileNameLength) return -1;
    for (const FileRecord& r : files) {
        if (r.id == EmptyFileId) continue;
        if (std::memcmp(r.name.data(), wanted.data(), wanted.size()) != 0) continue;
        // The bytes so far only prove a common prefix. The stored name must also end here, by
        // filling the field or by a zero, so "horn" does not match "horn2".
        if (wanted.size() == FileNameLength || r.name[wanted.size()] == 0) return r.id;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Copies and comparison

void ZoltConfig::copySettingsFrom(const ZoltConfig& s) {
    name = s.name;
    fileCapacity = s.fileCapacity;
    bassLevel = s.bassLevel;
    trebleLevel = s.trebleLevel;
    statusLedOn = s.statusLedOn;
    volumeBeep = s.volumeBeep;
    autoLevelControl = s.autoLevelControl;
    powerDownMode = s.powerDownMode;
    irLockoutMode = s.irLockoutMode;
    startupVolume = s.startupVolume;
    startupBrightnessAll = s.startupBrightnessAll;
    startupBrightness = s.startupBrightness;
    notchCount = s.notchCount;
    speedBoundaries = s.speedBoundaries;
    irSensorMode = s.irSensorMode;
    bleRadioMode = s.bleRadioMode;
    bleStopMotorsOnDisconnect = s.bleStopMotorsOnDisconnect;
    blePowerConnected = s.blePowerConnected;
    blePowerAdvertising = s.blePowerAdvertising;
}

// Compares neither the motors, which equals checks itself, nor fileCapacity, although that is
// copied with the settings.
bool ZoltConfig::settingsEqual(const ZoltConfig& o) const {
    return name == o.name && bassLevel == o.bassLevel && trebleLevel == o.trebleLevel &&
           statusLedOn == o.statusLedOn && volumeBeep == o.volumeBeep &&
           autoLevelControl == o.autoLevelControl && powerDownMode == o.powerDownMode &&
           irLockoutMode == o.irLockoutMode && startupVolume == o.startupVolume &&
           startupBrightnessAll == o.startupBrightnessAll && startupBrightness == o.startupBrightness &&
           notchCount == o.notchCount && speedBoundaries == o.speedBoundaries &&
           irSensorMode == o.irSensorMode && bleRadioMode == o.bleRadioMode &&
           bleStopMotorsOnDisconnect == o.bleStopMotorsOnDisconnect &&
           blePowerConnected == o.blePowerConnected && blePowerAdvertising == o.blePowerAdvertising;
}

namespace {

bool recordsEqual(const FileRecord& a, const FileRecord& b) {
    if (a.id != b.id) return false;
    // Whatever an empty record still holds in its other fields does not count as a difference.
    if (a.id == EmptyFileId) return true;
    return a.size == b.size && a.sampleRate == b.sampleRate && a.bits == b.bits && a.notAudio == b.notAudio &&
           a.attributes == b.attributes && a.name == b.name && a.onDevice == b.onDevice;
}

}  // namespace

// Records are compared slot by slot, so the same files in a different slot order make two
// configurations unequal. File contents are not compared, only their details.
bool ZoltConfig::equals(const ZoltConfig& other) const {
    if (!settingsEqual(other) || motors != other.motors) return false;
    for (int i = 0; i < MaxFiles; ++i)
        if (!recordsEqual(files[i], other.files[i])) return false;
    return actions.equals(other.actions);
}

// The destination ends up with no file data: its own is released and the source's is not copied.
void CopyConfig(ZoltConfig& destination, const ZoltConfig& source) {
    // Copying onto itself gives the same outcome, so here the source loses its file data as well.
    if (&destination == &source) {
        for (FileRecord& r : destination.files) r.releaseData();
        return;
    }
    destination.copySettingsFrom(source);
    destination.actions = source.actions;
    destination.motors = source.motors;
    for (int i = 0; i < MaxFiles; ++i) {
        FileRecord& d = destination.files[i];
        const FileRecord& s = source.files[i];
        d.releaseData();
        d.id = s.id;
        d.extra = s.extra;
        d.size = s.size;
        d.sampleRate = s.sampleRate;
        d.bits = s.bits;
        d.notAudio = s.notAudio;
        d.attributes = s.attributes;
        d.name = s.name;
        d.onDevice = s.onDevice;
        d.uploadIncomplete = s.uploadIncomplete;
    }
}

// Resets the sound, flag, startup, speed mapping, infrared and Bluetooth settings only; name,
// fileCapacity, motors, files and actions stay as they are.
void ApplyFactoryDefaults(ZoltConfig& c) {
    c.bassLevel = 0;
    c.trebleLevel = 0;
    c.statusLedOn = true;
    c.volumeBeep = true;
    c.autoLevelControl = true;
    c.powerDownMode = 0;
    c.irLockoutMode = 2;
    c.startupVolume = 160;
    c.startupBrightnessAll = 192;
    c.startupBrightness.fill(192);
    c.notchCount = 8;
    c.speedBoundaries = {0, 32, 64, 96, 128, 160, 192};
    c.irSensorMode = 0;
    c.bleRadioMode = 0;
    c.bleStopMotorsOnDisconnect = false;
    c.blePowerConnected = 0;
    c.blePowerAdvertising = 0;
}
