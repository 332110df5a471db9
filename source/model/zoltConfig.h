// The configuration of one Zolt: its name, settings block, motor outputs,
// action table and file records, with the form the settings take in
// configuration files. device/settingsTransfer.h moves them to and from a Zolt.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/version.h"
#include "model/actionTable.h"
#include "model/fileRecord.h"

class ByteReader;
class ByteWriter;

constexpr int ZoltNameLength = 24;
constexpr int MotorCount = 4;
constexpr int LightChannels = 10;
constexpr int SpeedBoundaryCount = 7;
constexpr uint32_t DefaultFileCapacity = 0x7F000;

struct MotorConfig {
    bool invertDirection = false;
    bool torqueCompensation = false;
    bool powerFunctionsMode = true;
    int minSpeed = 0;
    int midSpeed = 127;
    int maxSpeed = 255;
    int acceleration = 0;
    int deceleration = 0;

    // The 6-byte group of the wire and file forms.
    void encode(uint8_t* group) const;
    void decode(const uint8_t* group);
    friend bool operator==(const MotorConfig&, const MotorConfig&) = default;
};

class ZoltConfig {
  public:
    ZoltConfig();

    std::array<uint8_t, ZoltNameLength> name{};
    uint32_t fileCapacity = DefaultFileCapacity;
    int bassLevel = 0;
    int trebleLevel = 0;
    bool statusLedOn = true;
    bool volumeBeep = false;
    bool autoLevelControl = false;
    int powerDownMode = 0;
    int irLockoutMode = 0;
    int startupVolume = 0;
    int startupBrightnessAll = 0;
    std::array<int, LightChannels> startupBrightness{};
    int notchCount = 0;
    std::array<int, SpeedBoundaryCount> speedBoundaries{};
    int irSensorMode = 0;
    int bleRadioMode = 0;
    bool bleStopMotorsOnDisconnect = false;
    int blePowerConnected = 0;
    int blePowerAdvertising = 0;
    ActionTable actions;
    std::array<MotorConfig, MotorCount> motors{};
    std::array<FileRecord, MaxFiles> files{};

    std::string nameText() const;
    std::wstring displayName() const;
    void setName(const std::string& text);

    uint8_t flagsByte() const;
    void setFlagsByte(uint8_t flags);

    // Settings run of a configuration file. Reading takes the (major, minor)
    // version the file was written with; fields the version lacks keep their
    // values.
    void WriteSettingsRecord(ByteWriter& writer) const;
    void ReadSettingsRecord(ByteReader& reader, Version formatVersion);
    // Length of the settings run a file of this version holds.
    static int SettingsRecordLength(Version formatVersion);

    // File records.
    int AddFile(const FileRecord& source);  // new id, or 255 when all are taken
    void ReplaceFile(int id, const FileRecord& source);
    void RemoveFile(int id);
    // Empties every record; the owning Zolt also marks its files as changed
    // (see RemoveAllFiles(Zolt&) in device/zolt.h).
    void RemoveAllFiles();
    int FindFileByName(const std::wstring& name) const;  // id or -1
    uint64_t MemoryUsed() const { return ::MemoryUsed(files.data(), files.size()); }
    FileRecord* findRecord(int id);
    const FileRecord* findRecord(int id) const;

    // Settings fields only (everything before the action table, name and
    // capacity included).
    void copySettingsFrom(const ZoltConfig& source);
    bool settingsEqual(const ZoltConfig& other) const;
    // The comparison behind "unsaved changes": name, settings, motors, the file
    // records (not their content) and the action table.
    bool equals(const ZoltConfig& other) const;
};

inline bool ConfigsEqual(const ZoltConfig& a, const ZoltConfig& b) {
    return a.equals(b);
}

// Copies one configuration onto another; the destination's records end up
// without file content.
void CopyConfig(ZoltConfig& destination, const ZoltConfig& source);

// The application's own defaults, used for offline Zolts.
void ApplyFactoryDefaults(ZoltConfig& config);
