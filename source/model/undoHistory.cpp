/*
 * Compares configurations, names the differences and keeps a linear undo list. The list holds one
 * more state than it has names: position_ is the current state, the name before it belongs to the
 * step Undo takes back, and the name at it to the step Redo makes again. Nothing is recorded until
 * reset has supplied a starting state. One table of page controls drives the splitting of a change
 * into steps, and NameOfChange falls back on that splitting when neither files nor actions differ.
 */
#include "model/undoHistory.h"

namespace {

// undoName and redoName return references, so their empty answer has to be an object that outlives
// the call.
const std::wstring NoName;

// Compares slot by slot, so the same files in another order count as different. It adds to
// ZoltConfig::equals the points a save also depends on.
bool SameFiles(const ZoltConfig& a, const ZoltConfig& b) {
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord &x = a.files[i], &y = b.files[i];
        if (x.id != y.id || x.extra != y.extra || x.uploadIncomplete != y.uploadIncomplete ||
            !SameContent(x.data, y.data))
            return false;
    }
    return true;
}

// A page control and the field it edits, in both motors for the Motor page.
struct ControlField {
    const wchar_t* name;
    bool continuous;
    bool (*same)(const ZoltConfig&, const ZoltConfig&);
    void (*take)(ZoltConfig&, const ZoltConfig&);
};

#define SETTING(label, field, continuous)                                                       \
    ControlField {                                                                              \
        label, continuous, [](const ZoltConfig& a, const ZoltConfig& b) { return a.field == b.field; }, \
            [](ZoltConfig& to, const ZoltConfig& from) { to.field = from.field; }               \
    }
#define MOTOR(label, field, continuous)                                                                \
    ControlField {                                                                                     \
        label, continuous,                                                                             \
            [](const ZoltConfig& a, const ZoltConfig& b) {                                             \
                return a.motors[0].field == b.motors[0].field && a.motors[1].field == b.motors[1].field; \
            },                                                                                         \
            [](ZoltConfig& to, const ZoltConfig& from) {                                               \
                to.motors[0].field = from.motors[0].field;                                             \
                to.motors[1].field = from.motors[1].field;                                             \
            }                                                                                          \
    }

// The order is also the order of the steps. The eight motor entries must stay first, because
// ControlSteps counts changed motor fields by running over indices 0 to 7.
const ControlField ControlFields[] = {
    MOTOR(L"Invert Direction", invertDirection, false),
    MOTOR(L"Torque Compensation", torqueCompensation, false),
    MOTOR(L"Power Functions Compatibility Mode", powerFunctionsMode, false),
    MOTOR(L"Acceleration", acceleration, true),
    MOTOR(L"Deceleration", deceleration, true),
    MOTOR(L"Minimum Speed", minSpeed, true),
    MOTOR(L"Midpoint Speed", midSpeed, true),
    MOTOR(L"Maximum Speed", maxSpeed, true),
    SETTING(L"Status LED", statusLedOn, false),
    SETTING(L"Power Saving", powerDownMode, false),
    SETTING(L"Volume Change Beep", volumeBeep, false),
    SETTING(L"Automatic Level Control", autoLevelControl, false),
    SETTING(L"Startup Volume", startupVolume, true),
    SETTING(L"Bass Level", bassLevel, true),
    SETTING(L"Treble Level", trebleLevel, true),
};
#undef SETTING
#undef MOTOR

}  // namespace

std::vector<ControlStep> ControlSteps(const ZoltConfig& before, const ZoltConfig& after) {
    // Only the controls' fields may differ.
    ZoltConfig rest = after;
    // Every control's field is set back to its old value; if the result still differs from the old
    // configuration, something other than a page control changed.
    for (const ControlField& field : ControlFields) field.take(rest, before);
    if (!rest.equals(before) || !SameFiles(rest, before)) return {};
    std::vector<ControlStep> steps;
    // Checking "Identical Motor Configurations" copies the shown motor onto
    // the other at once: several fields of one motor in one change.
    if (before.motors[0] != before.motors[1] && after.motors[0] == after.motors[1]) {
        int changed = 0;
        for (int f = 0; f < 8; ++f)
            if (!ControlFields[f].same(before, after)) ++changed;
        // If motor A has acceleration 3 and deceleration 4 and motor B has 5 and 6, making both 3
        // and 4 changes two fields and gives one step. With a single field changed, the loop below
        // names the step after that control instead.
        if (changed > 1) {
            ZoltConfig identical = before;
            identical.motors = after.motors;
            steps.push_back({L"Identical Motor Configurations", false, identical});
        }
    }
    // Starting from the identical-motors state leaves the motor fields already equal to the final
    // ones, so the loop adds steps just for other controls.
    ZoltConfig state = steps.empty() ? before : steps.back().after;
    for (const ControlField& field : ControlFields) {
        if (field.same(state, after)) continue;
        field.take(state, after);
        // Each step holds the changes so far: with Status LED and Startup Volume both changed, the
        // first step has the new LED setting and the old volume.
        steps.push_back({field.name, field.continuous, state});
    }
    // The last step takes the final configuration itself, so parts the comparisons above do not
    // look at are carried over too.
    if (!steps.empty()) steps.back().after = after;
    return steps;
}

