#include "application/editHistory.h"

#include <wx/accel.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>

#include <ctime>
#include <mutex>

#include "application/fileListRows.h"
#include "application/qelUIApp.h"
#include "base/log.h"
#include "device/deviceLock.h"
#include "device/operations.h"
#include "device/recoveryStore.h"
#include "model/recoveryCopy.h"
#include "ui/fileListCtrl.h"

namespace {

wxString UndoLabel(const wxString& verb, const std::wstring& name, const char* keys) {
    return (name.empty() ? verb : verb + " " + wxString(name)) + "\t" + keys;
}

}  // namespace

EditHistory::EditHistory(QELUIApp& window) : window_(window), recoveryTimer_(this) {
    Bind(wxEVT_TIMER, &EditHistory::OnRecoveryTimer, this);
    menu_ = new wxMenu();
    undoItem_ = menu_->Append(wxID_UNDO, UndoLabel("&Undo", L"", "Ctrl+Z"));
    redoItem_ = menu_->Append(wxID_REDO, UndoLabel("&Redo", L"", "Ctrl+Shift+Z"));
    undoItem_->Enable(false);
    redoItem_->Enable(false);
    if (wxMenuBar* bar = window_.GetMenuBar()) bar->Insert(1, menu_, "&Edit");
    // Ctrl+Y is Redo too.
    wxAcceleratorEntry redoKey(wxACCEL_CTRL, 'Y', wxID_REDO);
    window_.SetAcceleratorTable(wxAcceleratorTable(1, &redoKey));
    window_.Bind(wxEVT_MENU, &EditHistory::OnMenu, this, wxID_UNDO);
    window_.Bind(wxEVT_MENU, &EditHistory::OnMenu, this, wxID_REDO);
    window_.Bind(wxEVT_IDLE, &EditHistory::OnIdle, this);
}

EditHistory::~EditHistory() {
    recoveryTimer_.Stop();
    // The window closes: what is still unsaved is kept, however recent.
    if (Usable() && !Unsaved()) pending_.reset();
    FlushRecovery();
    window_.Unbind(wxEVT_MENU, &EditHistory::OnMenu, this, wxID_UNDO);
    window_.Unbind(wxEVT_MENU, &EditHistory::OnMenu, this, wxID_REDO);
    window_.Unbind(wxEVT_IDLE, &EditHistory::OnIdle, this);
}

EditHistory::Step::Step(QELUIApp& window, const wchar_t* name) : history_(window.History()) {
    // Control changes made before the command are a step of their own.
    if (history_.openSteps_++ == 0) {
        history_.RecordChanges(L"", true);
        history_.stepName_ = name;
    }
}

EditHistory::Step::~Step() {
    if (--history_.openSteps_ != 0) return;
    history_.RecordChanges(history_.stepName_, false);
    history_.stepName_.clear();
    history_.Refresh();
}

bool EditHistory::Usable() const {
    const auto state = window_.CurrentViewState();
    return usable_ && window_.ZoltCount() != 0 &&
           (state == QELUIApp::ViewState::Connected || state == QELUIApp::ViewState::Offline);
}

void EditHistory::ZoltShown(bool usable, bool keptWork) {
    usable_ = usable;
    if (!Usable()) {
        // Kept while the Zolt is away: its work comes back with it.
        Refresh();
        return;
    }
    Zolt& zolt = window_.CurrentZolt();
    if (zolt.usbSerial != serial_) copyOnDisk_ = false;
    if (keptWork && history_.active() && zolt.usbSerial == serial_) {
        // The records were read again from the device; the kept work is the
        // history's state, now lined up with them.
        window_.StoreMotor();
        window_.StoreSettings();
        history_.replaceCurrent(zolt.workingConfig, zolt.filesChanged);
        realigned_ = true;
        Refresh();
        return;
    }
    serial_ = zolt.usbSerial;
    realigned_ = false;
    StartOver();
    if (window_.CurrentViewState() == QELUIApp::ViewState::Connected && !OfflineMode &&
        RecoveryStore::Exists(serial_)) {
        // Asked once the window has finished showing the Zolt.
        offerDue_ = true;
        CallAfter([this] { OfferRecovery(); });
    }
}

void EditHistory::StartOver() {
    if (!Usable()) {
        history_.clear();
        Refresh();
        return;
    }
    window_.StoreMotor();
    window_.StoreSettings();
    Zolt& zolt = window_.CurrentZolt();
    history_.reset(zolt.workingConfig, zolt.filesChanged);
    realigned_ = false;
    Refresh();
}

