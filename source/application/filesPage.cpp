// The Files page: the user sees the Zolt's files and their memory use, adds,
// replaces, removes, describes and tries out files, and drags files in from
// the desktop and out to it.
#include "application/filesPage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/busyinfo.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "application/fileListRows.h"
#include "application/qelUIApp.h"
#include "audio/audioConversion.h"
#include "base/deviceName.h"
#include "base/localFile.h"
#include "base/progress.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/immediateCommand.h"
#include "device/operations.h"
#include "model/actionTable.h"
#include "model/zoltConfig.h"
#include "ui/addAudioFileDialog.h"
#include "ui/conversionProgress.h"
#include "ui/fileAttributesDialog.h"
#include "ui/memoryGauge.h"

namespace {

struct FileColumn {
    const char* title;
    wxListColumnFormat format;
    int width;           // what the column has while the list is wide enough
    const char* sample;  // the widest text it usually holds
};

constexpr FileColumn FileColumns[FileListColumns] = {
    {"Name", wxLIST_FORMAT_LEFT, 225, "Engine 2"},
    {"Size", wxLIST_FORMAT_LEFT, 75, "999 kB"},
    {"Duration", wxLIST_FORMAT_LEFT, 75, "01:30"},
    {"Sample Rate", wxLIST_FORMAT_LEFT, 100, "22.050 kHz"},
    {"Resolution", wxLIST_FORMAT_LEFT, 75, "16 bits"},
    {"Attributes", wxLIST_FORMAT_LEFT, 100, "Script"},
    {"App", wxLIST_FORMAT_CENTRE, 28, ""},
    {"Qel", wxLIST_FORMAT_CENTRE, 28, ""},
};

// A column's room around its text.
constexpr int ColumnPadding = 12;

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
// folders are not followed, so a loop cannot make the list endless. A named
// path that is neither (a pipe, a device, one that cannot be looked at) goes
// into `refused` with the reason.
std::vector<std::string> CollectDroppedFiles(const wxArrayString& paths, wxString& refused) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const wxString& dropped : paths) {
        // The name's bytes as the file system has them, even where they are
        // no valid UTF-8.
        const fs::path path(std::string(dropped.fn_str()));
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) {
            refused += "\n" + dropped + ": " + wxString::FromUTF8(error.message());
        } else if (fs::is_regular_file(status)) {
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
        } else {
            refused += "\n" + dropped + ": it is not a regular file";
        }
    }
    return files;
}

// A file's name without folder and extension, cut to what a record holds:
// 32 characters, and of those the whole characters within 32 bytes; control
// characters become '_', leading and trailing spaces go ("_" when nothing
// remains).
std::string RecordNameOf(const wxString& path) {
    const std::string cut = CutUtf8(
        ToNarrow(WithoutControlCharacters(wxFileName(path).GetName().Left(FileNameLength).ToStdWstring())),
        FileNameLength);
    return ToNarrow(NameFromFileName(ToWide(cut)));
}

enum class DropOutcome { Ready, Refused, TooLarge, Cancelled };

