// The in-memory record of one file of a Zolt's configuration, with the limits
// of a Zolt's file memory, the file attributes, types, roles and kinds, and
// the record's form in configuration files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ByteReader;
class ByteWriter;

constexpr int MaxFiles = 60;
constexpr int FileNameLength = 32;
constexpr int EmptyFileId = 255;
constexpr uint32_t FlashBlockSize = 4096;
// No Zolt holds a file larger than its largest file memory (16 MiB less 4 KiB).
constexpr uint32_t MaxFileSize = 16773120;

// File attribute bits.
namespace FileAttr {
constexpr uint16_t Rate11025 = 1 << 0;  // clear: 22050 Hz
constexpr uint16_t Bits8 = 1 << 1;      // clear: 16 bits
constexpr uint16_t RoleMask = 0x1F << 2;
constexpr uint16_t Script = 1 << 7;
constexpr uint16_t TypeMask = 0xFF00;
inline uint8_t Type(uint16_t attributes) {
    return static_cast<uint8_t>(attributes >> 8);
}
inline uint16_t WithType(uint16_t attributes, uint8_t type) {
    return static_cast<uint16_t>((attributes & 0x00FF) | (type << 8));
}
}  // namespace FileAttr

namespace FileType {
constexpr uint8_t Wav = 0x00;
constexpr uint8_t Mp3 = 0x02;
constexpr uint8_t Ogg = 0x03;
constexpr uint8_t Au = 0x04;
constexpr uint8_t Gsm = 0x05;
constexpr uint8_t TextScript = 0x10;
constexpr uint8_t Hex = 0x11;
constexpr uint8_t Zip = 0x20;
constexpr uint8_t Gz = 0x21;
constexpr uint8_t FirmwareImage = 0x50;
constexpr uint8_t Other = 0xFF;
}  // namespace FileType

// The type byte of a file stored as it is, from its name's extension
// ("wav", "txt", ...; compared without regard to case, with or without the dot).
uint8_t FileTypeFromExtension(const std::string& extension);

// Roles: number 0 (none) to 28, stored in attribute bits 2-6.
constexpr int RoleCount = 29;
int RoleFromAttributes(uint16_t attributes);
// Writes the role into bits 2-6 and keeps every other bit; a number outside
// 1..28 clears the role bits.
uint16_t AttributesWithRole(uint16_t attributes, int role);
// " ", "Startup", ..., "Gated 4 Loop"; "Unknown" outside 0..28.
std::wstring RoleName(int role);

// What the Test button and the file list make of a file.
// Its values are those of the file kinds the add-file dialog takes.
enum class FileKind { Audio = 0, Script = 1, Other = 2 };

// A file's content. Contents are immutable once made, so records, snapshots
// and undo steps share one copy instead of duplicating the bytes.
using FileContent = std::shared_ptr<const std::vector<uint8_t>>;

// One file of a configuration. Copying a record shares its content.
class FileRecord {
  public:
    int id = EmptyFileId;
    int extra = 0;
    uint32_t size = 0;
    int sampleRate = 0;
    int bits = 0;
    bool notAudio = false;
    uint16_t attributes = 0;
    std::array<uint8_t, FileNameLength> name{};
    bool onDevice = false;
    // The file content when the application holds it; null: not in memory.
    FileContent data;
    // An upload of this record broke off, so the device may hold a partly
    // written file under its id; the next upload replaces it.
    bool uploadIncomplete = false;

    bool empty() const { return id == EmptyFileId; }
    bool hasData() const { return data != nullptr; }
    FileKind kind() const;
    int role() const { return RoleFromAttributes(attributes); }
    void setRole(int role) { attributes = AttributesWithRole(attributes, role); }
    // The name up to its first zero byte, and as the user sees it.
    std::string nameText() const;
    std::wstring displayName() const;
    void setName(const std::string& text);

    // Empty record: id 255, all numbers 0, no name, not on the device, no data.
    void reset();
    void releaseData() { data.reset(); }
    // Replaces the content by a copy of the bytes; the size follows.
    void SetFileData(const uint8_t* bytes, size_t length);
    // Takes the bytes as the content without copying them; the size follows.
    void setContent(std::vector<uint8_t>&& bytes);

    // Configuration-file form. formatNumber is the number in the file's magic;
    // attributes are present from format 2 on. The reader never allocates more
    // than maxSize bytes: a larger stored size fails (false) and leaves the
    // record empty; `storedSize`, when given, receives the size field read.
    void WriteFileRecord(ByteWriter& writer) const;
    // The entry up to its content; the content's bytes (at most the size)
    // are returned, not written. Zeros for what the record does not hold
    // follow the content.
    std::span<const uint8_t> WriteFileRecordFields(ByteWriter& writer) const;
    bool ReadFileRecord(ByteReader& reader, int formatNumber, uint32_t maxSize = MaxFileSize,
                        uint32_t* storedSize = nullptr);
};

// True when both are absent or hold the same bytes.
inline bool SameContent(const FileContent& a, const FileContent& b) {
    if (a == b) return true;
    return a && b && *a == *b;
}

// Memory use of records: each non-empty record's size rounded up to 4096.
uint64_t MemoryUsed(const FileRecord* records, size_t count);
inline uint32_t RoundToBlocks(uint32_t size) {
    return static_cast<uint32_t>((static_cast<uint64_t>(size) + FlashBlockSize - 1) / FlashBlockSize *
                                 FlashBlockSize);
}
