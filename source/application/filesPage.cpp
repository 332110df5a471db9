// The Files page: the user sees the Zolt's files and their memory use, adds,
// replaces, removes, describes and tries out files, and drags files in from
// the desktop and out to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/busyinfo.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "application/qelUIApp.h"
#include "audio/audioConversion.h"
#include "base/progress.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/operations.h"
#include "model/actionTable.h"
#include "model/zoltConfig.h"
#include "ui/addAudioFileDialog.h"
#include "ui/fileAttributesDialog.h"
#include "ui/memoryGauge.h"

namespace {

constexpr wxChar BlackCircle = 0x25CF;
constexpr wxChar WhiteCircle = 0x25CB;

wxString DurationText(uint32_t size, int sampleRate, int bits) {
    const int bytesPerSample = bits / 8;
    if (sampleRate == 0 || bytesPerSample == 0) return "0 s";
    const double ms = static_cast<double>(size) / bytesPerSample / sampleRate * 1000;
    if (ms < 1000) return wxString::Format("%d msec", static_cast<int>(ms));
    if (ms < 60000) return wxString(FormatSignificant(ms / 1000, 2)) + " sec";
    const long seconds = static_cast<long>(ms / 1000);
    return wxString::Format("%.2ld:%.2ld", seconds / 60, seconds % 60);
}

// Writes the bytes as a new file only the user can read; false (and no file)
// when that fails. An existing symbolic link is never followed.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    bool complete = close(fd) == 0 && done == bytes.size();
    if (!complete) unlink(path.c_str());
    return complete;
}

// The regular files a drop names: files as they are, folders with every file
// below them (hidden ones too, each folder's files in name order). Links to
// folders are not followed, so a loop cannot make the list endless.
std::vector<std::string> CollectDroppedFiles(const wxArrayString& paths) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const wxString& dropped : paths) {
        const fs::path path(ToNarrow(dropped.ToStdWstring()));
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) continue;
        if (fs::is_regular_file(status)) {
            files.push_back(path.string());
        } else if (fs::is_directory(status)) {
            std::vector<std::string> below;
            for (fs::recursive_directory_iterator
                     it(path, fs::directory_options::skip_permission_denied, error),
                 end;
                 !error && it != end; it.increment(error)) {
                std::error_code ignored;
                if (it->is_regular_file(ignored)) below.push_back(it->path().string());
            }
            std::sort(below.begin(), below.end());
            files.insert(files.end(), below.begin(), below.end());
        }
    }
    return files;
}

// A file's name without folder and extension, cut to what a record holds:
// 32 characters, and of those the whole characters within 32 bytes.
std::string RecordNameOf(const wxString& path) {
    return CutUtf8(ToNarrow(wxFileName(path).GetName().Left(FileNameLength).ToStdWstring()), FileNameLength);
}

// The record a dropped file becomes: converted to the device format when the
// converter takes it, byte for byte otherwise. Audio whose conversion would
// not fit into `room` bytes is not added (tooLarge). False when the file
// cannot be read completely (half a file would reach the device as if it
// were whole) or does not fit.
bool PrepareDroppedFile(const wxString& path, uint64_t room, FileRecord& record, bool& tooLarge) {
    const std::wstring source = path.ToStdWstring();
    std::string chosen = ToNarrow(source);
    std::wstring converted;
    ConversionProblem problem = ConversionProblem::None;
    tooLarge = false;
    const bool wasConverted = ConvertAudioFile(source, DropQualityPreset, converted, ConversionCaller::Drop,
                                               nullptr, room, &problem);
    if (problem == ConversionProblem::TooLarge) {
        tooLarge = true;
        return false;
    }
    if (wasConverted && IsWavFile(converted)) {
        const AudioQualityPreset preset = QualityPreset(DropQualityPreset);
        chosen = ToNarrow(converted);
        record.sampleRate = static_cast<int>(preset.sampleRate);
        record.bits = static_cast<int>(preset.bitsPerSample);
        record.attributes = 0;
    } else {
        const uint8_t type = FileTypeFromExtension(ToNarrow(wxFileName(path).GetExt().ToStdWstring()));
        record.attributes = type == FileType::TextScript
                                ? static_cast<uint16_t>(FileAttr::WithType(0, type) | FileAttr::Script)
                                : FileAttr::WithType(0, type);
    }
    record.setName(RecordNameOf(path));

    std::optional<std::vector<uint8_t>> bytes = ReadLocalFile(chosen);
    if (bytes) record.SetFileData(bytes->data(), bytes->size());
    // The converted copy is not needed once its bytes are in the record.
    if (!converted.empty()) std::remove(ToNarrow(converted).c_str());
    return bytes.has_value();
}

}  // namespace

