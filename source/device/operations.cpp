#include "device/operations.h"

#include <mutex>
#include <optional>
#include <utility>

#include "base/log.h"
#include "base/progress.h"
#include "device/actionTransfer.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "model/configValidation.h"
#include "model/zoltConfig.h"

namespace {

void pauseProgress() {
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
    if (store.channelCount > 0)
        store.RefreshDirectory();
    else
        store.ClearDirectory();  // what it holds may describe another device
    return Result::Success;
}

ResultCode LoadConfiguration(Zolt& zolt) {
    Log::LogHeading("Loading Configuration");
    ResultCode result = LoadStatus(zolt);
    if (result != Result::Success) return result;
    if (zolt.status.ready()) {
        FileStore& store = zolt.fileStore;
        // Without a data interface there is no directory to fill the records
        // from, and a capacity of 0 would make an import drop every file.
        if (store.channelCount < 1) return Result::CommunicationError;
        KeptWorkingCopy keptWorkingCopy(zolt);
        result = ReadName(zolt);
        if (result != Result::Success) return result;
        result = ReadSettings(zolt);
        if (result != Result::Success) return result;

        ZoltConfig& device = zolt.deviceConfig;
        uint32_t capacity = 0;
        if (store.RefreshDirectory()) capacity = store.ReadCapacity();
        if (capacity == 0 && store.status != 0) {
            store.ClearDirectory();
            return Result::CommunicationError;
        }
        device.fileCapacity = capacity;
        for (int i = 0; i < MaxFiles; ++i) {
            FileRecord& record = device.files[i];
            record.reset();
            store.EntryToRecord(i, record);
        }
        result = ReadActionTable(device.actions, zolt.deviceIndex);
        if (result != Result::Success) return result;
        keptWorkingCopy.release();
    }
    CopyConfig(zolt.workingConfig, zolt.deviceConfig);
    // The device's files are back in the working copy; nothing is owed to erase.
    zolt.filesChanged = false;
    return result;
}

namespace {

// Whether a working record goes to the device with the next save.
bool Uploads(const Zolt& zolt, const FileRecord& record) {
    return !record.empty() && (zolt.filesChanged || !record.onDevice);
}

// The first rule of the file table the working records break, if any: ids a
// Zolt takes, each once, and every file to upload at a size it takes.
std::optional<FileProblem> FirstFileProblem(const Zolt& zolt) {
    const ZoltConfig& working = zolt.workingConfig;
    const std::vector<FileProblem> ids = CheckFileIds(working.files);
    if (!ids.empty()) return ids.front();
    for (int i = 0; i < MaxFiles; ++i) {
        if (!Uploads(zolt, working.files[i])) continue;
        if (auto problem = CheckFileSize(working.files[i], i)) return problem;
    }
    return std::nullopt;
}

// Whether the working records can go to the device as they are: the rules
// above, and the content of every file to upload at hand. Nothing is sent
// before this holds.
ResultCode CheckFilesToSave(const Zolt& zolt) {
    if (FirstFileProblem(zolt)) return Result::InvalidConfigFile;
    for (const FileRecord& record : zolt.workingConfig.files) {
        // A record still on the device is fetched before the erase.
        if (Uploads(zolt, record) && !record.onDevice &&
            (!record.hasData() || record.data->size() < record.size))
            return Result::UnknownError;
    }
    return Result::Success;
}

}  // namespace

std::wstring FileProblemBeforeSave(const Zolt& zolt) {
    const std::optional<FileProblem> problem = FirstFileProblem(zolt);
    if (!problem) return {};
    const FileRecord& record = zolt.workingConfig.files[static_cast<size_t>(problem->entry)];
    std::wstring otherName;
    if (problem->otherEntry >= 0)
        otherName =
            L"\"" + zolt.workingConfig.files[static_cast<size_t>(problem->otherEntry)].displayName() + L"\"";
    return L"\"" + record.displayName() + L"\": " + FileRuleField(problem->rule) + L" " +
           FileRuleDetail(*problem, otherName);
}

ResultCode SaveConfiguration(Zolt& zolt) {
    ResultCode result = CheckFilesToSave(zolt);
    if (result != Result::Success) return result;
    result = WriteName(zolt);
    if (result != Result::Success) return result;
    result = WriteSettings(zolt);
    if (result != Result::Success) return result;

    FileStore& store = zolt.fileStore;
    ZoltConfig& device = zolt.deviceConfig;
    ZoltConfig& working = zolt.workingConfig;
    if (zolt.filesChanged) {
        // Records the working configuration still lists from the device (an
        // older configuration file carries fewer records than a Zolt holds)
        // come off the device before the erase and go back on after it.
        result = RetrieveFiles(zolt);
        if (result != Result::Success) return result;
        // Every file to upload is in memory now; only then may the device's go.
        for (const FileRecord& record : working.files)
            if (!record.empty() && (!record.hasData() || record.data->size() < record.size))
                return Result::UnknownError;
        for (FileRecord& record : working.files)
            if (!record.empty()) record.onDevice = false;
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
            uint8_t deleted = store.DeleteFile(before.id);
            bool listed = store.RefreshDirectory();
            // A file the device kept would stand in for its replacement: the
            // upload finds the id taken and sends nothing. A file that is
            // already gone is no obstacle.
            if (deleted != FileStatus::Success && (!listed || store.Lists(before.id)))
                return Result::UnknownError;
        }
        if (now.id != EmptyFileId && !now.onDevice) uploadTotal += now.size;
    }

