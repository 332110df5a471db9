// Undo and Redo of the main window: the Edit menu, the steps the editing
// commands make of the working configuration of the Zolt on show, the "*" of
// the title while that configuration differs from what the Zolt holds, and the
// recovery copy of it on disk (device/recoveryStore.h), written on a thread of
// its own at most a couple of seconds after the first change it does not hold
// yet, however often changes come. The virtual Zolts of offline mode keep
// copies too, one per model.
#pragma once

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "device/recoveryStore.h"
#include "model/undoHistory.h"

class QELUIApp;
class Zolt;
class wxInfoBar;
struct RecoveryCopy;

class EditHistory : public wxEvtHandler {
  public:
    // Puts the Edit menu on the window's menu bar, after the File menu.
    explicit EditHistory(QELUIApp& window);
    ~EditHistory() override;

    // An editing command: whatever it changes in the working configuration
    // becomes one step of this name when the scope ends.
    class Step {
      public:
        Step(QELUIApp& window, const wchar_t* name);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

      private:
        EditHistory& history_;
    };

    // The window shows a Zolt's configuration afresh (a load, a switch of
    // Zolt, a view without a configuration): the history starts over. With
    // `keptWork`, the work of the same Zolt came back after a rediscovery and
    // its history goes on.
    void ZoltShown(bool usable, bool keptWork);
    // The Zolt now holds what the window shows (a save), or the device has
    // carried out a command at once (rename, raw command): nothing before it
    // can be undone.
    void StartOver();
    // The Zolt took a new name at once (a rename): every step keeps it, and
    // the steps stay.
    void NameTaken(const std::array<uint8_t, ZoltNameLength>& name);

    // Takes changes of the page controls into the configuration as a step of
    // their own, then refreshes the title and the menu.
    void Update();
    void Undo();
    void Redo();

    const UndoHistory& History() const { return history_; }
    wxMenu* Menu() const { return menu_; }
    // True while the working configuration differs from what the Zolt holds.
    bool Unsaved() const;

    // Asks whether to restore the recovery copy of the Zolt on show, if it
    // has one; an unusable copy is set aside with a message. A question
    // closed without an answer (Escape) leaves the copy as it is, offered
    // again when the Zolt is shown next; only Discard or No removes it.
    // Then the copies moved aside earlier are offered, to export or discard.
    void OfferRecovery();
    // Deletes the recovery copy of the Zolt on show (the user gave up its
    // changes, or its defaults were restored).
    void DiscardRecovery();
    // Deletes the copy of a virtual Zolt of offline mode (its work was
    // exported or given up).
    void DiscardOfflineRecovery(int productCode);
    // Offline mode begins: each virtual Zolt's copy is offered once, when it
    // is first shown.
    void OfflineModeStarted();
    // Writes a copy still waiting for its time now.
    void FlushRecovery();
    // The window is about to close without asking (a signal, a logout): the
    // changes of the controls are taken in and the copy of what is unsaved,
    // however recent, is written now, on this thread.
    void KeepNow();
    // Delay between the first change a copy does not hold and the copy.
    static constexpr int RecoveryDelayMs = 2000;
    // Changes of one slider or number field closer together than this (or
    // made while the mouse button is held) are one step.
    static constexpr int ControlRunMs = 1500;
    // The problem shown when copies cannot be written, or "" (for tests).
    const wxString& CopyProblemShown() const { return copyProblemShown_; }
    // The bar across the top of the window that shows it, once shown.
    wxInfoBar* ProblemBar() const { return problemBar_; }
    const wxString& BarText() const { return barText_; }
    // What identifies a Zolt's copy: its serial number, or its model offline.
    static std::string KeyOf(const Zolt& zolt);

