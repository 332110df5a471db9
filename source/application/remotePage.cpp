// The Speed Remote and Dual Joystick pages: the user sees what each remote
// event does, edits, clears and swaps actions, tries remote buttons on the
// Zolt and configures a wheel or joystick in one go.
#include "application/remotePage.h"

#include <wx/dcclient.h>

#include <memory>
#include <vector>

#include "application/eventBoxes.h"
#include "application/qelUIApp.h"
#include "device/immediateCommand.h"
#include "ui/accessible.h"
#include "ui/resources.h"

namespace {

// Positions of the two pages in the notebook, compared with its selection in ShownRemote; they
// must follow the order of the tabs.
constexpr int PageSpeedRemote = 0;
constexpr int PageDualJoystick = 1;
constexpr int RemotePictureSize = 240;
// Events run from 0 to 13, seven for each remote: 0 to 6 belong to the speed remote, 7 to 13 to
// the joystick remote.
constexpr int LastRemoteEvent = 13;

// The "Edit..." button of the event each button zone of the pictures sends.
constexpr int ZoneEditIds[] = {
    ID_EDIT_LEFT_BUTTON,
    ID_EDIT_RIGHT_BUTTON,
    ID_EDIT_LEFT_WHEEL_INCREMENT,
    ID_EDIT_LEFT_WHEEL_DECREMENT,
    ID_EDIT_RIGHT_WHEEL_INCREMENT,
    ID_EDIT_RIGHT_WHEEL_DECREMENT,
    ID_EDIT_LEFT_JOYSTICK_FORWARD,
    ID_EDIT_LEFT_JOYSTICK_REVERSE,
    ID_EDIT_RIGHT_JOYSTICK_FORWARD,
    ID_EDIT_RIGHT_JOYSTICK_REVERSE,
};

// A remote picture that takes the keyboard: one of its zones is current and
// carries a light frame while the picture has the focus.
class RemotePicture : public wxGenericStaticBitmap {
  public:
    RemotePicture(wxWindow* parent, const wxBitmap& bitmap, RemoteKind remote)
        : zones_(KeyboardZones(remote)), kind_(remote) {
        // Made in two steps so that the toolkit window and the panel holding
        // it already see a window that takes the focus.
        Create(parent, wxID_ANY, bitmap, wxDefaultPosition, wxSize(RemotePictureSize, RemotePictureSize));
        // Bound after Create so that this handler runs ahead of the base class's own painting;
        // OnPaint does not skip the event, so the picture is drawn once, with its frame.
        Bind(wxEVT_PAINT, &RemotePicture::OnPaint, this);
        // Gaining and losing the focus both need a repaint, since the frame depends on HasFocus.
        Bind(wxEVT_SET_FOCUS, &RemotePicture::OnFocus, this);
        Bind(wxEVT_KILL_FOCUS, &RemotePicture::OnFocus, this);
    }

    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }

    // The zone's number, as opposed to current_, which is its place in the list of zones the
    // keyboard can reach.
    int Zone() const { return zones_[current_]; }
    RemoteKind Kind() const { return kind_; }
    // The middle of the current zone, where a key press acts as a click.
    wxPoint ZoneCentre() const {
        const RemoteZoneArea a = ZoneArea(Zone());
        return {a.x + a.width / 2, a.y + a.height / 2};
    }
    // The picture, with a light frame around the current zone when `focused`.
    void Draw(wxDC& dc, bool focused) const {
        // A bitmap that failed to load is left out, but the focus frame is still drawn, so the
        // keyboard stays usable.
        if (GetBitmap().IsOk()) dc.DrawBitmap(GetBitmap(), 0, 0, true);
        if (!focused) return;
        const RemoteZoneArea a = ZoneArea(Zone());
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxWHITE, 2, wxPENSTYLE_SOLID));
        // The frame sits two pixels outside the zone on each side: a zone at x 10 with width 30
        // gets a rectangle from x 8 with width 34.
        dc.DrawRectangle(a.x - 2, a.y - 2, a.width + 4, a.height + 4);
    }
    void Step(int by) {
        const int count = static_cast<int>(zones_.size());
        // Wraps at both ends. The remainder of a negative number is negative in C++, hence the
        // added count: with 8 zones, stepping by -1 from 0 gives -1, then 7, then 7. The list must
        // hold at least one zone, because its size is the divisor.
        current_ = ((current_ + by) % count + count) % count;
        Refresh();
    }

  private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        Draw(dc, HasFocus());
    }
    void OnFocus(wxFocusEvent& event) {
        // Redraws the frame and passes the event on, so that the toolkit's own focus handling
        // still takes place.
        Refresh();
        event.Skip();
    }

    std::vector<int> zones_;
    RemoteKind kind_;
    int current_ = 0;
};

}  // namespace

