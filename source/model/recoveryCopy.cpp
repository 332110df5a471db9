/*
 * Packs a working configuration and its context into one checksummed byte buffer and unpacks it
 * again for a given device. Encoding writes a fixed header, then the configuration through the
 * configuration-file encoder, then patches the length and appends the checksum. Decoding goes the
 * same way but checks in stages: identity and format, sizes, checksum, owner, and at last the
 * configuration itself. The caller's copy is filled in after the last check has passed. A change
 * to the field order has to be made in the encoder, the decoder and the header lengths together.
 */
#include "model/recoveryCopy.h"

#include <array>
#include <cstring>

#include "base/bigEndian.h"
#include "base/crc32.h"
#include "model/configFile.h"

namespace {

constexpr char Magic[] = "QELKEPT";
constexpr size_t MagicLength = 7;
// With a 24 byte name and 60 mark bytes this is 7+2+4+8+2+4+4+24+1+60+4 = 120 bytes, the last 4
// being the configuration's length. Format 1 comes to 110.
constexpr size_t HeaderLength = MagicLength + 2 + 4 + 8 + 2 + 4 + 4 + ZoltNameLength + 1 + MaxFiles + 4;
// Format 1 has no product code, capacity or fingerprint.
constexpr size_t FirstFormatHeaderLength = HeaderLength - 2 - 4 - 4;
constexpr size_t ChecksumLength = 4;
// Everything but the files' contents: header, settings, entries, actions.
constexpr uint64_t FixedPart = 64 * 1024;

// The bits combine: 5 is a file on the device whose content is also held here, 4 a file not yet on
// the device, 1 a file whose content only the device has.
enum MarkBits : uint8_t { OnDevice = 1, UploadBroke = 2, ContentHeld = 4 };

}  // namespace

std::wstring RecoveryProblemText(RecoveryProblem problem) {
    switch (problem) {
        case RecoveryProblem::None:
            return L"";
        case RecoveryProblem::NotACopy:
            return L"it is not a copy of unsaved changes";
        case RecoveryProblem::UnknownFormat:
            return L"it was written in a format this version of Qel cannot read";
        case RecoveryProblem::Truncated:
            return L"it is incomplete";
        case RecoveryProblem::Damaged:
            return L"it is damaged";
        case RecoveryProblem::Oversized:
            return L"it is larger than the Qel Zolt's memory";
        case RecoveryProblem::WrongSerial:
            return L"it belongs to another Qel Zolt";
        case RecoveryProblem::OtherModel:
            return L"it was made for another model of Qel Zolt with the same serial number";
        case RecoveryProblem::OtherCapacity:
            return L"it was made for a Qel Zolt with another memory size and the same serial number";
        case RecoveryProblem::Unreadable:
            return L"it cannot be read";
    }
    return L"";
}

// The sum is taken in 64 bits, so no capacity can wrap it. A capacity of 16773120 gives 16838656.
uint64_t LargestRecoveryCopy(uint32_t fileCapacity) {
    return FixedPart + fileCapacity;
}

// Serialises the chosen fields in a fixed order and takes the CRC-32 of the bytes. Copies on disk
// carry such values, so a change to the order or the widths makes old fingerprints differ from new
// ones of the same configuration. Upload and device marks stay out.
uint32_t ConfigurationFingerprint(const ZoltConfig& config) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    w.writeBytes(config.name.data(), config.name.size());
    w.writeNumber(config.fileCapacity, 4);
    config.WriteSettingsRecord(w);
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot) {
            const ActionRecord record = config.actions.at(row, slot).encode();
            w.writeBytes(record.data(), record.size());
        }
    for (const FileRecord& r : config.files) {
        w.writeNumber(static_cast<uint32_t>(r.id), 4);
        // The id has already gone in, so an emptied slot still changes the fingerprint; leftover
        // values in its other fields do not.
        if (r.empty()) continue;
        w.writeNumber(r.size, 4);
        w.writeNumber(static_cast<uint32_t>(r.sampleRate), 4);
        w.writeNumber(static_cast<uint32_t>(r.bits), 4);
        w.writeNumber(r.attributes, 2);
        w.writeBytes(r.name.data(), r.name.size());
    }
    return Crc32(bytes);
}

std::vector<uint8_t> EncodeRecoveryCopy(const ZoltConfig& config, bool filesChanged, int32_t serial,
                                        int64_t savedAt, int productCode, uint32_t baseFingerprint) {
    std::vector<uint8_t> out;
    out.reserve(HeaderLength + EncodedConfigurationSize(config) + ChecksumLength);
    ByteWriter w(out);
    w.writeBytes(Magic, MagicLength);
    w.writeNumber(RecoveryFormatVersion, 2);
    w.writeNumber(static_cast<uint32_t>(serial), 4);
    // The time goes out as two 4 byte halves, high half first, which reads back as one 8 byte
    // big-endian number.
    w.writeNumber(static_cast<uint32_t>(static_cast<uint64_t>(savedAt) >> 32), 4);
    w.writeNumber(static_cast<uint32_t>(savedAt), 4);
    w.writeNumber(static_cast<uint16_t>(productCode), 2);
    w.writeNumber(config.fileCapacity, 4);
    w.writeNumber(baseFingerprint, 4);
    w.writeBytes(config.name.data(), config.name.size());
    w.writeByte(filesChanged ? 1 : 0);
    for (const FileRecord& r : config.files)
        w.writeByte(static_cast<uint8_t>((r.onDevice ? OnDevice : 0) |
                                         (r.uploadIncomplete ? UploadBroke : 0) |
                                         (r.hasData() ? ContentHeld : 0)));
    // The configuration goes in straight (its contents are not copied twice);
    // its length, in front of it, is filled in once it is written.
    const size_t lengthAt = out.size();
    w.writeNumber(0, 4);
    EncodeConfigurationPieces(config, productCode, [&](std::span<const uint8_t> piece) {
        w.writeBytes(piece.data(), piece.size());
    });
    // The place is kept as an index because the vector may have moved while it grew. With the
    // length field at 116 and 1000 bytes of configuration, the buffer holds 1120 bytes and 1120 -
    // 116 - 4 = 1000 is stored.
    BigEndian::Write32(out.data() + lengthAt, static_cast<uint32_t>(out.size() - lengthAt - 4));
    // This has to follow the patched length, since the checksum covers that field too.
    w.writeNumber(Crc32(out), 4);
    return out;
}

