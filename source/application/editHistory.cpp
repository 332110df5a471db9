#include "application/editHistory.h"

#include <sys/stat.h>
#include <wx/accel.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/infobar.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstdio>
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
    if (key != key_) {
        copyOnDisk_ = OfflineMode && offlineOffered_.count(key) != 0 && !waiting_.count(key) &&
                      RecoveryStore::Exists(key);
        refused_.reset();
    }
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
    // Whether the copies of this Zolt are to be offered now.
    const bool offerEarlier = (window_.CurrentViewState() == QELUIApp::ViewState::Connected && !OfflineMode) ||
                              (OfflineMode && !offlineOffered_.count(key_));
    bool offer = false;
    if (window_.CurrentViewState() == QELUIApp::ViewState::Connected && !OfflineMode)
        offer = RecoveryStore::Exists(key_);
    else if (OfflineMode && !offlineOffered_.count(key_))
        offer = (offlineOffered_.insert(key_), RecoveryStore::Exists(key_));
    // The copy of another running window (offline mode in two windows) is
    // that window's: not offered here.
    if (offer && !Mine(key_)) offer = false;
    // Copies moved aside earlier are offered whenever the current one would
    // be, whether there is one or not.
    if (!offer && offerEarlier && !RecoveryStore::EarlierKeys(key_).empty()) {
        offerDue_ = true;
        CallAfter([this] { OfferRecovery(); });
    }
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
    if (!Usable()) return false;
    const Zolt& zolt = window_.CurrentZolt();
    // A virtual Zolt's pending erase erases nothing anyone keeps.
    return (zolt.filesChanged && !OfflineMode) || !ConfigsEqual(zolt.workingConfig, zolt.deviceConfig);
}

void EditHistory::FitMinimumToBar() {
    // While the bar shows, the window's smallest height grows by it, so that
    // the pages below it still fit whole.
    const int raise = problemBar_ && problemBar_->IsShown() ? problemBar_->GetBestSize().y : 0;
    if (raise == barRaise_) return;
    wxSize minimum = window_.GetMinSize();
    if (minimum.y > 0) minimum.y += raise - barRaise_;
    barRaise_ = raise;
    window_.SetMinSize(minimum);
    if (raise > 0 && !window_.IsMaximized() && !window_.IsFullScreen() && window_.GetSize().y < minimum.y)
        window_.SetSize(window_.GetSize().x, minimum.y);
}

void EditHistory::Refresh() {
    TakeWriterResult();
    FitMinimumToBar();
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
        refused_.reset();
        LetGo(key_);
        return;
    }
    const WorkingState* last = pending_ && pending_->key == key_ ? &pending_->state
                               : lastCopied_                     ? &*lastCopied_
                                                                 : nullptr;
    if (last && SameWorkingState(last->config, last->filesChanged, zolt.workingConfig, zolt.filesChanged))
        return;
    if (refused_ && SameWorkingState(refused_->config, refused_->filesChanged, zolt.workingConfig, zolt.filesChanged))
        return;
    if (!Mine(key_)) {
        // Another window keeps its edits in this copy: these stay in memory
        // only, and the user hears so once.
        refused_ = WorkingState{zolt.workingConfig, zolt.filesChanged};
        // Tried again on the timer, so that the copy is written as soon as
        // the other window lets it go.
        if (!recoveryTimer_.IsRunning()) recoveryTimer_.StartOnce(RecoveryDelayMs);
        if (busy_.count(key_) && busyTold_.insert(key_).second) {
            const std::string why = OfflineMode ? "another Qel window keeps unsaved changes for this model"
                                                : "another Qel window keeps unsaved changes for this Qel Zolt";
            Log::LogMessage("Unsaved changes cannot be kept: " + why + ".");
            ShowCopyProblem(why);
        }
        return;
    }
    refused_.reset();
    if (pending_ && pending_->key != key_) FlushRecovery();
    pending_ = PendingCopy{key_, zolt.usbSerial, zolt.status.productCode, baseFingerprint_,
                           {zolt.workingConfig, zolt.filesChanged}};
    // The wait runs from the first change the copy does not hold: later
    // changes go into the same copy instead of putting it off.
    if (!recoveryTimer_.IsRunning()) recoveryTimer_.StartOnce(RecoveryDelayMs);
}

void EditHistory::OnRecoveryTimer(wxTimerEvent&) {
    RetryRefused();
    if (!pending_) return;
    // Never beside a device operation: the copy waits for its end.
    if (window_.DeviceOperationRunning()) {
        recoveryTimer_.StartOnce(RecoveryDelayMs / 4);
        return;
    }
    StartWriter();
}