// Sets up the speed remote only. The joystick page's controls arrive later through
// AttachJoystickPage, and until then joystickPage_ is null and show leaves that page alone.
RemotePage::RemotePage(QELUIApp& window, AppFrameTemplate& frame)
    : ActionBoxPage(window, frame, 0, LastRemoteEvent),
      notebook_(frame.m_notebook),
      speedRemotePage_(frame.m_speedRemotePage),
      speedRemoteGrid_(frame.m_speedRemoteGrid),
      speedSwapButton_(frame.m_speedSwapButton) {
    // The picture is a child of its panel, which destroys it; the page keeps a plain pointer and
    // must not delete it.
    speedRemotePicture_ = new RemotePicture(frame.m_speedPicturePanel, LoadResourceBitmap("SpeedRemote240px"),
                                            RemoteKind::Speed);
    BindPicture(speedRemotePicture_);
    NamePicture(speedRemotePicture_);
}

void RemotePage::AttachJoystickPage(AppFrameTemplate& frame) {
    // A second call does nothing, which keeps a second picture from being put on the panel.
    if (joystickPage_) return;
    joystickPage_ = frame.m_joystickPage;
    joystickRemoteGrid_ = frame.m_joystickRemoteGrid;
    joystickSwapButton_ = frame.m_joystickSwapButton;
    joystickRemotePicture_ = new RemotePicture(
        frame.m_joystickPicturePanel, LoadResourceBitmap("JoystickRemote240px"), RemoteKind::Joystick);
    BindPicture(joystickRemotePicture_);
    NamePicture(joystickRemotePicture_);
}

// The mouse and key events are handled by the page rather than the picture, because the page holds
// the selected channels and the zones last hit.
void RemotePage::BindPicture(wxGenericStaticBitmap* picture) {
    picture->Bind(wxEVT_MOTION, &RemotePage::OnRemoteMouseMove, this);
    picture->Bind(wxEVT_LEFT_UP, &RemotePage::OnRemoteClick, this);
    picture->Bind(wxEVT_RIGHT_DOWN, &RemotePage::OnRemoteRightClick, this);
    picture->Bind(wxEVT_KEY_DOWN, &RemotePage::OnRemoteKey, this);
}

int RemotePage::RowOfEvent(int event) const {
    // The leading :: is needed: the member has the same name and would otherwise hide the free
    // function.
    return ::RowOfEvent(event, speedChannel_, joystickChannel_);
}

void RemotePage::show(const Zolt& zolt) {
    // Comes before the naming below, since PictureName reads the summary labels. NamePicture
    // accepts a null picture, so the joystick one may still be missing.
    ShowSummaries(zolt);
    NamePicture(speedRemotePicture_);
    NamePicture(joystickRemotePicture_);
    speedRemotePage_->Layout();
    AppFrameTemplate::ArrangeRemoteGrid(speedRemoteGrid_);
    if (joystickPage_) {
        joystickPage_->Layout();
        AppFrameTemplate::ArrangeRemoteGrid(joystickRemoteGrid_);
    }
}

// Relies on the four ids of each remote being consecutive: ID_SPEED_CHANNEL_1 + 2 selects index 2,
// shown to the user as channel 3. Each remote keeps its own channel, so changing one leaves the
// other as it was.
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
    // A button that belongs to no event falls back to event 1.
    if (eventIndex < 0) eventIndex = 1;
    EditEvent(eventIndex);
}