// The record a dropped file becomes: converted to the device format when the
// converter takes it, byte for byte when it is no audio at all (a script,
// other data). Audio the converter cannot use (the audio library recognises
// it, or its name or first bytes say it is audio) is Refused with the
// converter's reason, as the Add File dialog refuses it; audio whose
// conversion would not fit into `room` bytes is not added (TooLarge). A file
// that cannot be read completely (half a file would reach the device as if
// it were whole) or is empty is Refused with the reason in `why`. `note`
// tells of a sound that ends early. `source` holds the name's bytes, `path`
// the name as the user reads it.
DropOutcome PrepareDroppedFile(wxWindow* parent, const std::string& source, const wxString& path,
                               uint64_t room, FileRecord& record, wxString& why, wxString& note) {
    std::string chosen = source;
    const ConversionOutcome outcome =
        RunConversion(parent, wxFileName(path).GetFullName(), std::make_shared<ConversionControl>(),
                      [source, room](ConversionControl& running, std::wstring& converted) {
                          return ConvertAudioFileAt(source, DropQualityPreset, converted,
                                                    ConversionCaller::Drop, room, &running);
                      });
    const std::wstring& converted = outcome.output;
    if (outcome.problem == ConversionProblem::Cancelled) return DropOutcome::Cancelled;
    if (outcome.problem == ConversionProblem::TooLarge) return DropOutcome::TooLarge;
    // A file that cannot be opened or is empty is refused below with the
    // reason reading it gives.
    const bool unreadable = outcome.problem == ConversionProblem::CannotOpen ||
                            (outcome.problem == ConversionProblem::NoSamples && !outcome.recognised);
    if (!outcome.converted && !unreadable && (outcome.recognised || LooksLikeAudio(source))) {
        why = wxString(outcome.reason);
        return DropOutcome::Refused;
    }
    if (outcome.converted && IsWavFile(converted)) {
        const AudioQualityPreset preset = QualityPreset(DropQualityPreset);
        chosen = ToNarrow(converted);
        record.sampleRate = static_cast<int>(preset.sampleRate);
        record.bits = static_cast<int>(preset.bitsPerSample);
        record.attributes = 0;
        if (outcome.endedEarly) note = wxString(EndedEarlyText(outcome.secondsConverted));
    } else {
        const uint8_t type = FileTypeFromExtension(ToNarrow(wxFileName(path).GetExt().ToStdWstring()));
        record.attributes = type == FileType::TextScript
                                ? static_cast<uint16_t>(FileAttr::WithType(0, type) | FileAttr::Script)
                                : FileAttr::WithType(0, type);
    }
    record.setName(RecordNameOf(path));

    std::vector<uint8_t> bytes;
    std::string error;
    bool read = ReadRegularFile(chosen, MaxFileSize, bytes, error);
    if (read && bytes.empty()) {
        read = false;
        error = "it is empty";
    }
    if (read) record.SetFileData(bytes.data(), bytes.size());
    // The converted copy is not needed once its bytes are in the record.
    if (!converted.empty()) std::remove(ToNarrow(converted).c_str());
    why = wxString::FromUTF8(error);
    return read ? DropOutcome::Ready : DropOutcome::Refused;
}

}  // namespace

FilesPage::FilesPage(QELUIApp& window, AppFrameTemplate& frame)
    : window_(window),
      page_(frame.m_filesPage),
      fileList_(frame.m_fileList),
      addAudioButton_(frame.m_addAudioButton),
      addScriptButton_(frame.m_addScriptButton),
      replaceFileButton_(frame.m_replaceFileButton),
      removeFileButton_(frame.m_removeFileButton),
      fileAttributesButton_(frame.m_fileAttributesButton),
      testFileButton_(frame.m_testFileButton),
      removeAllFilesButton_(frame.m_removeAllFilesButton),
      gaugeLabel_(frame.m_gaugeLabel) {
    // The memory gauge takes the place held for it.
    memoryGauge_ = new MultiMemoryGauge(page_);
    memoryGauge_->SetTotal(static_cast<int32_t>(window_.CurrentZolt().workingConfig.fileCapacity));
    frame.m_memoryGaugePlaceholder->Hide();
    frame.m_memoryGaugePlaceholder->GetContainingSizer()->Add(memoryGauge_, 1, wxEXPAND | wxALL, 5);
    page_->Layout();

    for (const FileColumn& column : FileColumns)
        fileList_->AppendColumn(column.title, column.format, column.width);
    fileList_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitColumns();
    });
    // Files come in from the desktop and go out to it.
    fileList_->DragAcceptFiles(true);
    fileList_->Bind(wxEVT_DROP_FILES, &FilesPage::OnFilesDropped, this);
    fileList_->Bind(wxEVT_LIST_BEGIN_DRAG, &FilesPage::OnFileBeginDrag, this);
    // Delete removes the selected file as "Re&move" does, undo step included.
    fileList_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key != WXK_DELETE && key != WXK_NUMPAD_DELETE) || event.HasAnyModifiers() ||
            !removeFileButton_->IsEnabled()) {
            event.Skip();
            return;
        }
        wxCommandEvent remove(wxEVT_BUTTON, removeFileButton_->GetId());
        remove.SetEventObject(removeFileButton_);
        removeFileButton_->GetEventHandler()->ProcessEvent(remove);
    });
}