void EditHistory::RetryRefused() {
    if (!refused_ || offerDue_ || !Usable() || KeyOf(window_.CurrentZolt()) != key_) return;
    // Edits that could not be kept: the lock is tried again (the window
    // that held it may have ended), and once taken the copy is written at
    // once; refused again, the timer tries once more.
    refused_.reset();
    ScheduleRecovery();
}

void EditHistory::StartWriter() {
    JoinWriter();
    if (!pending_) return;
    if (waiting_.count(pending_->key)) {
        // The copy there still waits for an answer: it is moved aside, never
        // written over.
        std::string reason;
        const std::string aside = RecoveryStore::SetAsideEarlier(pending_->key, &reason);
        if (aside.empty() && RecoveryStore::Exists(pending_->key)) {
            std::lock_guard<std::mutex> lock(writerMutex_);
            writerDone_ = true;
            writerFailed_ = true;
            writerWhy_ = RecoveryStore::PathOf(pending_->key) +
                         ": the unsaved changes kept there earlier cannot be moved aside: " + reason;
            return;  // tried again with the next change, or when the window closes
        }
        // Still waiting where it could not be reached (the folder gone for
        // now): moved aside at the next copy.
        if (!aside.empty()) waiting_.erase(pending_->key);
        if (OfflineMode) offlineOffered_.insert(pending_->key);
        if (!aside.empty()) {
            Log::LogMessage("Unsaved changes kept earlier were moved to " + aside + ".");
            notice_ = "The unsaved changes Qel kept earlier were moved to " + wxString::FromUTF8(aside) +
                      ", so that the new changes can be kept.";
            ShowBar(notice_, wxICON_INFORMATION);
        }
    }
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
        // Working again: a new failure is shown again. Only the failure
        // goes from the bar; a notice of where earlier changes went stays.
        if (copyFailing_ && problemBar_ && problemBar_->IsShown()) {
            if (barText_ == copyProblemShown_)
                problemBar_->Dismiss();
            else if (!notice_.empty() && barText_ == notice_ + "\n" + copyProblemShown_)
                ShowBar(notice_, wxICON_INFORMATION);
        }
        copyFailing_ = false;
        return;
    }
    // The copy this failure concerns is not on disk; one waiting for an
    // answer is not this run's.
    copyOnDisk_ = !waiting_.count(key_) && RecoveryStore::Exists(key_);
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
    // editing, and sees that the work is not safe. A notice of where earlier
    // changes went, still on show, stays above it.
    if (problemBar_ && problemBar_->IsShown() && !notice_.empty() && barText_.StartsWith(notice_))
        ShowBar(notice_ + "\n" + copyProblemShown_, wxICON_WARNING);
    else
        ShowBar(copyProblemShown_, wxICON_WARNING);
}

void EditHistory::ShowBar(const wxString& text, int icon) {
    if (!problemBar_) {
        // Across the whole width above the window's content: the content's
        // own sizer goes below it, unchanged.
        problemBar_ = new wxInfoBar(&window_);
        wxSizer* content = window_.GetSizer();
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(problemBar_, wxSizerFlags().Expand());
        if (content) {
            window_.SetSizer(nullptr, false);
            column->Add(content, wxSizerFlags(1).Expand());
        }
        window_.SetSizer(column, false);
    }
    barText_ = text;
    problemBar_->ShowMessage(text, icon);
    // The window grows by the bar where the pages would no longer fit.
    if (wxSizer* column = window_.GetSizer(); column && !window_.IsMaximized() && !window_.IsFullScreen()) {
        const wxSize need = column->GetMinSize();
        const wxSize have = window_.GetClientSize();
        if (have.y < need.y) window_.SetClientSize(have.x, need.y);
    }
    FitMinimumToBar();
    window_.Layout();
}

void EditHistory::LeaveWaiting() {
    waiting_.insert(key_);
    copyOnDisk_ = false;
    lastCopied_.reset();
    // Offered again when the virtual Zolt is shown next.
    if (OfflineMode) offlineOffered_.erase(key_);
}

void EditHistory::LetGo(const std::string& key) {
    const auto lock = locks_.find(key);
    if (lock == locks_.end() || !lock->second.Held()) return;
    if (waiting_.count(key) || (pending_ && pending_->key == key)) return;
    if (key == key_ && (copyOnDisk_ || refused_ || offerDue_ || Unsaved())) return;
    JoinWriter();
    lock->second.Release();
}