void RemotePage::OnClearActions(wxCommandEvent& event) {
    const bool joystick = event.GetId() == ID_JOYSTICK_CLEAR_ACTIONS;
    // Any id other than the two clear buttons is ignored before the user is asked anything.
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
    // Resets seven slots of a single row, 0 to 6 or 7 to 13. The other remote's actions in that
    // row and the other channels stay.
    for (int slot = first; slot < first + 7; ++slot) actions.at(row, slot).reset();
    window_.RefreshActionSummaries();
}

// The ids carry the remote as well as the channel: 1 to 4 for the speed remote, 5 to 8 for the
// joystick. Channel 3 on the joystick menu gets id 7. The channel on show is left out, as swapping
// it with itself would change nothing. The caller owns the menu returned.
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
    // The menu has no other owner; PopupMenu returns once the menu has closed, and the pointer
    // then frees it.
    std::unique_ptr<wxMenu> menu(CreateSwapMenu(joystick));
    button->PopupMenu(menu.get(), 0, 0);
}

void RemotePage::OnSwapChannel(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id < 1 || id > 8) return;
    const bool joystick = id > 4;
    const int row = joystick ? joystickChannel_ : speedChannel_;
    // Undoes the numbering of CreateSwapMenu: id 7 is above 4, so it means the joystick remote and
    // row 7 - 5 = 2.
    const int other = joystick ? id - 5 : id - 1;
    const int first = joystick ? 7 : 0;
    ActionTable& actions = window_.CurrentZolt().workingConfig.actions;
    // Swaps only this remote's seven slots, so the two channels keep their actions for the other
    // remote.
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

// Stores the zones under the point in hotZones_, which the cursor, the test press and the quick
// configuration menu all read. With neither remote page on show it stores an empty set, so nothing
// is left over from an earlier point.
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
    // Passed on so that the toolkit's default mouse handling still runs.
    event.Skip();
}

void RemotePage::OnRemoteClick(wxMouseEvent& event) {
    PressAt(event.GetPosition());
    event.Skip();
}

// Shared by the mouse and the keyboard. It tests the point again rather than using the zones of
// the last mouse move, because a key press has no mouse move before it. One click can send several
// codes, one after the other.
void RemotePage::PressAt(const wxPoint& point) {
    HitTestRemote(point);
    const int channel = ShownRemote() == RemoteKind::Joystick ? joystickChannel_ : speedChannel_;
    // A test press: its result is not checked, the status timer notices a
    // device that went away.
    for (uint8_t code : ClickCodes(hotZones_, channel)) PressRemoteButton(window_.CurrentZolt(), code);
}

wxMenu* RemotePage::CreateQuickConfigureMenu(RemoteTarget target) {
    // The menu event brings only the id of the preset, so the target is remembered here for
    // OnQuickConfigure.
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
    // Shows the plain arrow while the menu is open, whatever zone lies below; the next mouse move
    // sets the cursor again.
    remoteCursor_ = RemoteCursor::Arrow;
    if (picture) picture->SetCursor(wxCursor(wxCURSOR_ARROW));
    if (picture) QuickConfigureAt(picture, event.GetPosition());
}

void RemotePage::QuickConfigureAt(wxWindow* picture, const wxPoint& point) {
    HitTestRemote(point);
    const std::optional<RemoteTarget> target = ConfigureTarget(hotZones_);
    // Where the point belongs to no wheel or joystick, no menu appears.
    if (!target) return;
    std::unique_ptr<wxMenu> menu(CreateQuickConfigureMenu(*target));
    picture->PopupMenu(menu.get(), point);
}

void RemotePage::DrawPicture(wxGenericStaticBitmap* picture, wxDC& dc, bool focused) {
    // Callers know only the base type, since RemotePicture is local to this source; any other
    // bitmap control is left undrawn.
    if (auto* remote = dynamic_cast<RemotePicture*>(picture)) remote->Draw(dc, focused);
}

