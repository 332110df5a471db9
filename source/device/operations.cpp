#include "device/operations.h"

#include <optional>

#include "device/log.h"
#include "device/progress.h"
#include "device/zolt.h"

namespace {

void pause() {
    if (Progress::Current) Progress::Current->Pause();
}

void advance(int amount) {
    if (Progress::Current) Progress::Current->Advance(amount);
}

// Reading the name hands the device's configuration to the working copy. A
// load keeps the user's working copy aside and gives it back unless the whole
// load succeeds.
class KeptWorkingCopy {
  public:
    explicit KeptWorkingCopy(Zolt& zolt)
        : zolt_(zolt), kept_(std::move(zolt.workingConfig)), filesChanged_(zolt.filesChanged) {}
    ~KeptWorkingCopy() {
        if (!kept_) return;
        zolt_.workingConfig = std::move(*kept_);
        zolt_.filesChanged = filesChanged_;
    }
    KeptWorkingCopy(const KeptWorkingCopy&) = delete;
    KeptWorkingCopy& operator=(const KeptWorkingCopy&) = delete;
    void release() { kept_.reset(); }

  private:
    Zolt& zolt_;
    std::optional<ZoltConfig> kept_;
    bool filesChanged_;
};

}  // namespace

ResultCode LoadStatus(Zolt& zolt) {
    zolt.status.flags = 0;
    Log::LogHeading("Loading Zolt Status");
    ResultCode result = QueryVersion(zolt);
    if (result != Result::Success) return result;
    result = Identify(zolt);
    if (result != Result::Success) return result;
    if (!zolt.status.ready()) return Result::Success;

    FileStore& store = zolt.fileStore;
    store.serial = zolt.usbSerial;
    store.OpenDataChannels();
    // The directory answers' layout follows the device's version.
    store.icdMajor = zolt.status.icdMajor;
    store.icdMinor = zolt.status.icdMinor;
    if (store.channelCount > 0) store.RefreshDirectory();
    return Result::Success;
}

ResultCode LoadConfiguration(Zolt& zolt) {
    Log::LogHeading("Loading Configuration");
    ResultCode result = LoadStatus(zolt);
    if (result != Result::Success) return result;
    if (zolt.status.ready()) {
        KeptWorkingCopy keptWorkingCopy(zolt);
        result = ReadName(zolt);
        if (result != Result::Success) return result;
        result = ReadSettings(zolt);
        if (result != Result::Success) return result;

        FileStore& store = zolt.fileStore;
        ZoltConfig& device = zolt.deviceConfig;
        store.RefreshDirectory();
        device.fileCapacity = store.ReadCapacity();
        for (int i = 0; i < MaxFiles; ++i) {
            FileRecord& record = device.files[i];
            record.reset();
            record.fileStore = &store;
            store.EntryToRecord(i, record);
        }
        result = device.actions.readFromZolt(zolt.deviceIndex);
        if (result != Result::Success) return result;
        keptWorkingCopy.release();
    }
    CopyConfig(zolt.workingConfig, zolt.deviceConfig);
    // The device's files are back in the working copy; nothing is owed to erase.
    zolt.filesChanged = false;
    return result;
}

ResultCode SaveConfiguration(Zolt& zolt) {
    ResultCode result = WriteName(zolt);
    if (result != Result::Success) return result;
    result = WriteSettings(zolt);
    if (result != Result::Success) return result;

    FileStore& store = zolt.fileStore;
    ZoltConfig& device = zolt.deviceConfig;
    ZoltConfig& working = zolt.workingConfig;
    if (zolt.filesChanged) {
        // Without the erase, old files could stand in for new ones with the same
        // id; the save stops and the erase stays owed to the next one.
        if (store.EraseAllFiles() != 0) return Result::UnknownError;
        store.RefreshDirectory();
        for (FileRecord& record : device.files) record.onDevice = false;
    }

    uint64_t uploadTotal = 0;
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord& before = device.files[i];
        const FileRecord& now = working.files[i];
        if (before.onDevice && !now.onDevice) {
            store.DeleteFile(before.id);
            store.RefreshDirectory();
        }
        if (now.id != EmptyFileId && !now.onDevice) uploadTotal += now.size;
    }

    if (uploadTotal > 0) {
        Progress::StartPhase("Transferring files...", static_cast<unsigned>(uploadTotal));
        for (FileRecord& record : working.files) {
            result = UploadFile(record);
            if (result != Result::Success) break;
        }
        pause();
    }
    if (result == Result::Success)
        for (const FileRecord& record : working.files) store.SetFileAttributes(record.id, record.attributes);
    zolt.filesChanged = false;
    if (result != Result::Success) return result;

    Progress::StartPhase("Saving Configuration...", 100);
    result = working.actions.writeToZolt(zolt.deviceIndex);
    advance(100);
    pause();
    if (result == Result::Success) CopyConfig(device, working);
    return result;
}

ResultCode RetrieveFiles(Zolt& zolt) {
    uint64_t total = 0;
    for (const FileRecord& record : zolt.workingConfig.files)
        if (record.id != EmptyFileId && record.onDevice && !record.hasData()) total += record.size;
    if (total == 0) return Result::Success;

    Progress::StartPhase("Retrieving files...", static_cast<unsigned>(total));
    ResultCode result = Result::Success;
    for (FileRecord& record : zolt.workingConfig.files) {
        result = DownloadFile(record);
        if (result != Result::Success) break;
    }
    pause();
    return result;
}

ResultCode RetrieveFile(Zolt& zolt, int index) {
    if (index < 0 || index >= MaxFiles) return Result::Success;
    FileRecord& record = zolt.workingConfig.files[index];
    if (record.id != EmptyFileId && record.onDevice && !record.hasData() && record.size > 0)
        return DownloadFile(record);
    return Result::Success;
}
