// The undo history of the working configuration of one Zolt: every step is
// named after the command that made it ("Edit Action", "Remove File", ...) and
// keeps the configuration it left behind. Records in those states share their
// file contents, so a state costs the records, the settings and the action
// table, never the files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/zoltConfig.h"

// A working configuration with the one mark that lives beside it: whether the
// next save erases the device's files first.
struct WorkingState {
    ZoltConfig config;
    bool filesChanged = false;
};

// True when two working states are the same for the user and for a save:
// everything ZoltConfig::equals compares, the file contents, the broken-upload
// marks and the pending erase.
bool SameWorkingState(const ZoltConfig& a, bool aFilesChanged, const ZoltConfig& b, bool bFilesChanged);

// The name a change gets when no command named it (a control of the Motor or
// Settings page, a click on a remote picture): "Add File", "Remove File",
// "Remove All Files", "Replace File", "File Attributes", "Edit Action",
// "Clear Action", "Edit Actions", the name of the one page control it changed
// ("Status LED", "Acceleration", see ControlSteps), or "Motor Settings" or
// "Settings" for several.
std::wstring NameOfChange(const ZoltConfig& before, bool beforeFilesChanged, const ZoltConfig& after,
                          bool afterFilesChanged);

// One control of the Motor or Settings page that changed: the step's name,
// whether more changes of the same control go into the same step (a slider
// dragged, keystrokes in a number field), and the configuration once it and
// the controls before it in the list are changed.
struct ControlStep {
    std::wstring name;
    bool continuous = false;
    ZoltConfig after;
};
// Splits a change made with the page controls into one step per control, in
// the pages' order; the last step's configuration is `after`. Empty when
// anything else differs too (files, actions, the dialogs' settings, the
// name): that change is one step. Both motors' field is one control (the
// identical-motors mode changes both); checking "Identical Motor
// Configurations", which copies several fields at once, is one step of that
// name.
std::vector<ControlStep> ControlSteps(const ZoltConfig& before, const ZoltConfig& after);

class UndoHistory {
  public:
    // The oldest steps go once there are more.
    static constexpr size_t MaxSteps = 500;

    // Starts over from this state: no step to undo or redo.
    void reset(const ZoltConfig& current, bool filesChanged);
    // No history at all (nothing on show, or after a command the device has
    // carried out at once).
    void clear();
    bool active() const { return !states_.empty(); }

    // Records a step that led from the current state to `after`. Nothing is
    // recorded when `after` is the current state. With `merge`, a step of the
    // same name on top of the history takes the new state instead of adding
    // one (slider moves and typing make one step). Any redo is dropped.
    // True when something was recorded.
    bool record(const std::wstring& name, const ZoltConfig& after, bool filesChanged, bool merge = false);
    // The current state, as it is now, without a step: the same work after
    // its records were lined up with the device's again.
    void replaceCurrent(const ZoltConfig& current, bool filesChanged) {
        if (active()) states_[position_] = {current, filesChanged};
    }
    // Ends merging into the top step: the next change makes a step of its own.
    void seal() { sealed_ = true; }
    // The Zolt took a name at once (a rename): every state has it, so that
    // no undo or redo takes it back.
    void setNameEverywhere(const std::array<uint8_t, ZoltNameLength>& name) {
        for (WorkingState& state : states_) state.config.name = name;
    }

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ + 1 < states_.size(); }
    // Name of the step Undo or Redo would take back or make again.
    const std::wstring& undoName() const;
    const std::wstring& redoName() const;
    // Moves one step; returns the state to put in place, or null when there
    // is nothing to move to.
    const WorkingState* undo();
    const WorkingState* redo();
    // The state the history stands at.
    const WorkingState* current() const { return active() ? &states_[position_] : nullptr; }
    size_t stepCount() const { return names_.size(); }
    size_t position() const { return position_; }

  private:
    std::vector<WorkingState> states_;  // states_[k]: after step k (0: the start)
    std::vector<std::wstring> names_;   // names_[k - 1]: the name of step k
    size_t position_ = 0;
    bool sealed_ = true;
};
