// The Speed Remote, Dual Joystick and Startup pages: the user sees what each
// remote event and start-up slot does, edits, clears and swaps actions, tries
// remote buttons on the Zolt and configures a wheel or joystick in one go.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "application/qelUIApp.h"
#include "device/protocol.h"
#include "model/vocabulary.h"
#include "ui/editActionDialog.h"

int QuickConfigureTarget = 0;

namespace {

constexpr int PageSpeedRemote = 0;
constexpr int PageDualJoystick = 1;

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

// The live areas of the remote pictures (240 x 240). Zones 0 to 9 are the
// buttons a click presses on the Zolt; zones 10 to 13 the wheels and
// joysticks a right click configures.
enum class ZoneKind { Button, Increment, Decrement, Wheel };
struct HotZone {
    int page;
    wxRect rects[2];
    int rectCount;
    ZoneKind kind;
    int clickCode;
};
const HotZone HotZoneTable[14] = {
    {PageSpeedRemote, {{53, 116, 20, 20}}, 1, ZoneKind::Button, 4},      // left button
    {PageSpeedRemote, {{167, 116, 20, 20}}, 1, ZoneKind::Button, 8},     // right button
    {PageSpeedRemote, {{30, 36, 66, 33}}, 1, ZoneKind::Increment, 12},   // left wheel increment
    {PageSpeedRemote, {{30, 69, 66, 33}}, 1, ZoneKind::Decrement, 16},   // left wheel decrement
    {PageSpeedRemote, {{145, 36, 66, 33}}, 1, ZoneKind::Increment, 20},  // right wheel increment
    {PageSpeedRemote, {{145, 69, 66, 33}}, 1, ZoneKind::Decrement, 24},  // right wheel decrement
    {PageDualJoystick, {{36, 74, 20, 15}, {156, 64, 16, 28}}, 2, ZoneKind::Increment, 28},  // left forward
    {PageDualJoystick, {{36, 89, 20, 15}, {156, 92, 16, 28}}, 2, ZoneKind::Decrement, 32},  // left reverse
    {PageDualJoystick, {{76, 74, 20, 15}, {195, 64, 16, 28}}, 2, ZoneKind::Increment, 36},  // right forward
    {PageDualJoystick, {{76, 89, 20, 15}, {195, 92, 16, 28}}, 2, ZoneKind::Decrement, 40},  // right reverse
    {PageSpeedRemote, {{30, 36, 66, 66}}, 1, ZoneKind::Wheel, 0},                           // left wheel
    {PageSpeedRemote, {{145, 36, 66, 66}}, 1, ZoneKind::Wheel, 0},                          // right wheel
    {PageDualJoystick, {{36, 74, 20, 30}, {156, 64, 16, 56}}, 2, ZoneKind::Wheel, 0},       // left joystick
    {PageDualJoystick, {{76, 74, 20, 30}, {195, 64, 16, 56}}, 2, ZoneKind::Wheel, 0},       // right joystick
};
constexpr int FirstConfigureZone = 10;

const char* const QuickConfigureTitles[4] = {"Configure Left Wheel as...", "Configure Right Wheel as...",
                                             "Configure Left Joystick as...",
                                             "Configure Right Joystick as..."};

// The three actions of a quick configuration: increment or forward,
// decrement or reverse, centre (joysticks only).
std::array<Action, 3> QuickConfiguration(int id) {
    std::array<Action, 3> actions;  // each starts reset: empty
    auto motor = [](Action& a, int output, int motorAction) {
        a.setMotorAction(motorAction);
        a.motorOutput = output;
    };
    switch (id) {
        case 1:  // Volume Control
            actions[0].setSoundAction(11);
            actions[1].setSoundAction(12);
            break;
        case 2:  // Brightness Control
            for (int i = 0; i < 2; ++i) {
                actions[i].lightAction = LightIndividual;
                actions[i].setLightEffect(i == 0 ? 17 : 18);
                actions[i].lights.fill(1);
            }
            break;
        case 3:  // Motor A/B speed control (bi-dir)
        case 4:
            motor(actions[0], id - 3, 1);
            motor(actions[1], id - 3, 2);
            actions[0].motorParams[0].value = actions[1].motorParams[0].value = 2;
            break;
        case 5:  // Motor A/B speed control (one way)
        case 6:
            motor(actions[0], id - 5, 5);
            motor(actions[1], id - 5, 6);
            actions[0].motorParams[0].value = actions[1].motorParams[0].value = 2;
            break;
        case 7:  // Motor A/B set speed
        case 8:
            motor(actions[0], id - 7, 3);
            actions[0].motorParams[0].value = 0;  // 100%
            motor(actions[1], id - 7, 3);
            actions[1].motorParams[0].value = 14;  // -100%
            motor(actions[2], id - 7, 7);
            break;
        default:
            break;
    }
    for (Action& a : actions) a.clearUnusedParameters();
    return actions;
}

}  // namespace