void FilesPage::FitColumns() {
    // Room for the vertical scroll bar is kept, so that the last column stays
    // visible when the list fills up.
    const int room = fileList_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, fileList_);
    if (room <= 0) return;
    std::vector<int> preferred, least;
    for (int i = 0; i < static_cast<int>(std::size(FileColumns)); ++i) {
        const FileColumn& column = FileColumns[i];
        // A column keeps its heading whole (the heading's margins and font
        // may want more than its usual width); otherwise it needs the widest
        // text it usually holds.
        const int heading = fileList_->HeadingWidth(i);
        preferred.push_back(std::max(column.width, heading));
        const int text =
            std::max(fileList_->GetTextExtent(column.title).x, fileList_->GetTextExtent(column.sample).x);
        least.push_back(std::max(std::min(column.width, text + ColumnPadding), heading));
    }
    // Where even that is too wide, the name gives up room down to its
    // heading: a long name's end is cut rather than another heading.
    int short_ = -room;
    for (int width : least) short_ += width;
    if (short_ > 0) least[0] = std::max(fileList_->HeadingWidth(0), least[0] - short_);
    const std::vector<int> widths = FitColumnWidths(preferred, least, room);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        if (fileList_->GetColumnWidth(i) != widths[static_cast<size_t>(i)])
            fileList_->SetColumnWidth(i, widths[static_cast<size_t>(i)]);
}

int FilesPage::SelectedFileRow() const {
    return static_cast<int>(fileList_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

FileRecord* FilesPage::SelectedFileRecord() {
    int row = SelectedFileRow();
    if (row < 0) return nullptr;
    return window_.CurrentZolt().workingConfig.findRecord(static_cast<int>(fileList_->GetItemData(row)));
}

void FilesPage::show(const Zolt& zolt, int row) {
    const ZoltConfig& config = zolt.workingConfig;
    fileList_->DeleteAllItems();
    memoryGauge_->Clear();

    long rows = 0;
    for (const FileRecord& record : config.files) {
        if (record.empty()) continue;
        const FileListRow texts = FileListRowTexts(record);
        const long item = fileList_->InsertItem(rows, wxString(texts[0]));
        fileList_->SetItemData(item, record.id);
        for (int column = 1; column < FileListColumns; ++column)
            if (!texts[column].empty()) fileList_->SetItem(item, column, wxString(texts[column]));

        GaugeSegment segment;
        segment.size = static_cast<int32_t>(RoundToBlocks(record.size));
        segment.label = wxString(texts[0]);
        memoryGauge_->InsertSegment(segment, static_cast<int>(memoryGauge_->GetSegments().size()));
        ++rows;
    }

    if (rows > 0) {
        const long selected = row >= 0 && row < rows ? row : rows - 1;
        fileList_->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        fileList_->EnsureVisible(selected);
    } else {
        wxListEvent none(wxEVT_LIST_ITEM_DESELECTED, fileList_->GetId());
        OnFileSelectionChanged(none);
    }

    const bool scripts = zolt.status.runsScripts();
    replaceFileButton_->Enable(rows > 0);
    removeFileButton_->Enable(rows > 0);
    removeAllFilesButton_->Enable(rows > 0);
    addAudioButton_->Enable(rows < MaxFiles);
    addScriptButton_->Show(scripts);
    addScriptButton_->Enable(scripts && rows < MaxFiles);

    memoryGauge_->SetTotal(static_cast<int32_t>(config.fileCapacity));
    gaugeLabel_->SetLabel(memoryGauge_->GetUsageText());
    memoryGauge_->Redraw();
    page_->Layout();
}

void FilesPage::OnFileSelectionChanged(wxListEvent& event) {
    const int row = SelectedFileRow();
    memoryGauge_->SetHighlighted(row);

    const FileRecord* record = SelectedFileRecord();
    const FileKind kind = record ? record->kind() : FileKind::Other;
    removeFileButton_->Enable(record != nullptr);
    fileAttributesButton_->Enable(record && kind == FileKind::Audio);
    replaceFileButton_->Enable(record && (kind == FileKind::Audio || kind == FileKind::Script));

    if (window_.CurrentZolt().status.runsScripts()) {
        testFileButton_->SetLabel(kind == FileKind::Audio ? "Play" : "Test/Run");
        testFileButton_->Enable(record && kind != FileKind::Other);
        testFileButton_->Show();
    } else {
        testFileButton_->Hide();
    }
    page_->Layout();
    memoryGauge_->Redraw();
    event.Skip();
}

void FilesPage::AddFileWithDialog(FileKind kind) {
    Zolt& zolt = window_.CurrentZolt();
    AddAudioFileDialog dialog(&window_, zolt, kind, EmptyFileId);
    if (dialog.ShowModal() == wxID_OK) {
        zolt.workingConfig.AddFile(dialog.Record());
        window_.RefreshFileList(-1);
    }
}

void FilesPage::OnAddAudio(wxCommandEvent&) {
    AddFileWithDialog(FileKind::Audio);
}

void FilesPage::OnAddScript(wxCommandEvent&) {
    AddFileWithDialog(FileKind::Script);
}

void FilesPage::OnReplaceFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    FileRecord* record = SelectedFileRecord();
    if (!record) return;
    const int id = record->id;
    Zolt& zolt = window_.CurrentZolt();
    AddAudioFileDialog dialog(&window_, zolt, record->kind(), id);
    if (dialog.ShowModal() == wxID_OK) {
        zolt.workingConfig.ReplaceFile(id, dialog.Record());
        window_.RefreshFileList(row);
    }
}

void FilesPage::OnRemoveFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    if (!record) return;
    window_.CurrentZolt().workingConfig.RemoveFile(record->id);
    window_.RefreshFileList(row);
    window_.RefreshActionSummaries();
}