void EditHistory::RecordChanges(const std::wstring& name, bool merge) {
    if (!Usable() || !history_.active()) return;
    window_.StoreMotor();
    window_.StoreSettings();
    Zolt& zolt = window_.CurrentZolt();
    const WorkingState* now = history_.current();
    // Checked at every idle time: mostly nothing changed, and then there is
    // nothing to name either.
    if (SameWorkingState(now->config, now->filesChanged, zolt.workingConfig, zolt.filesChanged)) return;
    const std::wstring named =
        name.empty() ? NameOfChange(now->config, now->filesChanged, zolt.workingConfig, zolt.filesChanged)
                     : name;
    history_.record(named, zolt.workingConfig, zolt.filesChanged, merge);
}

void EditHistory::Update() {
    if (openSteps_ == 0 && !window_.DeviceOperationRunning()) RecordChanges(L"", true);
    Refresh();
}

void EditHistory::OnIdle(wxIdleEvent& event) {
    event.Skip();
    Update();
}

void EditHistory::OnMenu(wxCommandEvent& event) {
    if (event.GetId() == wxID_UNDO)
        Undo();
    else
        Redo();
}

void EditHistory::Undo() {
    if (openSteps_ != 0 || window_.DeviceOperationRunning() || !Usable()) return;
    RecordChanges(L"", false);
    history_.seal();
    if (const WorkingState* state = history_.undo()) Apply(*state);
}

void EditHistory::Redo() {
    if (openSteps_ != 0 || window_.DeviceOperationRunning() || !Usable()) return;
    RecordChanges(L"", false);
    // A change of the controls just made a step: there is nothing to redo.
    history_.seal();
    if (const WorkingState* state = history_.redo()) Apply(*state);
}

namespace {

// The ids of the files a configuration lists, in the list's order.
std::vector<int> ListedFiles(const ZoltConfig& config) {
    std::vector<int> ids;
    for (const FileRecord& record : config.files)
        if (!record.empty()) ids.push_back(record.id);
    return ids;
}

}  // namespace

void EditHistory::Apply(const WorkingState& state) {
    Zolt& zolt = window_.CurrentZolt();
    // A file the step brings back is the one selected afterwards; otherwise
    // the selection stays with its file.
    const std::vector<int> before = ListedFiles(zolt.workingConfig);
    const FileListCtrl* list = window_.m_fileList;
    const long selectedRow = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    const int selected = selectedRow >= 0 ? static_cast<int>(list->GetItemData(selectedRow)) : -1;
    if (realigned_ && window_.CurrentViewState() == QELUIApp::ViewState::Connected) {
        // The device's records were read again after the state was recorded:
        // they are lined up with it, so the next save does exactly the
        // difference.
        QELUIApp::DeviceOperation operation(window_);
        RestoreWorkingConfiguration(zolt, state.config, state.filesChanged);
    } else {
        zolt.workingConfig = state.config;
        zolt.filesChanged = state.filesChanged;
    }
    window_.ShowConfiguration(FileRowAfterChange(before, ListedFiles(zolt.workingConfig), selected));
    Refresh();
}

bool EditHistory::Unsaved() const {
    if (!Usable() || OfflineMode) return false;
    const Zolt& zolt = window_.CurrentZolt();
    return zolt.filesChanged || !ConfigsEqual(zolt.workingConfig, zolt.deviceConfig);
}

void EditHistory::Refresh() {
    const bool usable = Usable() && openSteps_ == 0;
    // Called at every idle time: the menu is touched only when it changes.
    const auto show = [](wxMenuItem* item, const wxString& label, bool enabled) {
        if (item->GetItemLabel() != label) item->SetItemLabel(label);
        if (item->IsEnabled() != enabled) item->Enable(enabled);
    };
    show(undoItem_, UndoLabel("&Undo", history_.undoName(), "Ctrl+Z"), usable && history_.canUndo());
    show(redoItem_, UndoLabel("&Redo", history_.redoName(), "Ctrl+Shift+Z"), usable && history_.canRedo());
    if (!Usable()) return;
    // Only the mark changes; the rest of the title is the window's.
    wxString title = window_.GetTitle();
    if (title.StartsWith("*")) title.Remove(0, 1);
    if (Unsaved()) title = "*" + title;
    if (window_.GetTitle() != title) window_.SetTitle(title);
    ScheduleRecovery();
}

// ---------------------------------------------------------------------------
// Recovery copies

