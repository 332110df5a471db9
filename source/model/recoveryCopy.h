// Recovery copies: the unsaved working configuration of one Zolt, kept on
// disk so that a crash, a killed process or a window closed while the Zolt was
// away loses nothing. Encoded into and decoded from byte buffers here; the
// device link keeps them on disk (device/recoveryStore.h).
//
// Layout, numbers big-endian: the magic "QELKEPT", the format version
// (2 bytes), the Zolt's serial number (4), the time of the copy in seconds
// since 1970 (8), the product code (2) and file capacity (4) of the Zolt the
// copy was made for, the fingerprint of the configuration the edits started
// from (4, ConfigurationFingerprint), the Zolt's name (24), the pending-erase
// mark (1), one mark
// byte per file record (60: bit 0 on the device, bit 1 upload broke off,
// bit 2 content held), the length of the configuration (4), the configuration
// in the configuration-file format, and a CRC-32 of everything before it (4).
// Copies of format 1, written by earlier versions, are the same without the
// product code, capacity and fingerprint: they are read too, and cannot tell
// which model or which configuration of the Zolt they were made from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/zoltConfig.h"

constexpr uint16_t RecoveryFormatVersion = 2;
constexpr uint16_t FirstRecoveryFormat = 1;

struct RecoveryCopy {
    int32_t serial = 0;
    int64_t savedAt = 0;  // seconds since 1970
    ZoltConfig config;
    bool filesChanged = false;
    int productCode = 0;        // the model the copy was made for
    uint32_t fileCapacity = 0;  // and its file memory
    uint32_t baseFingerprint = 0;  // of what the Zolt held when the edits began
    uint16_t formatVersion = RecoveryFormatVersion;
    // A copy of format 1 does not say what the Zolt held when the edits
    // began, nor which model it was made for.
    bool KnowsItsStart() const { return formatVersion >= 2; }
};

// Why a copy cannot be used.
enum class RecoveryProblem {
    None,
    NotACopy,       // no magic, or too short to hold a header
    UnknownFormat,  // a format version this program does not read
    Truncated,      // shorter than its lengths say
    Damaged,        // checksum or configuration do not hold up
    Oversized,      // larger than the Zolt's capacity allows
    WrongSerial,    // the copy of another Zolt
    OtherModel,     // made for another model with the same serial number
    OtherCapacity,  // made for the same model with another memory size and the same serial number
    Unreadable,     // the system would not let it be read (its reason goes beside)
};
// A short text for the user: "it is damaged", "it belongs to another Zolt", ...
std::wstring RecoveryProblemText(RecoveryProblem problem);

// The largest copy a Zolt of this file capacity has: its files' memory and
// what the records, settings and actions take.
uint64_t LargestRecoveryCopy(uint32_t fileCapacity);

// A fingerprint of what the Zolt holds: name, settings, motors, the action
// table and the file records (not their contents, which a loaded
// configuration does not hold). Two loads of an unchanged Zolt give the same.
uint32_t ConfigurationFingerprint(const ZoltConfig& config);

// `base` is the configuration the edits started from (the Zolt's own, as last
// loaded or saved); the copy keeps its fingerprint.
std::vector<uint8_t> EncodeRecoveryCopy(const ZoltConfig& config, bool filesChanged, int32_t serial,
                                        int64_t savedAt, int productCode, uint32_t baseFingerprint = 0);
// Decodes a copy for the Zolt with this serial number, product code and
// capacity. Nothing of a copy with a problem reaches `copy`'s configuration.
RecoveryProblem DecodeRecoveryCopy(std::span<const uint8_t> bytes, int32_t serial, int productCode,
                                   uint32_t fileCapacity, RecoveryCopy& copy);
