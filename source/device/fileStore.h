// The Zolt's file store: the directory of up to 60 files in its flash, and
// the engine that moves a whole file to or from the device over up to four
// data interfaces side by side. The record of a file is model/fileRecord.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/commandChannel.h"
#include "device/hid.h"
#include "device/protocol.h"
#include "model/fileRecord.h"

// File bytes carried by one write report, and the most a read answer carries.
constexpr uint32_t WriteChunkBytes = 61;
constexpr uint32_t ReadChunkBytes = 62;

// The whole content of a local regular file of at most MaxFileSize bytes;
// nothing when the path names anything else (a pipe or device is never read,
// so this cannot block), the file is larger, or it cannot be read completely.
std::optional<std::vector<uint8_t>> ReadLocalFile(const std::string& path);

// Status bytes of the file store besides the device's own.
namespace FileStatus {
constexpr uint8_t Success = 0;
constexpr uint8_t TransferComplete = 9;
constexpr uint8_t OpenFailed = 240;
constexpr uint8_t BadAnswer = 255;
}  // namespace FileStatus

// One directory entry as the device reports it.
struct DirectoryEntry {
    uint32_t id = 0xFFFF;  // 0xFFFF: empty cache place
    uint32_t size = 0;
    uint16_t extra = 0;
    uint16_t attributes = 0;
    uint32_t infoA = 0;
    uint32_t infoB = 0;
    uint32_t infoC = 0;
    std::array<uint8_t, FileNameLength> name{};

    bool empty() const { return id > 255; }
};

struct TransferSlot {
    bool finished = false;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t length = 0;
    uint32_t position = 0;
    uint32_t remaining = 0;
    std::array<uint8_t, 64> packet{};
};

namespace TransferPhase {
constexpr int Idle = 0;
constexpr int Reading = 1;
constexpr int Writing = 2;
}  // namespace TransferPhase

class FileStore {
  public:
    FileStore();
    ~FileStore();  // closes the data interfaces
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::array<DirectoryEntry, MaxFiles> directory{};
    int fileCount = 0;
    bool directoryUnread = false;  // the last refresh failed to read the whole directory
    std::array<uint8_t, 64> commandBuffer{};
    uint8_t status = 0;
    uint32_t capacity = 0;
    int icdMajor = 0;
    int icdMinor = 0;
    int channelCount = 0;
    uint16_t vendorId = usb::VendorId;
    uint16_t productId = usb::ProductId;
    uint16_t usagePage = usb::UsagePage;
    std::array<hid::Device*, MaxDataChannels> handles{};
    int32_t serial = 0;

    int transferPhase = TransferPhase::Idle;
    int transferFileId = EmptyFileId;
    int slotCount = 1;
    // The caller's memory: the source when writing, the destination when
    // reading. A transfer never touches more than bufferLength bytes of it.
    uint8_t* buffer = nullptr;
    size_t bufferLength = 0;
    uint32_t total = 0;
    uint32_t done = 0;
    uint32_t lastPass = 0;
    int percent = 0;
    std::array<TransferSlot, MaxDataChannels> slots{};

    Version icd() const { return {static_cast<uint8_t>(icdMajor), static_cast<uint8_t>(icdMinor)}; }

    // Opens up to four data interfaces of the device with this store's serial;
    // status 240 when one of them could not be opened.
    void OpenDataChannels();
    void CloseDataChannels();

    // Directory queries.
    int ReadFileCount();
    // False when the file count could not be read; the cache then keeps what
    // it held.
    bool RefreshDirectory();
    // Forgets the cached directory, its count and the capacity.
    void ClearDirectory();
    uint32_t ReadFileSize(int id);
    uint16_t ReadFileAttributes(int id);
    uint32_t ReadCapacity();
    // Refreshes the directory, then looks the id up in it.
    bool FileExists(int id);
    // Whether the cached directory lists the id, without asking the device.
    bool Lists(int id) const;

    // Single commands; each returns the status.
    uint8_t SetFileAttributes(int id, uint16_t value);
    uint8_t SendPostWriteNotice(int id);
    uint8_t DeleteFile(int id);
    uint8_t EraseAllFiles();

    // Points the transfer at the caller's memory.
    void SetBuffer(uint8_t* memory, size_t length) {
        buffer = memory;
        bufferLength = length;
    }
    // One step of a whole-file transfer: 0 go on, 9 done, anything else failed.
    uint8_t WriteStep(int id, const std::string& name);
    uint8_t ReadStep(int id);

    // Cache place index (0..59) into a record.
    void EntryToRecord(int index, FileRecord& record) const;

    // Passes a read may move no byte at all before the device counts as stuck.
    static constexpr int MaxIdlePasses = 100;

  private:
    // One request from buf on a data interface and its answer back into buf;
    // returns and stores the status.
    uint8_t command(int channel, std::array<uint8_t, 64>& buf);
    uint8_t statusOf(const std::array<uint8_t, 64>& answer, uint8_t requestCode) const;
    int dataStart() const;
    bool writeReport(int channel, const std::array<uint8_t, 64>& buf);
    bool readReport(int channel, std::array<uint8_t, 64>& buf);
    uint8_t startCommand(std::initializer_list<uint8_t> bytes);
    void portion(int slotCount);
    uint8_t everySlot(std::initializer_list<uint8_t> prefix, bool withStart);
    void closeEverySlot(int id);
    void endTransfer();
    int idlePasses_ = 0;
};

// Moves a record's content to the device's store under its id (result code).
ResultCode UploadFile(FileStore& store, FileRecord& record);
// Fetches the content of a record that is on the device but not in memory.
// A record claiming more than MaxFileSize bytes is refused (result 2).
ResultCode DownloadFile(FileStore& store, FileRecord& record);