void FilesPage::OnFileAttributes(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    if (!record) return;
    FileAttributesDialog dialog(&window_, window_.CurrentZolt(), record->id);
    if (dialog.ShowModal() == wxID_OK) window_.RefreshFileList(row);
}

void FilesPage::OnRemoveAllFiles(wxCommandEvent&) {
    if (wxMessageBox(QELUIApp::UiMessage(UiMessageCode::RemoveAllFiles), "Remove All Files",
                     wxYES_NO | wxNO_DEFAULT, &window_) != wxYES)
        return;
    ::RemoveAllFiles(window_.CurrentZolt());
    window_.RefreshFileList(0);
    window_.RefreshActionSummaries();
}

void FilesPage::OnTestFile(wxCommandEvent&) {
    const int row = SelectedFileRow();
    const FileRecord* record = SelectedFileRecord();
    // A virtual Zolt of offline mode has nothing to play the file on.
    if (!record || OfflineMode) return;
    const int id = record->id;
    Zolt& zolt = window_.CurrentZolt();

    QELUIApp::DeviceOperation operation(window_);
    if (!record->onDevice) {
        // The device can only play what it holds: save first, under the
        // test's own progress title. The tested file keeps its row.
        if (!window_.SaveChanges("Test File", row)) return;
        record = zolt.workingConfig.findRecord(id);
        if (!record || !record->onDevice) return;
    }

    const FileKind kind = record->kind();
    if (kind == FileKind::Audio) {
        PlayFileNow(zolt, id);
    } else if (kind == FileKind::Script) {
        bool started = false;
        ToggleScript(zolt, id, started);
        testFileButton_->SetLabel(started ? "Stop" : "Test/Run");
    }
}

