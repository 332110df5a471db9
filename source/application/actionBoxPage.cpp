#include "application/actionBoxPage.h"

#include <wx/msgdlg.h>

#include "application/eventBoxes.h"
#include "application/qelUIApp.h"
#include "model/vocabulary.h"
#include "ui/editActionDialog.h"

namespace {

// "Edit..." button ids and their events.
struct EditButton {
    int editId;
    int event;
};
constexpr EditButton EditButtons[] = {
    {ID_EDIT_LEFT_RIGHT_BUTTON, 0},
    {ID_EDIT_LEFT_BUTTON, 1},
    {ID_EDIT_RIGHT_BUTTON, 2},
    {ID_EDIT_LEFT_WHEEL_INCREMENT, 3},
    {ID_EDIT_LEFT_WHEEL_DECREMENT, 4},
    {ID_EDIT_RIGHT_WHEEL_INCREMENT, 5},
    {ID_EDIT_RIGHT_WHEEL_DECREMENT, 6},
    {ID_EDIT_LEFT_JOYSTICK_FORWARD, 7},
    {ID_EDIT_LEFT_JOYSTICK_REVERSE, 8},
    {ID_EDIT_RIGHT_JOYSTICK_FORWARD, 9},
    {ID_EDIT_RIGHT_JOYSTICK_REVERSE, 10},
    {ID_EDIT_LEFT_JOYSTICK_CENTER, 11},
    {ID_EDIT_RIGHT_JOYSTICK_CENTER, 12},
    {ID_EDIT_BEACON_BUTTON, 13},
};

}  // namespace

int ActionBoxPage::EventOfEditButton(int editId) {
    for (const EditButton& button : EditButtons)
        if (button.editId == editId) return button.event;
    if (editId >= ID_EDIT_STARTUP_1 && editId < ID_EDIT_STARTUP_1 + StartupActions)
        return FirstStartupSlot + editId - ID_EDIT_STARTUP_1;
    return -1;
}

ActionBoxPage::ActionBoxPage(QELUIApp& window, AppFrameTemplate& frame, int firstEvent, int lastEvent)
    : window_(window), frame_(frame), firstEvent_(firstEvent), lastEvent_(lastEvent) {}

std::vector<AppFrameTemplate::EventBox*> ActionBoxPage::Boxes() const {
    // A box has its edit id once its page is built.
    std::vector<AppFrameTemplate::EventBox*> boxes;
    for (AppFrameTemplate::EventBox& box : frame_.m_eventBoxes) {
        const int event = EventOfEditButton(box.editId);
        if (event >= firstEvent_ && event <= lastEvent_) boxes.push_back(&box);
    }
    return boxes;
}

void ActionBoxPage::ShowSummaries(const Zolt& zolt) {
    const ZoltConfig& config = zolt.workingConfig;
    const std::vector<FileNameEntry> files = FileNames(config.files);
    for (AppFrameTemplate::EventBox* box : Boxes()) {
        const int event = EventOfEditButton(box->editId);
        const std::wstring summary = actionSummary(files, config.actions.at(RowOfEvent(event), event));
        // One line per part of the action. The start-up page stacks four boxes
        // in a column and has room for two lines each: there the parts beyond
        // the first share the second line (shortened with "..." when too long),
        // and the tool tip holds the whole summary.
        const std::vector<std::wstring> lines = SummaryLines(summary, SummaryLineRoom(event));
        wxString shown;
        for (size_t i = 0; i < lines.size(); ++i) shown += (i ? "\n" : "") + wxString(lines[i]);
        const wxString whole(summary);
        if (box->summary->GetLabel() != shown) box->summary->SetLabel(shown);
        if (box->summary->GetToolTipText() != whole) box->summary->SetToolTip(whole);
        // The summary keeps a fixed size; it is given the height of its lines.
        const int height = static_cast<int>(lines.size()) * box->summary->GetCharHeight() + 2;
        if (box->summary->GetMinSize().y != height) box->summary->SetMinSize(wxSize(-1, height));
    }
}

void ActionBoxPage::EditEvent(int event) {
    Zolt& zolt = window_.CurrentZolt();
    Action& slot = zolt.workingConfig.actions.at(RowOfEvent(event), event);
    EditActionDialog dialog(&window_, zolt, slot, wxString(eventName(event)));
    if (dialog.ShowModal() != wxID_OK) return;
    slot = dialog.GetAction();
    window_.RefreshActionSummaries();
    window_.RefreshFileList(0);  // the dialog may have added files
}

bool ActionBoxPage::Confirm(const char* caption, const char* text) {
    return wxMessageBox(text, caption, wxYES_NO, &window_) == wxYES;
}