bool EditHistory::Mine(const std::string& key) {
    RecoveryStore::CopyLock& lock = locks_[key];
    if (lock.Held()) return true;
    std::string why, aside;
    const auto outcome = lock.Take(key, &why, &aside);
    if (!aside.empty()) Log::LogMessage("A damaged lock of unsaved changes was moved to " + aside + ".");
    switch (outcome) {
        case RecoveryStore::CopyLock::Outcome::Held:
            lockFailed_.erase(key);
            busy_.erase(key);
            // This window lets its lock go only when it keeps no copy: one
            // found now was left by another (ended since), waits for an
            // answer, and is moved aside rather than written over.
            if (struct stat st {}; ::lstat(RecoveryStore::PathOf(key).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                waiting_.insert(key);
            if (busyTold_.erase(key) && problemBar_ && problemBar_->IsShown() && barText_ == copyProblemShown_)
                problemBar_->Dismiss();
            return true;
        case RecoveryStore::CopyLock::Outcome::Busy:
            busy_.insert(key);
            return false;
        case RecoveryStore::CopyLock::Outcome::Failed:
            break;
    }
    // Without its lock a copy could be another window's: it is neither
    // offered, removed nor written, and the user hears why once.
    busy_.erase(key);
    if (lockFailed_.insert(key).second) {
        Log::LogMessage("Unsaved changes cannot be kept: " + why + ".");
        ShowCopyProblem(why);
    }
    return false;
}

void EditHistory::FlushRecovery() {
    recoveryTimer_.Stop();
    // Refused again, the timer goes on trying.
    RetryRefused();
    if (pending_) recoveryTimer_.Stop();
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
    // A copy that waits for an answer keeps other edits than these, and one
    // another window keeps is that window's.
    const std::string key = Usable() ? KeyOf(window_.CurrentZolt()) : key_;
    if (!key.empty() && Mine(key) && !waiting_.count(key)) RecoveryStore::Remove(key);
    copyOnDisk_ = false;
    lastCopied_.reset();
    offerDue_ = false;
    if (!key.empty()) LetGo(key);
}

void EditHistory::DiscardOfflineRecovery(int productCode) {
    const std::string key = RecoveryStore::OfflineKey(productCode);
    JoinWriter();
    if (pending_ && pending_->key == key) {
        recoveryTimer_.Stop();
        pending_.reset();
    }
    if (Mine(key) && !waiting_.count(key)) RecoveryStore::Remove(key);
    if (key == key_) {
        copyOnDisk_ = false;
        lastCopied_.reset();
        refused_.reset();
    }
    // The work is given up: another window may keep its own.
    const auto lock = locks_.find(key);
    if (lock != locks_.end() && !waiting_.count(key) && !(pending_ && pending_->key == key)) lock->second.Release();
}

void EditHistory::OfferRecovery() {
    if (!offerDue_) return;
    offerDue_ = false;
    if (!Usable()) return;
    const bool offline = window_.CurrentViewState() == QELUIApp::ViewState::Offline;
    if (offline != OfflineMode) return;
    if (KeyOf(window_.CurrentZolt()) != key_) return;
    // Only a copy this window holds the lock of is asked about.
    if (const auto lock = locks_.find(key_); lock != locks_.end() && lock->second.Held()) OfferCurrentCopy(offline);
    // The copies moved aside when newer edits came while they waited.
    if (Usable() && KeyOf(window_.CurrentZolt()) == key_) OfferEarlierCopies();
}

void EditHistory::OfferCurrentCopy(bool offline) {
    Zolt& zolt = window_.CurrentZolt();
    // Asked now: answered, or left waiting again.
    waiting_.erase(key_);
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
    // A copy of an earlier version's format cannot tell what the Zolt held
    // when the edits began: asked about as when the Zolt changed.
    const bool zoltChanged = !copy.KnowsItsStart() ||
                             (!offline && copy.baseFingerprint != ConfigurationFingerprint(zolt.deviceConfig));
    if (zoltChanged) {
        if (!AskAboutChangedZolt(zolt, copy)) return;
    } else {
        const wxDateTime when(static_cast<time_t>(copy.savedAt));
        const wxString question =
            wxString::Format("Qel kept unsaved changes for %s from %s, %s. Restore them?",
                             wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime());
        // Only No gives them up; closing the question (Escape) leaves them.
        wxMessageDialog dialog(&window_, question, "Unsaved Changes", wxYES_NO | wxYES_DEFAULT);
        const int answer = dialog.ShowModal();
        if (answer == wxID_NO) {
            DiscardRecovery();
            return;
        }
        if (answer != wxID_YES) {
            LeaveWaiting();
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

void EditHistory::OfferEarlierCopies() {
    const std::string current = key_;
    for (const std::string& key : RecoveryStore::EarlierKeys(current)) {
        if (!Usable() || KeyOf(window_.CurrentZolt()) != current) return;
        // One another window is asking about now is that window's.
        RecoveryStore::CopyLock lock;
        if (lock.Take(key) != RecoveryStore::CopyLock::Outcome::Held) continue;
        Zolt& zolt = window_.CurrentZolt();
        RecoveryCopy copy;
        bool found = false;
        std::string why;
        const RecoveryProblem problem = RecoveryStore::Load(key, zolt.usbSerial, zolt.status.productCode,
                                                            zolt.deviceConfig.fileCapacity, copy, found, &why);
        if (!found) continue;
        if (problem != RecoveryProblem::None) {
            const std::string aside = RecoveryStore::SetAside(key);
            if (!aside.empty()) RecoveryStore::Remove(key + ".lock");
            wxString reason(RecoveryProblemText(problem));
            if (!why.empty()) reason += " (" + wxString::FromUTF8(why) + ")";
            window_.ShowMessage(wxString::Format(
                "Qel kept earlier unsaved changes for %s, set aside when newer changes were kept, but cannot use "
                "them: %s.%s",
                wxString(zolt.workingConfig.displayName()), reason,
                aside.empty() ? wxString() : "\n\nThey were moved to " + wxString::FromUTF8(aside) + "."));
            continue;
        }
        const wxDateTime when(static_cast<time_t>(copy.savedAt));
        const wxString question = wxString::Format(
            "Qel kept unsaved changes for %s from %s, %s. These are earlier changes, set aside when newer changes "
            "were kept.\n\nYou can export them to a configuration file, or discard them.",
            wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime());
        // Closing the question (Escape) leaves the copy for the next time.
        wxMessageDialog dialog(&window_, question, "Unsaved Changes", wxYES_NO | wxYES_DEFAULT);
        dialog.SetYesNoLabels("Export...", "Discard");
        const int answer = dialog.ShowModal();
        if (answer == wxID_NO || (answer == wxID_YES && ExportKeptCopy(zolt, copy))) {
            // Its lock goes with it, while still held, so that no other
            // window can be asking about it.
            if (RecoveryStore::Remove(key)) RecoveryStore::Remove(key + ".lock");
        }
    }
}

bool EditHistory::AskAboutChangedZolt(Zolt& zolt, const RecoveryCopy& copy) {
    const wxDateTime when(static_cast<time_t>(copy.savedAt));
    const wxString text =
        copy.KnowsItsStart()
            ? wxString::Format("Qel kept unsaved changes for %s from %s, %s, but the Qel Zolt was changed since, "
                               "by another program or computer.\n\nRestoring the kept changes also takes back "
                               "what was changed on the Qel Zolt since. You can restore them anyway, export them "
                               "to a configuration file instead, or discard them.",
                               wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime())
            : wxString::Format("Qel kept unsaved changes for %s from %s, %s, in the format of an earlier version "
                               "of Qel, which does not tell what the Qel Zolt held when they were made, nor which model of "
                               "Qel Zolt they were made for, so neither can be checked.\n\n"
                               "Restoring the kept changes may also take back what was changed on the Qel Zolt "
                               "since. You can restore them anyway, export them to a configuration file instead, "
                               "or discard them.",
                               wxString(copy.config.displayName()), when.FormatDate(), when.FormatTime());
    // Discard is a button of its own, never the default nor what closing
    // the question (Escape) answers: that leaves the copy as it is.
    wxMessageDialog dialog(&window_, text, "Unsaved Changes", wxYES_NO | wxHELP | wxNO_DEFAULT | wxICON_WARNING);
    dialog.SetYesNoLabels("Restore Anyway", "Export...");
    dialog.SetHelpLabel("Discard");
    const int answer = dialog.ShowModal();
    if (answer == wxID_YES) return true;
    if (answer == wxID_NO) {
        // Kept on disk until the export is written.
        if (ExportKeptCopy(zolt, copy))
            DiscardRecovery();
        else
            LeaveWaiting();
        return false;
    }
    if (answer == wxID_HELP)
        DiscardRecovery();
    else
        LeaveWaiting();
    return false;
}

bool EditHistory::ExportKeptCopy(Zolt& zolt, const RecoveryCopy& copy) {
    std::string path;
    if (!window_.ChooseExportFile(path)) return false;
    ExportStatus status;
    {
        // The kept work is put in place for the export only (files only on
        // the device are read from it as for any export; nothing is written
        // to it), then the Zolt's own configuration is back.
        QELUIApp::DeviceOperation operation(window_);
        const WorkingState shown{zolt.workingConfig, zolt.filesChanged};
        zolt.workingConfig = copy.config;
        zolt.workingConfig.fileCapacity = zolt.deviceConfig.fileCapacity;
        status = ExportConfiguration(zolt, path);
        zolt.workingConfig = shown.config;
        zolt.filesChanged = shown.filesChanged;
    }
    window_.ShowConfiguration();
    if (status != ExportStatus::Written) {
        window_.ShowMessage(wxString(ExportStatusMessage(status)) +
                            "\n\nThe kept changes stay and are offered again at the next start. If you make new "
                            "changes first, the kept ones are moved aside to a file of their own, and you are told "
                            "where.");
        return false;
    }
    return true;
}