int QELUIApp::EventOfEditButton(int editId) {
    for (const EditButton& button : EditButtons)
        if (button.editId == editId) return button.event;
    if (editId >= ID_EDIT_STARTUP_1 && editId < ID_EDIT_STARTUP_1 + StartupActions)
        return FirstStartupSlot + editId - ID_EDIT_STARTUP_1;
    return -1;
}

int QELUIApp::RowOfEvent(int event) const {
    if (event >= 0 && event <= 6) return speedChannel_;
    if (event >= 7 && event <= 13) return joystickChannel_;
    return 0;
}

void QELUIApp::RefreshActionSummaries() {
    ZoltConfig& config = CurrentZolt().workingConfig;
    const std::vector<FileNameEntry> files = FileNames(config.files);
    for (EventBox& box : m_eventBoxes) {
        const int event = EventOfEditButton(box.editId);
        if (event < 0) continue;
        const wxString summary(actionSummary(files, config.actions.at(RowOfEvent(event), event)));
        // One line per part of the action. The start-up page stacks four boxes
        // in a column and has room for two lines each: there the parts beyond
        // the first share the second line (shortened with "..." when too long),
        // and the tool tip holds the whole summary.
        const size_t maxLines = event >= FirstStartupSlot ? 2 : 3;
        wxArrayString parts = wxSplit(summary, '\n', '\0');
        while (parts.size() > maxLines) {
            parts[parts.size() - 2] += "; " + parts.back();
            parts.pop_back();
        }
        const wxString shown = wxJoin(parts, '\n', '\0');
        if (box.summary->GetLabel() != shown) box.summary->SetLabel(shown);
        if (box.summary->GetToolTipText() != summary) box.summary->SetToolTip(summary);
        // The summary keeps a fixed size; it is given the height of its lines.
        const int lines = static_cast<int>(parts.size());
        const int height = lines * box.summary->GetCharHeight() + 2;
        if (box.summary->GetMinSize().y != height) box.summary->SetMinSize(wxSize(-1, height));
    }
    for (wxWindow* page : {static_cast<wxWindow*>(m_speedRemotePage), static_cast<wxWindow*>(m_joystickPage),
                           static_cast<wxWindow*>(m_startupPage)})
        page->Layout();
    AppFrameTemplate::ArrangeRemoteGrid(m_speedRemoteGrid);
    AppFrameTemplate::ArrangeRemoteGrid(m_joystickRemoteGrid);
}

void QELUIApp::OnChannelSelected(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= ID_SPEED_CHANNEL_1 && id < ID_SPEED_CHANNEL_1 + 4)
        speedChannel_ = id - ID_SPEED_CHANNEL_1;
    else if (id >= ID_JOYSTICK_CHANNEL_1 && id < ID_JOYSTICK_CHANNEL_1 + 4)
        joystickChannel_ = id - ID_JOYSTICK_CHANNEL_1;
    RefreshActionSummaries();
}

void QELUIApp::OnEditAction(wxCommandEvent& event) {
    int eventIndex = EventOfEditButton(event.GetId());
    if (eventIndex < 0) eventIndex = 1;
    Zolt& zolt = CurrentZolt();
    Action& slot = zolt.workingConfig.actions.at(RowOfEvent(eventIndex), eventIndex);
    EditActionDialog dialog(this, zolt, slot, wxString(eventName(eventIndex)));
    if (dialog.ShowModal() != wxID_OK) return;
    slot = dialog.GetAction();
    RefreshActionSummaries();
    RefreshFileList(0);  // the dialog may have added files
}