int RemotePage::KeyboardZone(wxGenericStaticBitmap* picture) {
    auto* remote = dynamic_cast<RemotePicture*>(picture);
    // -1 means that the control is not a remote picture.
    return remote ? remote->Zone() : -1;
}

// Gives the keyboard what the mouse can do: arrows move between zones, Enter and Space press, the
// menu keys open the presets. Handled keys return without Skip, so they do nothing further in the
// toolkit; the rest, such as Tab, are passed on.
void RemotePage::OnRemoteKey(wxKeyEvent& event) {
    auto* picture = dynamic_cast<RemotePicture*>(event.GetEventObject());
    if (!picture) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_UP:
        case WXK_NUMPAD_LEFT:
        case WXK_NUMPAD_UP:
            picture->Step(-1);
            // The accessible name includes the current zone, so it must be set again after each
            // step.
            NamePicture(picture);
            return;
        case WXK_RIGHT:
        case WXK_DOWN:
        case WXK_NUMPAD_RIGHT:
        case WXK_NUMPAD_DOWN:
            picture->Step(1);
            NamePicture(picture);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_SPACE:
            // Acts at the middle of the zone, through the same path as a click there.
            PressAt(picture->ZoneCentre());
            return;
        case WXK_MENU:
        case WXK_WINDOWS_MENU:
            QuickConfigureAt(picture, picture->ZoneCentre());
            return;
        case WXK_F10:
            // Compares the whole set of modifiers: Shift+F10 opens the menu, but Ctrl+Shift+F10 or
            // F10 alone goes on to the toolkit.
            if (event.GetModifiers() == wxMOD_SHIFT) {
                QuickConfigureAt(picture, picture->ZoneCentre());
                return;
            }
            break;
        default:
            break;
    }
    event.Skip();
}

// Builds the name in stages and returns what it has when a later part is unavailable. The full
// form is "Speed remote, channel 1: ", the button's label, then ", no action" or the summary text.
// Channels count from 0 inside and from 1 in the text.
wxString RemotePage::PictureName(wxGenericStaticBitmap* picture) {
    auto* remote = dynamic_cast<RemotePicture*>(picture);
    if (!remote) return wxString();
    const bool speed = remote->Kind() == RemoteKind::Speed;
    wxString name = wxString::Format("%s remote, channel %d", speed ? "Speed" : "Dual joystick",
                                     (speed ? speedChannel_ : joystickChannel_) + 1);
    const int zone = remote->Zone();
    // Zones without an entry in ZoneEditIds have no button to describe, so the name ends after the
    // channel.
    if (zone < 0 || zone >= static_cast<int>(std::size(ZoneEditIds))) return name;
    const AppFrameTemplate::EventBox* box = window_.FindEventBox(ZoneEditIds[zone]);
    if (!box) return name;
    // The button and what it does, as its box on the page says it.
    name += ": " + box->box->GetStaticBox()->GetLabel();
    const wxString action = box->summary->GetLabel();
    // An empty summary is put into words, so that a screen reader does not stop at a bare comma.
    name += ", " + (action.empty() ? wxString("no action") : action);
    return name;
}

void RemotePage::NamePicture(wxGenericStaticBitmap* picture) {
    // The null check lets show name the joystick picture before its page is attached.
    if (picture) Accessible::SetName(picture, PictureName(picture));
}

void RemotePage::OnQuickConfigure(wxCommandEvent& event) {
    const std::optional<QuickPreset> preset = QuickPresetOfMenuId(event.GetId());
    // Leaves before a history step is opened when the id is no preset.
    if (!preset) return;
    // Opened before the table changes and alive until the function returns, so the edit and the
    // refresh both fall within one step.
    EditHistory::Step step(window_, L"Quick Configuration");
    // Both channels are passed, and the target remembered when the menu was made decides which of
    // them is used.
    ApplyQuickConfiguration(window_.CurrentZolt().workingConfig.actions, quickConfigureTarget_, *preset,
                            speedChannel_, joystickChannel_);
    window_.RefreshActionSummaries();
}
