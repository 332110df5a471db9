// The Speed Remote and Dual Joystick pages: the user sees what each remote
// event does, edits, clears and swaps actions, tries remote buttons on the
// Zolt and configures a wheel or joystick in one go.
#include "application/remotePage.h"

#include <memory>

#include "application/eventBoxes.h"
#include "application/qelUIApp.h"
#include "device/immediateCommand.h"
#include "ui/resources.h"

namespace {

constexpr int PageSpeedRemote = 0;
constexpr int PageDualJoystick = 1;
constexpr int RemotePictureSize = 240;
constexpr int LastRemoteEvent = 13;

}  // namespace

RemotePage::RemotePage(QELUIApp& window, AppFrameTemplate& frame)
    : ActionBoxPage(window, frame, 0, LastRemoteEvent),
      notebook_(frame.m_notebook),
      speedRemotePage_(frame.m_speedRemotePage),
      joystickPage_(frame.m_joystickPage),
      speedRemoteGrid_(frame.m_speedRemoteGrid),
      joystickRemoteGrid_(frame.m_joystickRemoteGrid),
      speedSwapButton_(frame.m_speedSwapButton),
      joystickSwapButton_(frame.m_joystickSwapButton) {
    speedRemotePicture_ =
        new wxGenericStaticBitmap(frame.m_speedPicturePanel, wxID_ANY, LoadResourceBitmap("SpeedRemote240px"),
                                  wxDefaultPosition, wxSize(RemotePictureSize, RemotePictureSize));
    joystickRemotePicture_ = new wxGenericStaticBitmap(
        frame.m_joystickPicturePanel, wxID_ANY, LoadResourceBitmap("JoystickRemote240px"), wxDefaultPosition,
        wxSize(RemotePictureSize, RemotePictureSize));
    for (wxGenericStaticBitmap* picture : {speedRemotePicture_, joystickRemotePicture_}) {
        picture->Bind(wxEVT_MOTION, &RemotePage::OnRemoteMouseMove, this);
        picture->Bind(wxEVT_LEFT_UP, &RemotePage::OnRemoteClick, this);
        picture->Bind(wxEVT_RIGHT_DOWN, &RemotePage::OnRemoteRightClick, this);
    }
}

int RemotePage::RowOfEvent(int event) const {
    return ::RowOfEvent(event, speedChannel_, joystickChannel_);
}

void RemotePage::show(const Zolt& zolt) {
    ShowSummaries(zolt);
    speedRemotePage_->Layout();
    joystickPage_->Layout();
    AppFrameTemplate::ArrangeRemoteGrid(speedRemoteGrid_);
    AppFrameTemplate::ArrangeRemoteGrid(joystickRemoteGrid_);
}

void RemotePage::OnChannelSelected(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= ID_SPEED_CHANNEL_1 && id < ID_SPEED_CHANNEL_1 + 4)
        speedChannel_ = id - ID_SPEED_CHANNEL_1;
    else if (id >= ID_JOYSTICK_CHANNEL_1 && id < ID_JOYSTICK_CHANNEL_1 + 4)
        joystickChannel_ = id - ID_JOYSTICK_CHANNEL_1;
    window_.RefreshActionSummaries();
}

void RemotePage::OnEditAction(wxCommandEvent& event) {
    int eventIndex = EventOfEditButton(event.GetId());
    if (eventIndex < 0) eventIndex = 1;
    EditEvent(eventIndex);
}

void RemotePage::OnClearActions(wxCommandEvent& event) {
    const bool joystick = event.GetId() == ID_JOYSTICK_CLEAR_ACTIONS;
    if (!joystick && event.GetId() != ID_SPEED_CLEAR_ACTIONS) return;
    const bool yes =
        joystick
            ? Confirm(
                  "Clear Joystick Remote Actions",
                  "This will clear all the joystick remote actions for the selected channel.\nAre you sure you want to continue?")
            : Confirm(
                  "Clear Speed Remote Actions",
                  "This will clear all the speed remote actions for the selected channel.\nAre you sure you want to continue?");
    if (!yes) return;
    ActionTable& actions = window_.CurrentZolt().workingConfig.actions;
    const int row = joystick ? joystickChannel_ : speedChannel_;
    const int first = joystick ? 7 : 0;
    for (int slot = first; slot < first + 7; ++slot) actions.at(row, slot).reset();
    window_.RefreshActionSummaries();
}

