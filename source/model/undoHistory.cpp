#include "model/undoHistory.h"

namespace {

const std::wstring NoName;

bool SameFiles(const ZoltConfig& a, const ZoltConfig& b) {
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord &x = a.files[i], &y = b.files[i];
        if (x.id != y.id || x.extra != y.extra || x.uploadIncomplete != y.uploadIncomplete ||
            !SameContent(x.data, y.data))
            return false;
    }
    return true;
}

}  // namespace

bool SameWorkingState(const ZoltConfig& a, bool aFilesChanged, const ZoltConfig& b, bool bFilesChanged) {
    return aFilesChanged == bFilesChanged && a.equals(b) && SameFiles(a, b);
}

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
        if (filesAfter == 0 && filesBefore > 0) return L"Remove All Files";
        if (filesAfter < filesBefore) return L"Remove File";
        return contentChanged ? L"Replace File" : L"File Attributes";
    }
    int actionsChanged = 0;
    bool cleared = false;
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot) {
            const Action& a = after.actions.at(row, slot);
            if (before.actions.at(row, slot) == a) continue;
            ++actionsChanged;
            cleared = a.isEmpty();
        }
    if (actionsChanged == 1) return cleared ? L"Clear Action" : L"Edit Action";
    if (actionsChanged > 1) return L"Edit Actions";
    if (before.motors != after.motors) return L"Motor Settings";
    return L"Settings";
}

void UndoHistory::reset(const ZoltConfig& current, bool filesChanged) {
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
    if (SameWorkingState(now.config, now.filesChanged, after, filesChanged)) return false;
    states_.resize(position_ + 1);
    names_.resize(position_);
    if (merge && !sealed_ && position_ > 0 && names_.back() == name) {
        states_.back() = {after, filesChanged};
        // Moved back to where the step began: no step is left.
        const WorkingState& before = states_[position_ - 1];
        if (SameWorkingState(before.config, before.filesChanged, after, filesChanged)) {
            states_.pop_back();
            names_.pop_back();
            --position_;
            sealed_ = true;
        }
        return true;
    }
    states_.push_back({after, filesChanged});
    names_.push_back(name);
    ++position_;
    if (names_.size() > MaxSteps) {
        states_.erase(states_.begin());
        names_.erase(names_.begin());
        --position_;
    }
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
    return &states_[position_];
}

const WorkingState* UndoHistory::redo() {
    if (!canRedo()) return nullptr;
    ++position_;
    sealed_ = true;
    return &states_[position_];
}