void QELUIApp::OnClearActions(wxCommandEvent& event) {
    struct Clear {
        int id;
        const char* caption;
        const char* text;
    };
    static const Clear clears[] = {
        {ID_SPEED_CLEAR_ACTIONS, "Clear Speed Remote Actions",
         "This will clear all the speed remote actions for the selected channel.\nAre you sure you want to "
         "continue?"},
        {ID_JOYSTICK_CLEAR_ACTIONS, "Clear Joystick Remote Actions",
         "This will clear all the joystick remote actions for the selected channel.\nAre you sure you want "
         "to "
         "continue?"},
        {ID_STARTUP_CLEAR_ACTIONS, "Clear Startup Actions",
         "This will clear all the startup actions.\nAre you sure you want to continue?"},
        {ID_CLEAR_ALL_ACTIONS, "Clear All Actions",
         "This will clear all action on all channels, including the startup actions.\nAre you sure you want "
         "to "
         "continue?"},
    };
    const Clear* clear = nullptr;
    for (const Clear& c : clears)
        if (c.id == event.GetId()) clear = &c;
    if (!clear) return;
    if (wxMessageBox(clear->text, clear->caption, wxYES_NO, this) != wxYES) return;

    ActionTable& actions = CurrentZolt().workingConfig.actions;
    auto clearRange = [&actions](int row, int first, int last) {
        for (int slot = first; slot <= last; ++slot) actions.at(row, slot).reset();
    };
    switch (clear->id) {
        case ID_SPEED_CLEAR_ACTIONS:
            clearRange(speedChannel_, 0, 6);
            break;
        case ID_JOYSTICK_CLEAR_ACTIONS:
            clearRange(joystickChannel_, 7, 13);
            break;
        case ID_STARTUP_CLEAR_ACTIONS:
            clearRange(0, FirstStartupSlot, FirstStartupSlot + StartupActions - 1);
            break;
        default:
            for (int row = 0; row < ActionRows; ++row) clearRange(row, 0, RemoteEvents - 1);
            clearRange(0, FirstStartupSlot, FirstStartupSlot + StartupActions - 1);
            break;
    }
    RefreshActionSummaries();
}

wxMenu* QELUIApp::CreateSwapMenu(bool joystick) {
    auto* menu = new wxMenu();
    const int current = joystick ? joystickChannel_ : speedChannel_;
    for (int channel = 0; channel < 4; ++channel)
        if (channel != current)
            menu->Append(channel + 1 + (joystick ? 4 : 0), wxString::Format("Channel %d", channel + 1));
    menu->Bind(wxEVT_MENU, &QELUIApp::OnSwapChannel, this);
    return menu;
}

void QELUIApp::OnSwapWith(wxCommandEvent& event) {
    const bool joystick = event.GetId() == ID_JOYSTICK_SWAP_WITH;
    wxButton* button = joystick ? m_joystickSwapButton : m_speedSwapButton;
    std::unique_ptr<wxMenu> menu(CreateSwapMenu(joystick));
    button->PopupMenu(menu.get(), 0, 0);
}

void QELUIApp::OnSwapChannel(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id < 1 || id > 8) return;
    const bool joystick = id > 4;
    const int row = joystick ? joystickChannel_ : speedChannel_;
    const int other = joystick ? id - 5 : id - 1;
    const int first = joystick ? 7 : 0;
    ActionTable& actions = CurrentZolt().workingConfig.actions;
    for (int event = first; event < first + 7; ++event)
        std::swap(actions.at(row, event), actions.at(other, event));
    RefreshActionSummaries();
}

void QELUIApp::HitTestRemote(const wxPoint& point) {
    hotZones_.fill(false);
    const int page = m_notebook->GetSelection();
    if (page != PageSpeedRemote && page != PageDualJoystick) return;
    for (size_t zone = 0; zone < hotZones_.size(); ++zone) {
        const HotZone& z = HotZoneTable[zone];
        if (z.page != page) continue;
        for (int r = 0; r < z.rectCount; ++r)
            if (z.rects[r].Contains(point)) hotZones_[zone] = true;
    }
}

