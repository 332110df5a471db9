// Simulated Zolt: the file system in flash. Up to 60 files, allocated in
// 4096-byte blocks out of the device's file capacity, each reachable from any
// of the device's data interfaces; every interface has its own open file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Status bytes of the simulated file commands.
namespace FlashStatus {
constexpr uint8_t Ok = 0;
constexpr uint8_t NotFound = 1;
constexpr uint8_t NotOpen = 2;
constexpr uint8_t StorageFull = 3;
constexpr uint8_t BadRequest = 4;
constexpr uint8_t PastEnd = 5;
}  // namespace FlashStatus

struct SimFile {
    uint8_t id = 0;
    std::array<uint8_t, 32> name{};
    uint16_t attributes = 0;     // as set by the application (bits 0-1 follow the data)
    std::vector<uint8_t> bytes;  // the whole file; its length is the file size

    std::string nameText() const;
};

// What the device reports about a file beside its size and attributes.
struct SimFileInfo {
    bool audio = false;  // a PCM WAV file the device can play
    int sampleRate = 0;
    int bitsPerSample = 0;
    uint16_t extra = 0;  // blocks the file occupies
    uint32_t infoA = 0;  // sample rate (audio only)
    uint32_t infoB = 0;  // sample frames (audio only)
    uint32_t infoC = 0;  // offset of the sample data (audio only)
};
SimFileInfo DescribeFile(const SimFile& file);
// Attributes as the device reports them: bits 0-1 follow a WAV file's format.
uint16_t ReportedAttributes(const SimFile& file);

// The file open on one interface.
struct SimOpenFile {
    int id = -1;   // -1: nothing open
    int mode = 0;  // 1 read, 2 write, 6 created
    uint32_t position = 0;
};

struct SimFlash {
    static constexpr int MaxFiles = 60;
    static constexpr uint32_t BlockSize = 4096;

    std::vector<SimFile> files;  // directory order (order of creation)
    std::array<SimOpenFile, 5> open{};
    int postWriteNotices = 0;

    // Faults.
    bool storageFull = false;   // every create is refused with StorageFull
    int vanishOnOpen = -1;      // this file id disappears when it is next opened
    int bogusCountAnswers = 0;  // this many file-count answers report bogusCount
    uint16_t bogusCount = 61;
    int readCountOverride = -1;  // 0..255: read answers claim this many bytes
    int oversizeId = -1;         // directory entries of this file id claim oversize bytes
    uint32_t oversize = 0;
    bool refuseDelete = false;   // deletes answer BadRequest and keep the file
    int chunkWritesLeft = -1;    // 0 or more: chunk writes accepted before they are refused
    int chunkReadsRefused = 0;   // this many chunk reads answer an error instead of data

    SimFile* find(int id);
    const SimFile* find(int id) const;
    // Bytes the files occupy, in whole blocks.
    uint32_t usedBytes() const;
    // Stores a complete file (preloads, tests); replaces one with the same id.
    SimFile& store(int id, const std::string& name, std::vector<uint8_t> bytes, uint16_t attributes = 0);
    bool remove(int id);
    void eraseAll();

    // A factory reset keeps the files; only the settings and actions go back.
    void restoreDefaults() { open = {}; }
};

}  // namespace sim
