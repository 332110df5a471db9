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