void QELUIApp::OnRemoteMouseMove(wxMouseEvent& event) {
    HitTestRemote(event.GetPosition());
    bool hand = false, cross = false;
    for (int zone = 0; zone < FirstConfigureZone; ++zone) {
        if (!hotZones_[zone]) continue;
        if (HotZoneTable[zone].kind == ZoneKind::Increment)
            hand = true;
        else
            cross = true;
    }
    remoteCursor_ = hand ? RemoteCursor::Hand : cross ? RemoteCursor::Cross : RemoteCursor::Arrow;
    if (auto* picture = dynamic_cast<wxWindow*>(event.GetEventObject()))
        picture->SetCursor(wxCursor(hand ? wxCURSOR_HAND : cross ? wxCURSOR_CROSS : wxCURSOR_ARROW));
    event.Skip();
}

void QELUIApp::OnRemoteClick(wxMouseEvent& event) {
    HitTestRemote(event.GetPosition());
    const int channel = m_notebook->GetSelection() == PageDualJoystick ? joystickChannel_ : speedChannel_;
    for (int zone = 0; zone < FirstConfigureZone; ++zone) {
        if (!hotZones_[zone]) continue;
        // A test press: its result is not checked, the status timer notices a
        // device that went away.
        CommandPacket packet(CurrentZolt().deviceIndex, Cmd::RemoteButton);
        packet.append(static_cast<uint8_t>(HotZoneTable[zone].clickCode | channel));
        Transact(packet);
    }
    event.Skip();
}

wxMenu* QELUIApp::CreateQuickConfigureMenu(int target) {
    QuickConfigureTarget = target;
    auto* menu = new wxMenu(wxString(QuickConfigureTitles[target]));
    menu->Append(1, "Volume Control");
    menu->Append(2, "Brightness Control");
    if (target < 2) {
        menu->Append(5, "Motor A Speed Control (one way)");
        menu->Append(6, "Motor B Speed Control (one way)");
        menu->Append(3, "Motor A Speed Control (bi-dir)");
        menu->Append(4, "Motor B Speed Control (bi-dir)");
    } else {
        menu->Append(7, "Motor A Set Speed");
        menu->Append(8, "Motor B Set Speed");
    }
    menu->Bind(wxEVT_MENU, &QELUIApp::OnQuickConfigure, this);
    return menu;
}

void QELUIApp::OnRemoteRightClick(wxMouseEvent& event) {
    event.Skip();
    auto* picture = dynamic_cast<wxWindow*>(event.GetEventObject());
    remoteCursor_ = RemoteCursor::Arrow;
    if (picture) picture->SetCursor(wxCursor(wxCURSOR_ARROW));
    HitTestRemote(event.GetPosition());
    int target = -1;
    for (int zone = FirstConfigureZone; zone < FirstConfigureZone + 4; ++zone)
        if (hotZones_[zone]) target = zone - FirstConfigureZone;
    if (target < 0 || !picture) return;
    std::unique_ptr<wxMenu> menu(CreateQuickConfigureMenu(target));
    picture->PopupMenu(menu.get(), event.GetPosition());
}

void QELUIApp::OnQuickConfigure(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id < 1 || id > 8) return;
    const std::array<Action, 3> actions = QuickConfiguration(id);
    ActionTable& table = CurrentZolt().workingConfig.actions;
    switch (QuickConfigureTarget) {
        case 0:
        case 1: {
            const int increment = QuickConfigureTarget == 0 ? 3 : 5;
            table.at(speedChannel_, increment) = actions[0];
            table.at(speedChannel_, increment + 1) = actions[1];
            break;
        }
        case 2:
        case 3: {
            const bool left = QuickConfigureTarget == 2;
            table.at(joystickChannel_, left ? 7 : 9) = actions[0];
            table.at(joystickChannel_, left ? 8 : 10) = actions[1];
            table.at(joystickChannel_, left ? 11 : 12) = actions[2];
            break;
        }
        default:
            return;
    }
    RefreshActionSummaries();
}