void FilesPage::OnFileBeginDrag(wxListEvent& event) {
    dragging_ = true;
    Zolt& zolt = window_.CurrentZolt();
    ZoltConfig& config = zolt.workingConfig;
    const long row = event.GetIndex();
    FileRecord* record =
        row >= 0 ? config.findRecord(static_cast<int>(fileList_->GetItemData(row))) : nullptr;

    if (record && record->hasData()) {
        // The file goes into the program's own folder under a name that cannot
        // leave it, whatever the device or a configuration file called it.
        const std::string& folder = dragOutFolder_.Create();
        const std::string path = folder + "/" + DragOutFileName(record->nameText(), record->kind());
        if (!folder.empty() && WriteWholeFile(path, *record->data)) {
            wxFileDataObject data;
            data.AddFile(wxString::FromUTF8(path));
            wxDropSource source(data, fileList_);
            source.DoDragDrop(wxDrag_CopyOnly);
        }
    } else if (record && !OfflineMode) {
        const wxString question = wxString::Format(
            "The file %s is on the Qel Zolt but not your computer.  Do you want to transfer the file from the Qel Zolt?",
            wxString(record->displayName()));
        if (wxMessageBox(question, "Get File from Qel Zolt", wxYES_NO, &window_) == wxYES) {
            QELUIApp::DeviceOperation operation(window_);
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
    window_.RefreshFileList(SelectedFileRow());
    event.Skip();
}

void FilesPage::OnFilesDropped(wxDropFilesEvent& event) {
    if (dragging_ || event.GetNumberOfFiles() <= 0 || !event.GetFiles()) return;
    wxArrayString paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) paths.Add(event.GetFiles()[i]);
    AddDroppedFiles(paths);
}

void FilesPage::AddDroppedFiles(const wxArrayString& paths) {
    // The files go into the working configuration one by one; meanwhile the
    // status timer leaves the device (and the configuration) alone.
    QELUIApp::DeviceOperation operation(window_);
    wxBusyCursor busy;
    const wxString noticeText = "Adding files, wait please...";
    std::optional<wxBusyInfo> notice(std::in_place, noticeText, &window_);
    std::optional<wxWindowDisabler> disabler(std::in_place);

    wxString unread;
    const std::vector<std::string> files = CollectDroppedFiles(paths, unread);
    uint64_t needed = 0;
    for (const std::string& file : files) {
        std::error_code ignored;
        needed += std::filesystem::file_size(file, ignored);
    }
    ZoltConfig& config = window_.CurrentZolt().workingConfig;
    const int64_t free =
        static_cast<int64_t>(config.fileCapacity) - static_cast<int64_t>(config.MemoryUsed());
    if (free < 0 || static_cast<uint64_t>(free) < needed) {
        disabler.reset();
        notice.reset();
        window_.ShowMessage(QELUIApp::UiMessage(UiMessageCode::NotEnoughSpace));
        return;
    }

    bool replaced = false, tooLarge = false;
    wxString notes;
    for (size_t i = 0; i < files.size(); ++i) {
        const wxString path(files[i].c_str(), *wxConvFileName);
        const std::string recordName = RecordNameOf(path);
        const wxString name = wxString(ToWide(recordName));
        notice->UpdateText(wxString::Format("%s\n%s (%zu of %zu)", noticeText, name, i + 1, files.size()));
        wxSafeYield(nullptr, true);  // let the notice and the window repaint

        const int existing = config.FindFileByName(ToWide(recordName));
        // A new file needs a free record; the user hears which did not get one.
        const auto held = std::count_if(config.files.begin(), config.files.end(),
                                        [](const FileRecord& r) { return !r.empty(); });
        if (existing < 0 && held >= MaxFiles) {
            unread += "\n" + path + wxString::Format(": the Zolt holds at most %d files", MaxFiles);
            continue;
        }
        if (existing >= 0 &&
            wxMessageBox(wxString::Format("A file named %s is already on the zolt.  Replace file?", name),
                         "Replace Existing File", wxYES_NO, &window_) != wxYES)
            continue;
        // Converted audio can take more room than its source: a file that
        // then does not fit is not added, as the Add File dialog refuses it.
        uint64_t room =
            config.fileCapacity > config.MemoryUsed() ? config.fileCapacity - config.MemoryUsed() : 0;
        if (const FileRecord* old = existing >= 0 ? config.findRecord(existing) : nullptr)
            room += RoundToBlocks(old->size);
        FileRecord record;
        wxString why, note;
        const DropOutcome outcome = PrepareDroppedFile(&window_, files[i], path, room, record, why, note);
        // Cancel stops the drop: the files added so far stay.
        if (outcome == DropOutcome::Cancelled) break;
        if (outcome == DropOutcome::TooLarge) {
            tooLarge = true;
            continue;
        }
        if (outcome == DropOutcome::Refused) {
            unread += "\n" + path + ": " + why;
            continue;
        }
        if (!note.empty()) notes += "\n" + path + ": " + note;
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
        if (config.AddFile(record) == EmptyFileId)
            unread += "\n" + path + wxString::Format(": the Zolt holds at most %d files", MaxFiles);
        window_.RefreshFileList(-1);
    }
    if (replaced) window_.RefreshActionSummaries();
    disabler.reset();
    notice.reset();
    if (tooLarge) window_.ShowMessage(QELUIApp::UiMessage(UiMessageCode::NotEnoughSpace));
    if (!unread.empty()) window_.ShowMessage("These files could not be read and were not added:" + unread);
    if (!notes.empty()) window_.ShowMessage("These sounds are shorter than their files say:" + notes);
}

void FilesPage::AddDroppedFile(const wxString& path) {
    AddDroppedFiles(wxArrayString(1, &path));
}
