/*
 * Implements the file record: its attribute bits, its shared content, and its form in a
 * configuration file. Writing emits the fields and then the content, padded to the declared size;
 * reading takes the same order and refuses a size above the caller's limit before touching the
 * content. Setting content replaces the shared pointer rather than changing the bytes, so copies
 * of a record keep what they had.
 */
#include "model/fileRecord.h"

#include <algorithm>
#include <cctype>

#include "base/bigEndian.h"
#include "base/text.h"

// ---------------------------------------------------------------------------
// Attributes, roles and kinds

uint8_t FileTypeFromExtension(const std::string& extension) {
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* ext;
        uint8_t type;
    } types[] = {{"wav", FileType::Wav},          {"txt", FileType::TextScript}, {"mp3", FileType::Mp3},
                 {"ogg", FileType::Ogg},          {"au", FileType::Au},          {"gsm", FileType::Gsm},
                 {"hex", FileType::Hex},          {"zip", FileType::Zip},        {"gz", FileType::Gz},
                 {"img", FileType::FirmwareImage}};
    for (const auto& t : types)
        if (ext == t.ext) return t.type;
    return FileType::Other;
}

// Maps the 5-bit code to a role number: attributes 0x005C hold code 23, which is role 1.
// AttributesWithRole is the inverse, so the ranges of both must change together.
int RoleFromAttributes(uint16_t attributes) {
    int code = (attributes >> 2) & 0x1F;
    if (code <= 3) return 0;
    if (code <= 7) return code + 21;  // 4..7: Gated 1..4 Loop
    if (code <= 22) return code - 5;  // 8..15 Notch loops, 16..22 accelerations
    if (code == 23) return 1;         // Startup
    if (code <= 30) return code - 6;  // 24..30 decelerations
    return 2;                         // 31: Shutdown
}

// Role 3 becomes code 8 and role 25 code 4; RoleFromAttributes turns them back into 3 and 25.
uint16_t AttributesWithRole(uint16_t attributes, int role) {
    int code = 0;
    if (role == 1)
        code = 23;
    else if (role == 2)
        code = 31;
    else if (role >= 3 && role <= 17)
        code = role + 5;
    else if (role >= 18 && role <= 24)
        code = role + 6;
    else if (role >= 25 && role <= 28)
        code = role - 21;
    return static_cast<uint16_t>((attributes & ~FileAttr::RoleMask) | (code << 2));
}

std::wstring RoleName(int role) {
    if (role == 0) return L" ";
    if (role == 1) return L"Startup";
    if (role == 2) return L"Shutdown";
    if (role >= 3 && role <= 10) return L"Notch " + std::to_wstring(role - 2) + L" Loop";
    if (role >= 11 && role <= 17)
        return L"Accel " + std::to_wstring(role - 10) + L"-" + std::to_wstring(role - 9);
    // Counts downwards: role 18 is "Decel 2-1", role 24 is "Decel 8-7".
    if (role >= 18 && role <= 24)
        return L"Decel " + std::to_wstring(role - 16) + L"-" + std::to_wstring(role - 17);
    if (role >= 25 && role <= 28) return L"Gated " + std::to_wstring(role - 24) + L" Loop";
    return L"Unknown";
}

// ---------------------------------------------------------------------------
// FileRecord

FileKind FileRecord::kind() const {
    uint8_t type = FileAttr::Type(attributes);
    // Tested first, so a script stays a script even when notAudio is set.
    if ((attributes & FileAttr::Script) || type == FileType::TextScript) return FileKind::Script;
    // Type 0 is WAV. Records read from format 1 have attributes 0, so for them notAudio alone
    // decides.
    if (type != 0 || notAudio) return FileKind::Other;
    return FileKind::Audio;
}

std::string FileRecord::nameText() const {
    return FieldText(name.data(), name.size());
}

std::wstring FileRecord::displayName() const {
    return ToWide(nameText());
}

void FileRecord::setName(const std::string& text) {
    SetField(name.data(), name.size(), text);
}

void FileRecord::reset() {
    *this = FileRecord{};
}

void FileRecord::SetFileData(const uint8_t* bytes, size_t length) {
    data = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
    size = static_cast<uint32_t>(length);
}

void FileRecord::setContent(std::vector<uint8_t>&& bytes) {
    // The size is taken before the move, which leaves the source vector without its bytes.
    size = static_cast<uint32_t>(bytes.size());
    data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

void FileRecord::WriteFileRecord(ByteWriter& writer) const {
    const std::span<const uint8_t> content = WriteFileRecordFields(writer);
    if (id == EmptyFileId) return;
    writer.writeBytes(content.data(), content.size());
    // A size of 100 with 60 bytes held adds 40 zeros. The content is cut to the size beforehand,
    // so the difference cannot go below zero.
    writer.writeZeros(size - content.size());
}

std::span<const uint8_t> FileRecord::WriteFileRecordFields(ByteWriter& writer) const {
    writer.writeByte(static_cast<uint8_t>(id));
    // An empty record is this single byte, and the reader stops after it too.
    if (id == EmptyFileId) return {};
    writer.writeNumber(size, 4);
    writer.writeNumber(static_cast<uint32_t>(sampleRate), 2);
    writer.writeByte(static_cast<uint8_t>(bits));
    writer.writeByte(notAudio ? 1 : 0);
    writer.writeNumber(attributes, 2);
    writer.writeBytes(name.data(), name.size());
    // A record without its content still takes its declared size, so the file
    // stays readable; the content is then zero.
    const size_t have = data ? std::min<size_t>(data->size(), size) : 0;
    // The span points into the shared content, so it is valid only while some record or pointer
    // still holds that content.
    return {data ? data->data() : nullptr, have};
}

bool FileRecord::ReadFileRecord(ByteReader& reader, int formatNumber, uint32_t maxSize,
                                uint32_t* storedSize) {
    // Clears what a reused record held, including fields the file does not store, such as
    // onDevice.
    reset();
    id = reader.readByte();
    if (id == EmptyFileId) return true;
    size = reader.readNumber(4);
    // Handed out before the limit is checked, so the caller can report the size of a refused file.
    if (storedSize) *storedSize = size;
    sampleRate = static_cast<int>(reader.readNumber(2));
    bits = reader.readByte();
    notAudio = reader.readByte() != 0;
    // Format 1 lacks these two bytes; reading them anyway would shift the name and everything
    // after it.
    attributes = formatNumber >= 2 ? static_cast<uint16_t>(reader.readNumber(2)) : 0;
    reader.readBytes(name.data(), name.size());
    // On refusal the content has not been taken, so the reader still stands in front of it.
    if (size > maxSize) {
        reset();
        return false;
    }
    // The content is copied once, straight from the file's bytes.
    const std::span<const uint8_t> content = reader.take(size);
    data = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
    return true;
}

// Each file takes whole blocks: sizes 1 and 4097 use 4096 + 8192 = 12288 bytes. The 64-bit sum has
// room for many large records.
uint64_t MemoryUsed(const FileRecord* records, size_t count) {
    uint64_t used = 0;
    for (size_t i = 0; i < count; ++i)
        if (records[i].id != EmptyFileId) used += RoundToBlocks(records[i].size);
    return used;
}
