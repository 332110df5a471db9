#include "application/editHistory.h"

#include <wx/accel.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/infobar.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "application/qelUIApp.h"
#include "base/log.h"
#include "device/deviceLock.h"
#include "device/operations.h"
#include "device/recoveryStore.h"
#include "model/recoveryCopy.h"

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

std::string EditHistory::KeyOf(const Zolt& zolt) {
    return OfflineMode ? RecoveryStore::OfflineKey(zolt.status.productCode) : RecoveryStore::KeyFor(zolt.usbSerial);
}

EditHistory::Step::Step(QELUIApp& window, const wchar_t* name) : history_(window.History()) {
    // Control changes made before the command are a step of their own.
    if (history_.openSteps_++ == 0) {
        history_.RecordChanges(L"", true);
        history_.history_.seal();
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
    const std::string key = KeyOf(zolt);
    // A virtual Zolt shown again this offline session has its copy of this
    // run on disk, to be removed once its work is taken back.
    if (key != key_)
        copyOnDisk_ = OfflineMode && offlineOffered_.count(key) != 0 && RecoveryStore::Exists(key);
    if (keptWork && history_.active() && key == key_) {
        // The records were read again from the device; the kept work is the
        // history's state, now lined up with them.
        window_.StoreMotor();
        window_.StoreSettings();
        history_.replaceCurrent(zolt.workingConfig, zolt.filesChanged);
        baseFingerprint_ = ConfigurationFingerprint(zolt.deviceConfig);
        realigned_ = true;
        Refresh();
        return;
    }
    key_ = key;
    realigned_ = false;
    StartOver();
    bool offer = false;
    if (window_.CurrentViewState() == QELUIApp::ViewState::Connected && !OfflineMode)
        offer = RecoveryStore::Exists(key_);
    else if (OfflineMode && !offlineOffered_.count(key_))
        offer = (offlineOffered_.insert(key_), RecoveryStore::Exists(key_));
    if (offer) {
        // Asked once the window has finished showing the Zolt.
        offerDue_ = true;
        CallAfter([this] { OfferRecovery(); });
    }
}

void EditHistory::OfflineModeStarted() {
    offlineOffered_.clear();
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
    baseFingerprint_ = ConfigurationFingerprint(zolt.deviceConfig);
    realigned_ = false;
    Refresh();
}

void EditHistory::NameTaken(const std::array<uint8_t, ZoltNameLength>& name) {
    if (!Usable()) return;
    history_.setNameEverywhere(name);
    // What the Zolt holds now is where the kept edits go on from; the copy
    // on disk is written again with it.
    baseFingerprint_ = ConfigurationFingerprint(window_.CurrentZolt().deviceConfig);
    lastCopied_.reset();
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
    if (name.empty() && now->filesChanged == zolt.filesChanged) {
        // Changes of the page controls: one step per control, named after
        // it; a slider's drag or a run of keystrokes in one field goes on in
        // the same step.
        std::vector<ControlStep> steps = ControlSteps(now->config, zolt.workingConfig);
        if (!steps.empty()) {
            const auto at = std::chrono::steady_clock::now();
            wxWindow* focus = wxWindow::FindFocus();
            const bool run = merge && focus == lastControlFocus_ &&
                             (at - lastControlChange_ < std::chrono::milliseconds(ControlRunMs) ||
                              wxGetMouseState().LeftIsDown());
            if (!run) history_.seal();
            for (size_t i = 0; i < steps.size(); ++i) {
                if (i > 0) history_.seal();
                history_.record(steps[i].name, i + 1 == steps.size() ? zolt.workingConfig : steps[i].after,
                                zolt.filesChanged, steps[i].continuous && merge);
            }
            if (!steps.back().continuous) history_.seal();
            lastControlChange_ = at;
            lastControlFocus_ = focus;
            return;
        }
    }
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

void EditHistory::Apply(const WorkingState& state) {
    Zolt& zolt = window_.CurrentZolt();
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
    window_.ShowConfiguration(-1);
    Refresh();
}

bool EditHistory::Unsaved() const {
    if (!Usable()) return false;
    const Zolt& zolt = window_.CurrentZolt();
    // A virtual Zolt's pending erase erases nothing anyone keeps.
    return (zolt.filesChanged && !OfflineMode) || !ConfigsEqual(zolt.workingConfig, zolt.deviceConfig);
}

void EditHistory::Refresh() {
    TakeWriterResult();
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
    if (offerDue_ || !Usable()) return;
    Zolt& zolt = window_.CurrentZolt();
    if (KeyOf(zolt) != key_) return;
    if (!Unsaved()) {
        // Nothing left to keep (saved, or every change taken back).
        if (pending_ && pending_->key == key_) pending_.reset();
        if (copyOnDisk_) {
            JoinWriter();
            RecoveryStore::Remove(key_);
            copyOnDisk_ = false;
            lastCopied_.reset();
        }
        return;
    }
    const WorkingState* last = pending_ && pending_->key == key_ ? &pending_->state
                               : lastCopied_                     ? &*lastCopied_
                                                                 : nullptr;
    if (last && SameWorkingState(last->config, last->filesChanged, zolt.workingConfig, zolt.filesChanged))
        return;
    if (pending_ && pending_->key != key_) FlushRecovery();
    pending_ = PendingCopy{key_, zolt.usbSerial, zolt.status.productCode, baseFingerprint_,
                           {zolt.workingConfig, zolt.filesChanged}};
    // The wait runs from the first change the copy does not hold: later
    // changes go into the same copy instead of putting it off.
    if (!recoveryTimer_.IsRunning()) recoveryTimer_.StartOnce(RecoveryDelayMs);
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
    if (copy.key == key_) {
        lastCopied_ = copy.state;
        copyOnDisk_ = true;
    }
    // The contents are shared and never change, so the thread reads them
    // while the window goes on editing its own records.
    writer_ = std::thread([this, copy = std::move(copy)] {
        const std::vector<uint8_t> bytes =
            EncodeRecoveryCopy(copy.state.config, copy.state.filesChanged, copy.serial, std::time(nullptr),
                               copy.productCode, copy.baseFingerprint);
        std::string why;
        const bool written = RecoveryStore::Write(copy.key, bytes, &why);
        std::lock_guard<std::mutex> lock(writerMutex_);
        writerDone_ = true;
        writerFailed_ = !written;
        writerWhy_ = why;
    });
}

void EditHistory::JoinWriter() {
    if (writer_.joinable()) writer_.join();
}

void EditHistory::TakeWriterResult() {
    bool failed = false;
    std::string why;
    {
        std::lock_guard<std::mutex> lock(writerMutex_);
        if (!writerDone_) return;
        writerDone_ = false;
        failed = writerFailed_;
        why = writerWhy_;
    }
    if (!failed) {
        // Working again: a new failure is shown again.
        if (copyFailing_ && problemBar_) problemBar_->Dismiss();
        copyFailing_ = false;
        return;
    }
    // The copy this failure concerns is not on disk.
    copyOnDisk_ = RecoveryStore::Exists(key_);
    lastCopied_.reset();
    Log::LogMessage("Unsaved changes cannot be kept: " + why + ".");
    std::fprintf(stderr, "qel: unsaved changes cannot be kept: %s\n", why.c_str());
    if (copyFailing_) return;  // shown once until a copy works again
    copyFailing_ = true;
    ShowCopyProblem(why);
}

void EditHistory::ShowCopyProblem(const std::string& why) {
    copyProblemShown_ = "Unsaved changes cannot be kept: " + wxString::FromUTF8(why);
    // A bar across the window rather than a question: the user goes on
    // editing, and sees that the work is not safe.
    if (!problemBar_) {
        problemBar_ = new wxInfoBar(&window_);
        if (wxSizer* sizer = window_.GetSizer())
            sizer->Prepend(problemBar_, wxSizerFlags().Expand());
    }
    problemBar_->ShowMessage(copyProblemShown_, wxICON_WARNING);
    window_.Layout();
}

void EditHistory::FlushRecovery() {
    recoveryTimer_.Stop();
    StartWriter();
    JoinWriter();
}

void EditHistory::KeepNow() {
    if (openSteps_ == 0 && !window_.DeviceOperationRunning()) RecordChanges(L"", false);
    offerDue_ = false;  // an unanswered question leaves the copy on disk as it was
    Refresh();
    FlushRecovery();
    TakeWriterResult();
}

void EditHistory::DiscardRecovery() {
    recoveryTimer_.Stop();
    pending_.reset();
    JoinWriter();
    if (!key_.empty() || Usable()) RecoveryStore::Remove(Usable() ? KeyOf(window_.CurrentZolt()) : key_);
    copyOnDisk_ = false;
    lastCopied_.reset();
    offerDue_ = false;
}

void EditHistory::DiscardOfflineRecovery(int productCode) {
    const std::string key = RecoveryStore::OfflineKey(productCode);
    JoinWriter();
    if (pending_ && pending_->key == key) {
        recoveryTimer_.Stop();
        pending_.reset();
    }
    RecoveryStore::Remove(key);
    if (key == key_) {
        copyOnDisk_ = false;
        lastCopied_.reset();
    }
}

void EditHistory::OfferRecovery() {
    if (!offerDue_) return;
    offerDue_ = false;
    if (!Usable()) return;
    const bool offline = window_.CurrentViewState() == QELUIApp::ViewState::Offline;
    if (offline != OfflineMode) return;
    Zolt& zolt = window_.CurrentZolt();
    if (KeyOf(zolt) != key_) return;
    RecoveryCopy copy;
    bool found = false;
    std::string why;
    const RecoveryProblem problem = RecoveryStore::Load(key_, zolt.usbSerial, zolt.status.productCode,
                                                        zolt.deviceConfig.fileCapacity, copy, found, &why);
    if (!found) return;
    if (problem != RecoveryProblem::None) {
        const std::string aside = RecoveryStore::SetAside(key_);
        wxString reason(RecoveryProblemText(problem));
        if (!why.empty()) reason += " (" + wxString::FromUTF8(why) + ")";
        window_.ShowMessage(wxString::Format(
            "Qel kept unsaved changes for %s, but cannot use them: %s.%s", wxString(zolt.workingConfig.displayName()),
            reason, aside.empty() ? wxString() : "\n\nThey were moved to " + wxString::FromUTF8(aside) + "."));
        return;
    }
    const bool zoltChanged = !offline && copy.baseFingerprint != ConfigurationFingerprint(zolt.deviceConfig);
    if (zoltChanged) {
        if (!AskAboutChangedZolt(zolt, copy)) return;
    } else {
        const wxDateTime when(static_cast<time_t>(copy.savedAt));
        const wxString question =
            wxString::Format("Qel kept unsaved changes for %s from %s, %s. Restore them?",
                             wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime());
        if (wxMessageBox(question, "Unsaved Changes", wxYES_NO, &window_) != wxYES) {
            DiscardRecovery();
            return;
        }
    }
    if (offline) {
        zolt.workingConfig = copy.config;
        zolt.workingConfig.fileCapacity = zolt.deviceConfig.fileCapacity;
        zolt.filesChanged = copy.filesChanged;
    } else {
        // Lined up with the device's records, so that the next save sends
        // exactly the difference.
        QELUIApp::DeviceOperation operation(window_);
        RestoreWorkingConfiguration(zolt, copy.config, copy.filesChanged);
        realigned_ = true;
    }
    history_.record(L"Restore Unsaved Changes", zolt.workingConfig, zolt.filesChanged);
    history_.seal();
    copyOnDisk_ = true;
    if (zoltChanged) {
        // The copy is written again, going on from what the Zolt holds today.
        lastCopied_.reset();
    } else {
        lastCopied_ = WorkingState{zolt.workingConfig, zolt.filesChanged};
    }
    window_.ShowConfiguration();
    Refresh();
}

bool EditHistory::AskAboutChangedZolt(Zolt& zolt, const RecoveryCopy& copy) {
    const wxDateTime when(static_cast<time_t>(copy.savedAt));
    wxMessageDialog dialog(
        &window_,
        wxString::Format("Qel kept unsaved changes for %s from %s, %s, but the Qel Zolt was changed since, "
                         "by another program or computer.\n\nRestoring the kept changes also takes back what "
                         "was changed on the Qel Zolt since. You can restore them anyway, export them to a "
                         "configuration file instead, or discard them.",
                         wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime()),
        "Unsaved Changes", wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
    dialog.SetYesNoCancelLabels("Restore Anyway", "Export...", "Discard");
    const int answer = dialog.ShowModal();
    if (answer == wxID_YES) return true;
    if (answer == wxID_NO) {
        // Kept on disk until the export is written.
        if (ExportKeptCopy(zolt, copy)) DiscardRecovery();
        return false;
    }
    DiscardRecovery();
    return false;
}

bool EditHistory::ExportKeptCopy(Zolt& zolt, const RecoveryCopy& copy) {
    wxFileDialog dialog(&window_, "Export Configuration", wxEmptyString, wxEmptyString,
                        "QEL Files (*.qelconfig)|*.qelconfig|All Files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    ExportStatus status;
    {
        // The kept work is put in place for the export only (files only on
        // the device are read from it as for any export; nothing is written
        // to it), then the Zolt's own configuration is back.
        QELUIApp::DeviceOperation operation(window_);
        const WorkingState shown{zolt.workingConfig, zolt.filesChanged};
        zolt.workingConfig = copy.config;
        zolt.workingConfig.fileCapacity = zolt.deviceConfig.fileCapacity;
        status = ExportConfiguration(zolt, QELUIApp::FileSystemPath(dialog.GetPath()));
        zolt.workingConfig = shown.config;
        zolt.filesChanged = shown.filesChanged;
    }
    window_.ShowConfiguration();
    if (status != ExportStatus::Written) {
        window_.ShowMessage(wxString(ExportStatusMessage(status)) +
                            "\n\nThe kept changes stay and are offered again at the next start.");
        return false;
    }
    return true;
}