std::string QELUIApp::DragOutFileName(const std::string& name, int kind) {
    std::string safe;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        safe += c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "__");
    if (safe.empty() || safe == ".") safe = "_";
    if (kind == FileKind::Audio) safe += ".wav";
    if (kind == FileKind::Script) safe += ".txt";
    return safe;
}

int QELUIApp::SelectedFileRow() const {
    return static_cast<int>(m_fileList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

FileRecord* QELUIApp::SelectedFileRecord() {
    int row = SelectedFileRow();
    if (row < 0) return nullptr;
    return CurrentZolt().workingConfig.findRecord(static_cast<int>(m_fileList->GetItemData(row)));
}

void QELUIApp::RefreshFileList(int row) {
    Zolt& zolt = CurrentZolt();
    const ZoltConfig& config = zolt.workingConfig;
    m_fileList->DeleteAllItems();
    memoryGauge_->Clear();

    long rows = 0;
    for (const FileRecord& record : config.files) {
        if (record.empty()) continue;
        const wxString name(record.displayName());
        const long item = m_fileList->InsertItem(rows, name);
        m_fileList->SetItemData(item, record.id);
        m_fileList->SetItem(item, 1, wxString(FormatSize(RoundToBlocks(record.size))));
        const int kind = record.kind();
        if (kind == FileKind::Audio) {
            m_fileList->SetItem(item, 2, DurationText(record.size, record.sampleRate, record.bits));
            m_fileList->SetItem(item, 3, wxString::Format("%.3f kHz", record.sampleRate / 1000.0));
            m_fileList->SetItem(item, 4, wxString::Format("%d bits", record.bits));
            m_fileList->SetItem(item, 5, wxString(RoleName(record.role())));
        } else if (kind == FileKind::Script) {
            m_fileList->SetItem(item, 5, "Script");
        }
        m_fileList->SetItem(item, 6, wxString(record.hasData() ? BlackCircle : WhiteCircle));
        m_fileList->SetItem(item, 7, wxString(record.onDevice ? BlackCircle : WhiteCircle));

        GaugeSegment segment;
        segment.size = static_cast<int32_t>(RoundToBlocks(record.size));
        segment.label = name;
        memoryGauge_->InsertSegment(segment, static_cast<int>(memoryGauge_->GetSegments().size()));
        ++rows;
    }

    if (rows > 0) {
        const long selected = row >= 0 && row < rows ? row : rows - 1;
        m_fileList->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_fileList->EnsureVisible(selected);
    } else {
        wxListEvent none(wxEVT_LIST_ITEM_DESELECTED, m_fileList->GetId());
        OnFileSelectionChanged(none);
    }

    const bool scripts = zolt.status.runsScripts();
    m_replaceFileButton->Enable(rows > 0);
    m_removeFileButton->Enable(rows > 0);
    m_removeAllFilesButton->Enable(rows > 0);
    m_addAudioButton->Enable(rows < MaxFiles);
    m_addScriptButton->Show(scripts);
    m_addScriptButton->Enable(scripts && rows < MaxFiles);

    memoryGauge_->SetTotal(static_cast<int32_t>(config.fileCapacity));
    m_gaugeLabel->SetLabel(memoryGauge_->GetUsageText());
    memoryGauge_->Redraw();

    const int64_t capacity = config.fileCapacity;
    const wxString available(FormatAvailable(capacity, capacity - static_cast<int64_t>(config.MemoryUsed())));
    m_availableValue->SetLabel(available);
    m_settingsAvailableValue->SetLabel(available);
    m_filesPage->Layout();
}

void QELUIApp::OnFileSelectionChanged(wxListEvent& event) {
    const int row = SelectedFileRow();
    memoryGauge_->SetHighlighted(row);

    const FileRecord* record = SelectedFileRecord();
    const int kind = record ? record->kind() : FileKind::NotPlayable;
    m_removeFileButton->Enable(record != nullptr);
    m_fileAttributesButton->Enable(record && kind == FileKind::Audio);
    m_replaceFileButton->Enable(record && (kind == FileKind::Audio || kind == FileKind::Script));

    if (CurrentZolt().status.runsScripts()) {
        m_testFileButton->SetLabel(kind == FileKind::Audio ? "Play" : "Test/Run");
        m_testFileButton->Enable(record && kind != FileKind::NotPlayable);
        m_testFileButton->Show();
    } else {
        m_testFileButton->Hide();
    }
    m_filesPage->Layout();
    memoryGauge_->Redraw();
    event.Skip();
}

void QELUIApp::AddFileWithDialog(int kind) {
    Zolt& zolt = CurrentZolt();
    AddAudioFileDialog dialog(this, zolt, kind, EmptyFileId);
    if (dialog.ShowModal() == wxID_OK) {
        zolt.workingConfig.AddFile(dialog.Record());
        RefreshFileList(-1);
    }
}

void QELUIApp::OnAddAudio(wxCommandEvent&) {
    AddFileWithDialog(AddFileKind::Audio);
}

void QELUIApp::OnAddScript(wxCommandEvent&) {
    AddFileWithDialog(AddFileKind::Script);
}

void QELUIApp::OnReplaceFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    FileRecord* record = SelectedFileRecord();
    if (!record) return;
    const int id = record->id;
    Zolt& zolt = CurrentZolt();
    AddAudioFileDialog dialog(this, zolt, record->kind(), id);
    if (dialog.ShowModal() == wxID_OK) {
        zolt.workingConfig.ReplaceFile(id, dialog.Record());
        RefreshFileList(row);
    }
}

void QELUIApp::OnRemoveFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    if (!record) return;
    CurrentZolt().workingConfig.RemoveFile(record->id);
    RefreshFileList(row);
    RefreshActionSummaries();
}

