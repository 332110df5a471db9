// The Speed Remote and Dual Joystick pages: the summaries of the remote
// events of the chosen channels, editing, clearing and swapping them, the
// remote pictures' test clicks and quick configurations.
#pragma once

#include <wx/dc.h>
#include <wx/generic/statbmpg.h>
#include <wx/menu.h>

#include <optional>

#include "application/actionBoxPage.h"
#include "application/quickConfiguration.h"
#include "application/remoteZones.h"

class RemotePage : public ActionBoxPage {
  public:
    // Takes the Speed Remote page's controls from the layout and puts its
    // remote picture into its place.
    RemotePage(QELUIApp& window, AppFrameTemplate& frame);
    // The same for the Dual Joystick page, once it is built.
    void AttachJoystickPage(AppFrameTemplate& frame);

    // The summaries of both pages for the chosen channels.
    void show(const Zolt& zolt);

    int RowOfEvent(int event) const override;
    int SpeedChannel() const { return speedChannel_; }
    int JoystickChannel() const { return joystickChannel_; }

    // Runs the hit test of the remote pictures for a point of the current
    // page's picture; the zones hit are then in HotZones().
    void HitTestRemote(const wxPoint& point);
    const RemoteZones& HotZones() const { return hotZones_; }
    RemoteCursor CurrentRemoteCursor() const { return remoteCursor_; }
    wxGenericStaticBitmap* SpeedRemotePicture() const { return speedRemotePicture_; }
    wxGenericStaticBitmap* JoystickRemotePicture() const { return joystickRemotePicture_; }

    // The popup menus of "Swap With..." and of a right click on a wheel or
    // joystick, their commands connected to their handlers.
    wxMenu* CreateSwapMenu(bool joystick);
    wxMenu* CreateQuickConfigureMenu(RemoteTarget target);
    RemoteTarget QuickConfigureTarget() const { return quickConfigureTarget_; }

    // Handlers.
    void OnChannelSelected(wxCommandEvent& event);
    void OnEditAction(wxCommandEvent& event);
    void OnClearActions(wxCommandEvent& event);
    void OnSwapWith(wxCommandEvent& event);
    void OnSwapChannel(wxCommandEvent& event);
    void OnRemoteMouseMove(wxMouseEvent& event);
    void OnRemoteClick(wxMouseEvent& event);
    void OnRemoteRightClick(wxMouseEvent& event);
    void OnQuickConfigure(wxCommandEvent& event);
    // The picture with the keyboard: arrows step through its zones, Enter or
    // Space presses the current one, the menu key or Shift+F10 opens its
    // quick configurations.
    void OnRemoteKey(wxKeyEvent& event);
    // The zone the keyboard is on in a picture.
    static int KeyboardZone(wxGenericStaticBitmap* picture);
    // What a screen reader reads for a picture: the remote, its channel, the
    // current button and the action of that button's event.
    wxString PictureName(wxGenericStaticBitmap* picture);
    // Draws a picture as it paints itself, with or without the keyboard.
    static void DrawPicture(wxGenericStaticBitmap* picture, wxDC& dc, bool focused);

  private:
    void BindPicture(wxGenericStaticBitmap* picture);
    // Gives the picture its name, after each move and each refresh.
    void NamePicture(wxGenericStaticBitmap* picture);
    // The remote of the page on show, if a remote page is.
    std::optional<RemoteKind> ShownRemote() const;
    // A click or a right click at a point of the picture.
    void PressAt(const wxPoint& point);
    void QuickConfigureAt(wxWindow* picture, const wxPoint& point);

    wxNotebook* notebook_;
    wxPanel* speedRemotePage_;
    wxPanel* joystickPage_ = nullptr;
    wxPanel* speedRemoteGrid_;
    wxPanel* joystickRemoteGrid_ = nullptr;
    wxButton* speedSwapButton_;
    wxButton* joystickSwapButton_ = nullptr;
    wxGenericStaticBitmap* speedRemotePicture_ = nullptr;
    wxGenericStaticBitmap* joystickRemotePicture_ = nullptr;

    int speedChannel_ = 0;
    int joystickChannel_ = 0;
    RemoteZones hotZones_{};
    RemoteCursor remoteCursor_ = RemoteCursor::Arrow;
    RemoteTarget quickConfigureTarget_ = RemoteTarget::LeftWheel;
};
