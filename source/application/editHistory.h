// Undo and Redo of the main window: the Edit menu, the steps the editing
// commands make of the working configuration of the Zolt on show, the "*" of
// the title while that configuration differs from what the Zolt holds, and the
// recovery copy of it on disk (device/recoveryStore.h), written on a thread of
// its own a couple of seconds after the last change.
#pragma once

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <optional>
#include <string>
#include <thread>

#include "model/undoHistory.h"

class QELUIApp;
class Zolt;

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
    // has one; an unusable copy is set aside with a message.
    void OfferRecovery();
    // Deletes the recovery copy of the Zolt on show (the user gave up its
    // changes, or its defaults were restored).
    void DiscardRecovery();
    // Writes a copy still waiting for its time now.
    void FlushRecovery();
    // Delay between the last change and the copy.
    static constexpr int RecoveryDelayMs = 2000;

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
    void JoinWriter();

    struct PendingCopy {
        int32_t serial = 0;
        int productCode = 0;
        WorkingState state;
    };

    QELUIApp& window_;
    wxMenu* menu_ = nullptr;
    wxMenuItem* undoItem_ = nullptr;
    wxMenuItem* redoItem_ = nullptr;
    UndoHistory history_;
    int32_t serial_ = 0;      // the Zolt the history belongs to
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
};