void QELUIApp::OnFileAttributes(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    if (!record) return;
    FileAttributesDialog dialog(this, CurrentZolt(), record->id);
    if (dialog.ShowModal() == wxID_OK) RefreshFileList(row);
}

void QELUIApp::OnRemoveAllFiles(wxCommandEvent&) {
    if (wxMessageBox(UiMessage(5), "Remove All Files", wxYES_NO, this) != wxYES) return;
    ::RemoveAllFiles(CurrentZolt());
    RefreshFileList(0);
    RefreshActionSummaries();
}

void QELUIApp::OnTestFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    // A virtual Zolt of offline mode has nothing to play the file on.
    if (!record || OfflineMode) return;
    const int id = record->id;
    Zolt& zolt = CurrentZolt();

    DeviceOperation operation(*this);
    if (!record->onDevice) {
        // The device can only play what it holds: save first, under the
        // test's own progress title. The tested file keeps its row.
        if (!SaveChanges("Test File", row)) return;
        record = zolt.workingConfig.findRecord(id);
        if (!record || !record->onDevice) return;
    }

    const int kind = record->kind();
    if (kind == FileKind::Audio) {
        // Play Once, restarting, at the file's own volume (the default).
        Action action;
        action.setSoundAction(1);
        action.soundParams[0].value = 1;  // Restart
        action.soundFile = id;
        CommandPacket play(zolt.deviceIndex, Cmd::ExecuteAction);
        play.append(action.encode());
        Transact(play);
    } else if (kind == FileKind::Script) {
        CommandPacket state(zolt.deviceIndex, Cmd::ReadRunState);
        Transact(state);
        const bool running = state.response[62] != 0;
        CommandPacket run(zolt.deviceIndex, Cmd::RunScript);
        run.append(running ? uint8_t{0xFF} : static_cast<uint8_t>(id));
        Transact(run);
        m_testFileButton->SetLabel(running ? "Test/Run" : "Stop");
    }
}