wxMenu* RemotePage::CreateSwapMenu(bool joystick) {
    auto* menu = new wxMenu();
    const int current = joystick ? joystickChannel_ : speedChannel_;
    for (int channel = 0; channel < 4; ++channel)
        if (channel != current)
            menu->Append(channel + 1 + (joystick ? 4 : 0), wxString::Format("Channel %d", channel + 1));
    menu->Bind(wxEVT_MENU, &RemotePage::OnSwapChannel, this);
    return menu;
}

void RemotePage::OnSwapWith(wxCommandEvent& event) {
    const bool joystick = event.GetId() == ID_JOYSTICK_SWAP_WITH;
    wxButton* button = joystick ? joystickSwapButton_ : speedSwapButton_;
    std::unique_ptr<wxMenu> menu(CreateSwapMenu(joystick));
    button->PopupMenu(menu.get(), 0, 0);
}

void RemotePage::OnSwapChannel(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id < 1 || id > 8) return;
    const bool joystick = id > 4;
    const int row = joystick ? joystickChannel_ : speedChannel_;
    const int other = joystick ? id - 5 : id - 1;
    const int first = joystick ? 7 : 0;
    ActionTable& actions = window_.CurrentZolt().workingConfig.actions;
    for (int slot = first; slot < first + 7; ++slot)
        std::swap(actions.at(row, slot), actions.at(other, slot));
    window_.RefreshActionSummaries();
}

std::optional<RemoteKind> RemotePage::ShownRemote() const {
    switch (notebook_->GetSelection()) {
        case PageSpeedRemote:
            return RemoteKind::Speed;
        case PageDualJoystick:
            return RemoteKind::Joystick;
        default:
            return std::nullopt;
    }
}

void RemotePage::HitTestRemote(const wxPoint& point) {
    const std::optional<RemoteKind> remote = ShownRemote();
    hotZones_ = remote ? ::HitTestRemote(*remote, point.x, point.y) : RemoteZones{};
}

void RemotePage::OnRemoteMouseMove(wxMouseEvent& event) {
    HitTestRemote(event.GetPosition());
    remoteCursor_ = CursorOverZones(hotZones_);
    if (auto* picture = dynamic_cast<wxWindow*>(event.GetEventObject()))
        picture->SetCursor(wxCursor(remoteCursor_ == RemoteCursor::Hand    ? wxCURSOR_HAND
                                    : remoteCursor_ == RemoteCursor::Cross ? wxCURSOR_CROSS
                                                                           : wxCURSOR_ARROW));
    event.Skip();
}

void RemotePage::OnRemoteClick(wxMouseEvent& event) {
    HitTestRemote(event.GetPosition());
    const int channel = ShownRemote() == RemoteKind::Joystick ? joystickChannel_ : speedChannel_;
    // A test press: its result is not checked, the status timer notices a
    // device that went away.
    for (uint8_t code : ClickCodes(hotZones_, channel)) PressRemoteButton(window_.CurrentZolt(), code);
    event.Skip();
}

wxMenu* RemotePage::CreateQuickConfigureMenu(RemoteTarget target) {
    quickConfigureTarget_ = target;
    auto* menu = new wxMenu(wxString(QuickConfigureTitle(target)));
    for (QuickPreset preset : QuickPresetsFor(target))
        menu->Append(QuickPresetMenuId(preset), wxString(QuickPresetLabel(preset)));
    menu->Bind(wxEVT_MENU, &RemotePage::OnQuickConfigure, this);
    return menu;
}

void RemotePage::OnRemoteRightClick(wxMouseEvent& event) {
    event.Skip();
    auto* picture = dynamic_cast<wxWindow*>(event.GetEventObject());
    remoteCursor_ = RemoteCursor::Arrow;
    if (picture) picture->SetCursor(wxCursor(wxCURSOR_ARROW));
    HitTestRemote(event.GetPosition());
    const std::optional<RemoteTarget> target = ConfigureTarget(hotZones_);
    if (!target || !picture) return;
    std::unique_ptr<wxMenu> menu(CreateQuickConfigureMenu(*target));
    picture->PopupMenu(menu.get(), event.GetPosition());
}

void RemotePage::OnQuickConfigure(wxCommandEvent& event) {
    const std::optional<QuickPreset> preset = QuickPresetOfMenuId(event.GetId());
    if (!preset) return;
    EditHistory::Step step(window_, L"Quick Configuration");
    ApplyQuickConfiguration(window_.CurrentZolt().workingConfig.actions, quickConfigureTarget_, *preset,
                            speedChannel_, joystickChannel_);
    window_.RefreshActionSummaries();
}