void EditHistory::ScheduleRecovery() {
    if (offerDue_ || OfflineMode || window_.CurrentViewState() != QELUIApp::ViewState::Connected) return;
    Zolt& zolt = window_.CurrentZolt();
    if (zolt.usbSerial != serial_) return;
    if (!Unsaved()) {
        // Nothing left to keep (saved, or every change taken back).
        if (pending_ && pending_->serial == serial_) pending_.reset();
        if (copyOnDisk_) {
            JoinWriter();
            RecoveryStore::Remove(serial_);
            copyOnDisk_ = false;
            lastCopied_.reset();
        }
        return;
    }
    const WorkingState* last = pending_ && pending_->serial == serial_ ? &pending_->state
                               : lastCopied_                           ? &*lastCopied_
                                                                       : nullptr;
    if (last && SameWorkingState(last->config, last->filesChanged, zolt.workingConfig, zolt.filesChanged))
        return;
    if (pending_ && pending_->serial != serial_) FlushRecovery();
    pending_ = PendingCopy{serial_, zolt.status.productCode, {zolt.workingConfig, zolt.filesChanged}};
    recoveryTimer_.StartOnce(RecoveryDelayMs);
}

void EditHistory::OnRecoveryTimer(wxTimerEvent&) {
    if (!pending_) return;
    // Never beside a device operation: the copy waits for its end.
    if (window_.DeviceOperationRunning()) {
        recoveryTimer_.StartOnce(RecoveryDelayMs / 4);
        return;
    }
    StartWriter();
}

void EditHistory::StartWriter() {
    JoinWriter();
    if (!pending_) return;
    PendingCopy copy = std::move(*pending_);
    pending_.reset();
    if (copy.serial == serial_) {
        lastCopied_ = copy.state;
        copyOnDisk_ = true;
    }
    // The contents are shared and never change, so the thread reads them
    // while the window goes on editing its own records.
    writer_ = std::thread([copy = std::move(copy)] {
        const std::vector<uint8_t> bytes = EncodeRecoveryCopy(
            copy.state.config, copy.state.filesChanged, copy.serial, std::time(nullptr), copy.productCode);
        std::string why;
        if (!RecoveryStore::Write(copy.serial, bytes, &why))
            Log::LogMessage("Could not keep unsaved changes: " + why + ".");
    });
}

void EditHistory::JoinWriter() {
    if (writer_.joinable()) writer_.join();
}

void EditHistory::FlushRecovery() {
    recoveryTimer_.Stop();
    StartWriter();
    JoinWriter();
}

void EditHistory::DiscardRecovery() {
    recoveryTimer_.Stop();
    pending_.reset();
    JoinWriter();
    if (serial_ != 0 || Usable()) RecoveryStore::Remove(Usable() ? window_.CurrentZolt().usbSerial : serial_);
    copyOnDisk_ = false;
    lastCopied_.reset();
    offerDue_ = false;
}

void EditHistory::OfferRecovery() {
    if (!offerDue_) return;
    offerDue_ = false;
    if (!Usable() || OfflineMode || window_.CurrentViewState() != QELUIApp::ViewState::Connected) return;
    Zolt& zolt = window_.CurrentZolt();
    if (zolt.usbSerial != serial_) return;
    RecoveryCopy copy;
    bool found = false;
    const RecoveryProblem problem = RecoveryStore::Load(serial_, zolt.deviceConfig.fileCapacity, copy, found);
    if (!found) return;
    if (problem != RecoveryProblem::None) {
        const std::string aside = RecoveryStore::SetAside(serial_);
        window_.ShowMessage(wxString::Format(
            "Qel kept unsaved changes for %s, but cannot use them: %s.%s",
            wxString(zolt.workingConfig.displayName()), wxString(RecoveryProblemText(problem)),
            aside.empty() ? wxString() : "\n\nThey were moved to " + wxString::FromUTF8(aside) + "."));
        return;
    }
    const wxDateTime when(static_cast<time_t>(copy.savedAt));
    const wxString question =
        wxString::Format("Qel kept unsaved changes for %s from %s, %s. Restore them?",
                         wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime());
    if (wxMessageBox(question, "Unsaved Changes", wxYES_NO, &window_) != wxYES) {
        DiscardRecovery();
        return;
    }
    {
        // Lined up with the device's records, so that the next save sends
        // exactly the difference.
        QELUIApp::DeviceOperation operation(window_);
        RestoreWorkingConfiguration(zolt, copy.config, copy.filesChanged);
    }
    history_.record(L"Restore Unsaved Changes", zolt.workingConfig, zolt.filesChanged);
    realigned_ = true;
    copyOnDisk_ = true;
    lastCopied_ = WorkingState{zolt.workingConfig, zolt.filesChanged};
    window_.ShowConfiguration();
    Refresh();
}