bool SameWorkingState(const ZoltConfig& a, bool aFilesChanged, const ZoltConfig& b, bool bFilesChanged) {
    return aFilesChanged == bFilesChanged && a.equals(b) && SameFiles(a, b);
}

// Files are looked at first, then actions, then controls, and the first group with a difference
// names the change, even if later groups differ as well.
std::wstring NameOfChange(const ZoltConfig& before, bool beforeFilesChanged, const ZoltConfig& after,
                          bool afterFilesChanged) {
    int filesBefore = 0, filesAfter = 0;
    bool contentChanged = false, recordsChanged = beforeFilesChanged != afterFilesChanged;
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord &x = before.files[i], &y = after.files[i];
        filesBefore += !x.empty();
        filesAfter += !y.empty();
        if (x.id != y.id || x.name != y.name || x.size != y.size || !SameContent(x.data, y.data))
            contentChanged = true;
        if (x.attributes != y.attributes || x.onDevice != y.onDevice ||
            x.uploadIncomplete != y.uploadIncomplete)
            recordsChanged = true;
    }
    if (contentChanged || recordsChanged) {
        if (filesAfter > filesBefore) return L"Add File";
        // This test comes before the plain removal, so going from one file to none is also named
        // "Remove All Files".
        if (filesAfter == 0 && filesBefore > 0) return L"Remove All Files";
        if (filesAfter < filesBefore) return L"Remove File";
        // With an equal number of files, a new name, size, id or content counts as a replacement;
        // a difference in marks, attributes or the pending erase alone gives the other name.
        return contentChanged ? L"Replace File" : L"File Attributes";
    }
    int actionsChanged = 0;
    bool cleared = false;
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot) {
            const Action& a = after.actions.at(row, slot);
            if (before.actions.at(row, slot) == a) continue;
            ++actionsChanged;
            // Holds the state of the last changed action, so it is used below only when exactly
            // one changed.
            cleared = a.isEmpty();
        }
    if (actionsChanged == 1) return cleared ? L"Clear Action" : L"Edit Action";
    if (actionsChanged > 1) return L"Edit Actions";
    const std::vector<ControlStep> controls = ControlSteps(before, after);
    if (controls.size() == 1) return controls.front().name;
    if (before.motors != after.motors) return L"Motor Settings";
    return L"Settings";
}

void UndoHistory::reset(const ZoltConfig& current, bool filesChanged) {
    // The old states are destroyed before the new one is copied in, so the argument must not refer
    // to a state of this history.
    clear();
    states_.push_back({current, filesChanged});
}

void UndoHistory::clear() {
    states_.clear();
    names_.clear();
    position_ = 0;
    sealed_ = true;
}

bool UndoHistory::record(const std::wstring& name, const ZoltConfig& after, bool filesChanged, bool merge) {
    if (!active()) return false;
    const WorkingState& now = states_[position_];
    // This comes before the redo part is cut off, so a command that changed nothing keeps the redo
    // steps.
    if (SameWorkingState(now.config, now.filesChanged, after, filesChanged)) return false;
    states_.resize(position_ + 1);
    names_.resize(position_);
    if (merge && !sealed_ && position_ > 0 && names_.back() == name) {
        // Merging overwrites the top state and leaves the one before it alone, so one undo goes
        // back to where the slider move began.
        states_.back() = {after, filesChanged};
        // Moved back to where the step began: no step is left.
        const WorkingState& before = states_[position_ - 1];
        if (SameWorkingState(before.config, before.filesChanged, after, filesChanged)) {
            states_.pop_back();
            names_.pop_back();
            --position_;
            // A volume dragged from 50 to 60 and back to 50 leaves no step. Sealing keeps the next
            // change from merging into an older step that happens to have the same name.
            sealed_ = true;
        }
        return true;
    }
    states_.push_back({after, filesChanged});
    names_.push_back(name);
    ++position_;
    // The 501st step drops the oldest state with its name, and the position moves down with them.
    // State 1 becomes the new start, so the first step can no longer be undone.
    if (names_.size() > MaxSteps) {
        states_.erase(states_.begin());
        names_.erase(names_.begin());
        --position_;
    }
    // Only a step recorded with merge stays open for later changes; a plain step is closed at
    // once.
    sealed_ = !merge;
    return true;
}

const std::wstring& UndoHistory::undoName() const {
    return canUndo() ? names_[position_ - 1] : NoName;
}

const std::wstring& UndoHistory::redoName() const {
    return canRedo() ? names_[position_] : NoName;
}

const WorkingState* UndoHistory::undo() {
    if (!canUndo()) return nullptr;
    --position_;
    sealed_ = true;
    // The pointer goes into the vector, so it holds only until the history is next recorded to,
    // reset or cleared.
    return &states_[position_];
}

const WorkingState* UndoHistory::redo() {
    if (!canRedo()) return nullptr;
    ++position_;
    sealed_ = true;
    return &states_[position_];
}