  private:
    void OnIdle(wxIdleEvent& event);
    void OnMenu(wxCommandEvent& event);
    bool Usable() const;
    // Records the changes made since the last step under `name`.
    void RecordChanges(const std::wstring& name, bool merge);
    void Apply(const WorkingState& state);
    void Refresh();
    void ScheduleRecovery();
    void OnRecoveryTimer(wxTimerEvent& event);
    void StartWriter();
    void RetryRefused();
    void JoinWriter();
    // The writer's outcome, on the window's thread: a failure is shown once
    // until a copy is written again.
    void TakeWriterResult();
    void ShowCopyProblem(const std::string& why);
    // The question for a copy made from a configuration the Zolt no longer
    // holds; false when the copy is not to be restored.
    // The question about the copy under the key of the Zolt on show.
    void OfferCurrentCopy(bool offline);
    // Offers the copies moved aside from the key of the Zolt on show, newest
    // first, to export or discard; closing a question leaves its copy for
    // the next time.
    void OfferEarlierCopies();
    bool AskAboutChangedZolt(Zolt& zolt, const RecoveryCopy& copy);
    bool ExportKeptCopy(Zolt& zolt, const RecoveryCopy& copy);
    // The copy under the key of the Zolt on show stays unanswered: it is not
    // written over, and it is offered again when the Zolt is shown next.
    void LeaveWaiting();
    // True when this process may offer, write and remove the copy under
    // `key`: it holds the copy's lock. A lock that cannot be taken at all is
    // shown in the bar, and the copy is left alone.
    bool Mine(const std::string& key);
    // Lets the lock of `key` go once this window keeps neither a copy nor
    // unsaved edits under it, so that another window's edits can be kept.
    void LetGo(const std::string& key);
    void ShowBar(const wxString& text, int icon);
    void FitMinimumToBar();

    struct PendingCopy {
        std::string key;
        int32_t serial = 0;
        int productCode = 0;
        uint32_t baseFingerprint = 0;
        WorkingState state;
    };

    QELUIApp& window_;
    wxMenu* menu_ = nullptr;
    wxMenuItem* undoItem_ = nullptr;
    wxMenuItem* redoItem_ = nullptr;
    UndoHistory history_;
    std::string key_;         // the Zolt the history belongs to (KeyOf)
    uint32_t baseFingerprint_ = 0;  // of its configuration as last loaded or saved
    bool usable_ = false;     // a configuration is on show
    bool realigned_ = false;  // the device's records were read again since the steps began
    int openSteps_ = 0;
    std::wstring stepName_;

    wxTimer recoveryTimer_;
    std::optional<PendingCopy> pending_;      // waiting for its time
    std::optional<WorkingState> lastCopied_;  // what the copy on disk holds
    bool copyOnDisk_ = false;                 // the Zolt on show has a copy of this run's or an accepted one
    bool offerDue_ = false;                   // the question about a copy is still to come
    std::thread writer_;
    std::set<std::string> offlineOffered_;  // virtual Zolts whose copy was offered since offline mode began
    // Copies on disk that wait for an answer (the question was closed, or
    // their export did not happen): moved aside before a new copy of the
    // same key is written.
    std::set<std::string> waiting_;
    // The locks of the copies this window keeps; keys whose lock another
    // process holds, and those of them the user was told about.
    std::map<std::string, RecoveryStore::CopyLock> locks_;
    std::set<std::string> busy_, busyTold_;
    // Keys whose lock cannot be taken at all (the user was told).
    std::set<std::string> lockFailed_;
    std::optional<WorkingState> refused_;  // not kept: another process holds the copy

    // A control's run of changes (see ControlRunMs).
    std::chrono::steady_clock::time_point lastControlChange_{};
    wxWindow* lastControlFocus_ = nullptr;

    // The writer thread's outcome.
    std::mutex writerMutex_;
    bool writerDone_ = false;
    bool writerFailed_ = false;
    std::string writerWhy_;
    bool copyFailing_ = false;  // the last copy failed and the user was told
    wxString copyProblemShown_;
    wxInfoBar* problemBar_ = nullptr;
    wxString barText_;  // what the bar shows last
    int barRaise_ = 0;  // what the bar adds to the window's smallest height now
    wxString notice_;   // where earlier changes were moved, when the bar said so
};