    if (uploadTotal > 0) {
        Progress::StartPhase("Transferring files...", static_cast<unsigned>(uploadTotal));
        for (FileRecord& record : working.files) {
            result = UploadFile(store, record);
            if (result != Result::Success) break;
        }
        pauseProgress();
    }
    if (result == Result::Success)
        for (const FileRecord& record : working.files) store.SetFileAttributes(record.id, record.attributes);
    zolt.filesChanged = false;
    if (result != Result::Success) return result;

    Progress::StartPhase("Saving Configuration...", 100);
    result = WriteActionTable(working.actions, zolt.deviceIndex);
    advance(100);
    pauseProgress();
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
        result = DownloadFile(zolt.fileStore, record);
        if (result != Result::Success) break;
    }
    pauseProgress();
    return result;
}

ResultCode RetrieveFile(Zolt& zolt, int index) {
    if (index < 0 || index >= MaxFiles) return Result::Success;
    FileRecord& record = zolt.workingConfig.files[index];
    if (record.id != EmptyFileId && record.onDevice && !record.hasData() && record.size > 0)
        return DownloadFile(zolt.fileStore, record);
    return Result::Success;
}

void RestoreWorkingConfiguration(Zolt& zolt, const ZoltConfig& kept, bool filesChanged) {
    ZoltConfig& working = zolt.workingConfig;
    ZoltConfig& device = zolt.deviceConfig;
    const uint32_t capacity = device.fileCapacity;
    working = kept;
    working.fileCapacity = capacity;

    // The device's records, placed where the kept records with their ids are.
    std::array<FileRecord, MaxFiles> loaded = std::move(device.files);
    std::array<bool, MaxFiles> placed{};
    for (FileRecord& r : device.files) r.reset();
    auto findLoaded = [&](int id) {
        for (int k = 0; k < MaxFiles; ++k)
            if (!placed[k] && loaded[k].id == id) return k;
        return -1;
    };
    for (int i = 0; i < MaxFiles; ++i) {
        if (working.files[i].empty()) continue;
        int k = findLoaded(working.files[i].id);
        // What a broken-off upload left under this id is not a good file;
        // the next save writes it again.
        if (k >= 0 && working.files[i].uploadIncomplete &&
            zolt.fileStore.DeleteFile(working.files[i].id) == 0) {
            placed[k] = true;
            k = -1;
        }
        if (k >= 0) {
            device.files[i] = loaded[k];
            placed[k] = true;
        } else if (working.files[i].onDevice && working.files[i].hasData()) {
            // Gone from the device meanwhile; its content is still here.
            working.files[i].onDevice = false;
        }
    }
    // Files the kept configuration does not have go where the working record
    // is not on the device, so the next save deletes them.
    for (int k = 0; k < MaxFiles; ++k) {
        if (placed[k] || loaded[k].empty()) continue;
        int free = -1;
        for (int i = 0; i < MaxFiles && free < 0; ++i)
            if (device.files[i].empty() && !working.files[i].onDevice) free = i;
        for (int i = 0; i < MaxFiles && free < 0; ++i)
            if (device.files[i].empty()) free = i;
        if (free < 0) break;
        device.files[free] = loaded[k];
        placed[k] = true;
    }
    zolt.filesChanged = filesChanged;
}

// ---------------------------------------------------------------------------
// Configuration files

namespace {

// Fetches what an export needs from the device, then writes it with `write`.
template <typename Write>
ExportStatus Export(Zolt& zolt, Write write) {
    Progress::Begin("Export Configuration");
    ExportStatus status;
    ResultCode retrieved;
    {
        std::lock_guard<std::recursive_mutex> access(DeviceAccessLock());
        retrieved = RetrieveFiles(zolt);
    }
    if (retrieved != Result::Success)
        status = ExportStatus::FilesNotRetrieved;
    else
        status = write();
    if (Progress::Current) Progress::Current->End();
    return status;
}

}  // namespace

ExportStatus ExportConfiguration(Zolt& zolt, const std::string& path, std::string* why) {
    return Export(
        zolt, [&] { return WriteConfigurationFile(path, zolt.workingConfig, zolt.status.productCode, why); });
}

ExportStatus ExportConfiguration(Zolt& zolt, std::vector<uint8_t>& bytes) {
    return Export(zolt, [&] {
        bytes = EncodeConfiguration(zolt.workingConfig, zolt.status.productCode);
        return ExportStatus::Written;
    });
}

ResultCode ImportConfiguration(const std::string& path, Zolt& zolt, std::wstring* versionWarning,
                               std::wstring* problem) {
    return ReadConfigurationFile(path, zolt.workingConfig, zolt.filesChanged, versionWarning, problem);
}

ResultCode ImportConfiguration(std::span<const uint8_t> bytes, Zolt& zolt, std::wstring* versionWarning,
                               std::wstring* problem) {
    return DecodeConfiguration(bytes, zolt.workingConfig, zolt.filesChanged, versionWarning, problem);
}