void QELUIApp::OnFileBeginDrag(wxListEvent& event) {
    dragging_ = true;
    Zolt& zolt = CurrentZolt();
    ZoltConfig& config = zolt.workingConfig;
    const long row = event.GetIndex();
    FileRecord* record =
        row >= 0 ? config.findRecord(static_cast<int>(m_fileList->GetItemData(row))) : nullptr;

    if (record && record->hasData()) {
        // The file goes into the program's own folder under a name that cannot
        // leave it, whatever the device or a configuration file called it.
        const std::string& folder = dragOutFolder_.Create();
        const std::string path = folder + "/" + DragOutFileName(record->nameText(), record->kind());
        if (!folder.empty() && WriteWholeFile(path, *record->data)) {
            wxFileDataObject data;
            data.AddFile(wxString::FromUTF8(path));
            wxDropSource source(data, m_fileList);
            source.DoDragDrop(wxDrag_CopyOnly);
        }
    } else if (record && !OfflineMode) {
        const wxString question = wxString::Format(
            "The file %s is on the Qel Zolt but not your computer.  Do you want to transfer the file from "
            "the "
            "Qel Zolt?",
            wxString(record->displayName()));
        if (wxMessageBox(question, "Get File from Qel Zolt", wxYES_NO, this) == wxYES) {
            DeviceOperation operation(*this);
            // The reporter shows the busy cursor until End.
            Progress::Begin("Get File from Qel Zolt");
            const int index = static_cast<int>(record - config.files.data());
            Progress::StartPhase("Transfering file from Qel Zolt...", record->size);
            RetrieveFile(zolt, index);
            if (Progress::Current) {
                Progress::Current->Pause();
                Progress::Current->End();
            }
        }
    }

    dragging_ = false;
    RefreshFileList(SelectedFileRow());
    event.Skip();
}

void QELUIApp::OnFilesDropped(wxDropFilesEvent& event) {
    if (dragging_ || event.GetNumberOfFiles() <= 0 || !event.GetFiles()) return;
    wxArrayString paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) paths.Add(event.GetFiles()[i]);
    AddDroppedFiles(paths);
}

void QELUIApp::AddDroppedFiles(const wxArrayString& paths) {
    // The files go into the working configuration one by one; meanwhile the
    // status timer leaves the device (and the configuration) alone.
    DeviceOperation operation(*this);
    wxBusyCursor busy;
    const wxString noticeText = "Adding files, wait please...";
    std::optional<wxBusyInfo> notice(std::in_place, noticeText, this);
    std::optional<wxWindowDisabler> disabler(std::in_place);

    const std::vector<std::string> files = CollectDroppedFiles(paths);
    uint64_t needed = 0;
    for (const std::string& file : files) {
        std::error_code ignored;
        needed += std::filesystem::file_size(file, ignored);
    }
    ZoltConfig& config = CurrentZolt().workingConfig;
    const int64_t free =
        static_cast<int64_t>(config.fileCapacity) - static_cast<int64_t>(config.MemoryUsed());
    if (free < 0 || static_cast<uint64_t>(free) < needed) {
        disabler.reset();
        notice.reset();
        ShowMessage(UiMessage(6));
        return;
    }

    bool replaced = false, tooLarge = false;
    wxString unread;
    for (size_t i = 0; i < files.size(); ++i) {
        const wxString path = wxString::FromUTF8(files[i]);
        const std::string recordName = RecordNameOf(path);
        const wxString name = wxString(ToWide(recordName));
        notice->UpdateText(wxString::Format("%s\n%s (%zu of %zu)", noticeText, name, i + 1, files.size()));
        wxSafeYield(nullptr, true);  // let the notice and the window repaint

        const int existing = config.FindFileByName(ToWide(recordName));
        if (existing >= 0 &&
            wxMessageBox(wxString::Format("A file named %s is already on the zolt.  Replace file?", name),
                         "Replace Existing File", wxYES_NO, this) != wxYES)
            continue;
        // Converted audio can take more room than its source: a file that
        // then does not fit is not added, as the Add File dialog refuses it.
        uint64_t room =
            config.fileCapacity > config.MemoryUsed() ? config.fileCapacity - config.MemoryUsed() : 0;
        if (const FileRecord* old = existing >= 0 ? config.findRecord(existing) : nullptr)
            room += RoundToBlocks(old->size);
        FileRecord record;
        bool grewTooLarge = false;
        if (!PrepareDroppedFile(path, room, record, grewTooLarge)) {
            if (grewTooLarge)
                tooLarge = true;
            else
                unread += "\n" + path;
            continue;
        }
        if (RoundToBlocks(record.size) > room) {
            tooLarge = true;
            continue;
        }
        // The file it replaces (and the actions that play it) goes only once
        // the new one has been read.
        if (existing >= 0) {
            config.RemoveFile(existing);
            replaced = true;
        }
        config.AddFile(record);
        RefreshFileList(-1);
    }
    if (replaced) RefreshActionSummaries();
    disabler.reset();
    notice.reset();
    if (tooLarge) ShowMessage(UiMessage(6));
    if (!unread.empty())
        ShowMessage("These files could not be read and were not added:" + unread);
}

void QELUIApp::AddDroppedFile(const wxString& path) {
    AddDroppedFiles(wxArrayString(1, &path));
}