RecoveryProblem DecodeRecoveryCopy(std::span<const uint8_t> bytes, int32_t serial, int productCode,
                                   uint32_t fileCapacity, RecoveryCopy& copy) {
    if (bytes.size() < MagicLength + 2 || std::memcmp(bytes.data(), Magic, MagicLength) != 0)
        return RecoveryProblem::NotACopy;
    ByteReader r(bytes);
    r.take(MagicLength);
    const uint16_t version = static_cast<uint16_t>(r.readNumber(2));
    // The version is settled before any size check, because the least size depends on the format.
    if (version != RecoveryFormatVersion && version != FirstRecoveryFormat) return RecoveryProblem::UnknownFormat;
    const bool first = version == FirstRecoveryFormat;
    if (bytes.size() > LargestRecoveryCopy(fileCapacity)) return RecoveryProblem::Oversized;
    // From here the buffer surely holds the whole header and a checksum, so the fixed reads below
    // cannot run out.
    if (bytes.size() < (first ? FirstFormatHeaderLength : HeaderLength) + ChecksumLength)
        return RecoveryProblem::Truncated;
    const int32_t copySerial = static_cast<int32_t>(r.readNumber(4));
    uint64_t time = static_cast<uint64_t>(r.readNumber(4)) << 32;
    time |= r.readNumber(4);
    const int copyProduct = first ? 0 : static_cast<int>(r.readNumber(2));
    const uint32_t copyCapacity = first ? 0 : r.readNumber(4);
    const uint32_t baseFingerprint = first ? 0 : r.readNumber(4);
    std::array<uint8_t, ZoltNameLength> name{};
    r.readBytes(name.data(), name.size());
    const bool filesChanged = r.readByte() != 0;
    std::array<uint8_t, MaxFiles> marks{};
    r.readBytes(marks.data(), marks.size());
    const uint32_t bodyLength = r.readNumber(4);
    // The sum is made in 64 bits so that a damaged length near the 32 bit limit cannot wrap and
    // pass. Too few bytes means a cut-off copy, surplus ones a damaged copy.
    if (r.remaining() < static_cast<uint64_t>(bodyLength) + ChecksumLength) return RecoveryProblem::Truncated;
    if (r.remaining() > static_cast<uint64_t>(bodyLength) + ChecksumLength) return RecoveryProblem::Damaged;
    const size_t checked = bytes.size() - ChecksumLength;
    if (Crc32(bytes.first(checked)) != BigEndian::Read(bytes.data() + checked, 4))
        return RecoveryProblem::Damaged;
    // Owner checks come after the checksum, so a flipped bit in the serial number is reported as
    // damage and not as another device's copy.
    if (copySerial != serial) return RecoveryProblem::WrongSerial;
    // The same serial number on another model, or the same model with other
    // memory: its files and settings are not this Zolt's. A copy of format 1
    // cannot say; the memory it needs is checked below all the same.
    if (!first && copyProduct != (productCode & 0xFFFF)) return RecoveryProblem::OtherModel;
    if (!first && copyCapacity != fileCapacity) return RecoveryProblem::OtherCapacity;

    // Decoding fills a local configuration, so a failure further down leaves the caller's copy as
    // it was.
    ZoltConfig config;
    config.fileCapacity = fileCapacity;
    bool ignored = false;
    const ResultCode decoded = DecodeConfiguration(r.take(bodyLength), config, ignored);
    if (decoded == Result::InsufficientMemory) return RecoveryProblem::Oversized;
    if (decoded != Result::Success) return RecoveryProblem::Damaged;
    if (config.MemoryUsed() > fileCapacity) return RecoveryProblem::Oversized;
    for (int i = 0; i < MaxFiles; ++i) {
        FileRecord& record = config.files[i];
        // The marks of empty records are ignored.
        if (record.empty()) continue;
        record.onDevice = marks[i] & OnDevice;
        record.uploadIncomplete = marks[i] & UploadBroke;
        if (!(marks[i] & ContentHeld)) {
            // Only the device holds this content; a record without it must be there.
            if (!record.onDevice) return RecoveryProblem::Damaged;
            // Whatever the decoder set up as content is dropped here, so that the record again
            // counts as one whose content is only on the device.
            record.releaseData();
        }
    }
    config.name = name;
    copy.serial = copySerial;
    copy.savedAt = static_cast<int64_t>(time);
    copy.filesChanged = filesChanged;
    // For format 1 the product code, capacity and fingerprint are 0 here, which means unknown;
    // formatVersion tells the two cases apart.
    copy.productCode = copyProduct;
    copy.fileCapacity = copyCapacity;
    copy.baseFingerprint = baseFingerprint;
    copy.formatVersion = version;
    copy.config = std::move(config);
    return RecoveryProblem::None;
}
