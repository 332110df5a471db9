// The main window's layout: everything visible without overlap at the minimum
// size, the remote grid column rule, the menus and the handler wiring.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/menu.h>
#include <wx/stockitem.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "guiTest.h"
#include "ui/appFrameTemplate.h"

namespace {

// Records which handler slot each event reached.
class RecordingFrame : public AppFrameTemplate {
  public:
    // Each entry pairs the slot's name with the event's id, in order of arrival, so a test can
    // compare the whole sequence and tell apart two controls that share one slot.
    std::vector<std::pair<std::string, int>> calls;

  protected:
    // The event is not skipped, so it counts as handled here. The id is copied at once because the
    // event may live on the sender's stack only.
    void Record(const char* name, wxEvent& event) { calls.emplace_back(name, event.GetId()); }
    void OnRefresh(wxCommandEvent& e) override { Record("OnRefresh", e); }
    void OnEditAction(wxCommandEvent& e) override { Record("OnEditAction", e); }
    void OnClearActions(wxCommandEvent& e) override { Record("OnClearActions", e); }
    void OnChannelSelected(wxCommandEvent& e) override { Record("OnChannelSelected", e); }
    void OnSpeedSpin(wxCommandEvent& e) override { Record("OnSpeedSpin", e); }
    void OnSpeedSpinEnter(wxCommandEvent& e) override { Record("OnSpeedSpinEnter", e); }
    void OnToneScroll(wxScrollEvent& e) override { Record("OnToneScroll", e); }
    void OnDebugCommand(wxCommandEvent& e) override { Record("OnDebugCommand", e); }
    void OnUpdateFirmwareFromFile(wxCommandEvent& e) override { Record("OnUpdateFirmwareFromFile", e); }
    void OnOfflineMode(wxCommandEvent& e) override { Record("OnOfflineMode", e); }
    void OnNameEnter(wxCommandEvent& e) override { Record("OnNameEnter", e); }
    void OnTestFile(wxCommandEvent& e) override { Record("OnTestFile", e); }
};

// Each test gets a frame of its own, with no recorded calls, at its minimum size and already on
// show.
class MainWindowLayout : public ::testing::Test {
  protected:
    // The size is set only after the controls exist and the debug menu is gone, so the layout the
    // tests measure is the final one.
    void SetUp() override {
        frame = new RecordingFrame();
        // Every page's controls, as they are once each page has been shown.
        frame->BuildAllPages();
        frame->RemoveDebugMenu();
        frame->SetSize(frame->GetMinSize());
        frame->Show();
        // Showing and sizing take effect through the event loop. Without this, the rectangles read
        // by the tests could still be those from before the layout.
        test::ProcessPendingEvents();
    }
    // Destroy() on a top-level window only schedules the deletion, so the events are run once more
    // to let it happen before the next test builds its frame.
    void TearDown() override {
        frame->Destroy();
        test::ProcessPendingEvents(1);
    }
    // Released through Destroy() in TearDown, not by delete, as wx requires for top-level windows.
    RecordingFrame* frame = nullptr;
};

// A window counts as shown only if it and each parent up to its top-level window are shown. A null
// window gives true, since the loop body never runs.
bool ShownOnScreen(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (!w->IsShown()) return false;
        // What owns the top-level window does not matter: a dialog can be visible whatever the
        // state of its parent.
        if (w->IsTopLevel()) break;
    }
    return true;
}

// The shown windows with nothing shown inside them: the controls the user sees.
void CollectLeaves(wxWindow* window, std::vector<wxWindow*>& out) {
    // The caller has to pass a window that is shown, as only the children are tested. A panel
    // whose children are all hidden counts as a leaf itself.
    bool hasShownChild = false;
    for (wxWindow* child : window->GetChildren()) {
        // Dialogs and other top-level children float above the layout and take no room in it, so
        // they are left out.
        if (child->IsTopLevel() || !child->IsShown()) continue;
        hasShownChild = true;
        CollectLeaves(child, out);
    }
    if (!hasShownChild && !window->IsTopLevel()) out.push_back(window);
}

// Text for failure messages. It gives screen coordinates, the same ones ExpectTidy compares, so
// two reported rectangles can be set side by side.
wxString Describe(wxWindow* w) {
    wxString label = w->GetLabel();
    return wxString::Format("%s '%s' id %d at %d,%d %dx%d", w->GetClassInfo()->GetClassName(), label,
                            w->GetId(), w->GetScreenRect().x, w->GetScreenRect().y, w->GetScreenRect().width,
                            w->GetScreenRect().height);
}

// Every leaf of `root` lies inside `area` (screen coordinates), has a size and
// overlaps no other leaf.
void ExpectTidy(wxWindow* root, const wxRect& area) {
    std::vector<wxWindow*> leaves;
    CollectLeaves(root, leaves);
    // This can fail only for a top-level root with nothing shown inside, since any other root
    // without shown children is its own leaf. The ASSERT leaves this helper, not the calling test.
    ASSERT_FALSE(leaves.empty());
    for (size_t i = 0; i < leaves.size(); ++i) {
        const wxRect r = leaves[i]->GetScreenRect();
        // Empty spacer texts may be squeezed to nothing; everything else needs room.
        const bool spacer = leaves[i]->GetLabel().empty() && dynamic_cast<wxStaticText*>(leaves[i]);
        if (!spacer) {
            EXPECT_GT(r.width, 0) << Describe(leaves[i]);
            EXPECT_GT(r.height, 0) << Describe(leaves[i]);
        }
        // A rectangle without area has no meaningful place. If it is no spacer, the two checks
        // above have already reported it.
        if (r.width > 0 && r.height > 0) {
            EXPECT_TRUE(area.Contains(r)) << Describe(leaves[i]) << " outside";
        }
        // Starting at i + 1 compares each pair once: 4 leaves make 6 comparisons. Leaves that
        // merely touch pass, for example one covering x 0 to 9 and its neighbour starting at x 10.
        for (size_t j = i + 1; j < leaves.size(); ++j) {
            const wxRect other = leaves[j]->GetScreenRect();
            EXPECT_FALSE(r.Intersects(other)) << Describe(leaves[i]) << " overlaps " << Describe(leaves[j]);
        }
    }
}

TEST_F(MainWindowLayout, EveryControlFitsWithoutOverlapAtTheMinimumSize) {
    EXPECT_EQ(frame->GetMinSize(), wxSize(860, 600));
    EXPECT_EQ(frame->GetSize(), wxSize(860, 600));
    // The client area is moved to screen coordinates because the controls are measured with
    // GetScreenRect().
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());

    // Device column (list, Refresh, the device panel).
    for (wxWindow* w :
         {static_cast<wxWindow*>(frame->m_deviceListLabel), static_cast<wxWindow*>(frame->m_deviceList),
          static_cast<wxWindow*>(frame->m_refreshButton), static_cast<wxWindow*>(frame->m_devicePanel)}) {
        EXPECT_TRUE(client.Contains(w->GetScreenRect())) << Describe(w);
    }
    ExpectTidy(frame->m_devicePanel, frame->m_devicePanel->GetScreenRect());
    test::ExpectTextsFit(frame->m_devicePanel);

    for (size_t page = 0; page < frame->m_notebook->GetPageCount(); ++page) {
        SCOPED_TRACE(frame->m_notebook->GetPageText(page).ToStdString());
        // Only the selected page is on show, so each one is selected and its events run before it
        // is measured.
        frame->m_notebook->SetSelection(page);
        test::ProcessPendingEvents();
        wxWindow* panel = frame->m_notebook->GetPage(page);
        ASSERT_TRUE(ShownOnScreen(panel));
        // The page is cut to the client area, so a page reaching beyond the window cannot excuse a
        // control that lies outside it.
        ExpectTidy(panel, panel->GetScreenRect().Intersect(client));
        test::ExpectTextsFit(panel);
    }

    // The message panel, shown in place of the notebook.
    frame->m_notebook->Hide();
    frame->m_messagePanel->Show();
    // Hiding one window and showing another does not move anything by itself. The sizer has to run
    // again to give the panel the notebook's room.
    frame->Layout();
    test::ProcessPendingEvents();
    ExpectTidy(frame->m_messagePanel, frame->m_messagePanel->GetScreenRect().Intersect(client));
    test::ExpectTextsFit(frame->m_messagePanel);
}

TEST(MainWindowLayoutToolkit, BuildingAndShowingEveryPageRaisesNoToolkitWarnings) {
    // The frame is built, shown and destroyed inside the captured call, so warnings from any of
    // these stages land in the output. BuildAllPages is not called: the pages are reached by
    // selecting them, as a user would.
    const std::string output = test::StandardErrorOf([] {
        auto* frame = new RecordingFrame();
        frame->RemoveDebugMenu();
        frame->Show();
        test::ProcessPendingEvents();
        for (size_t page = 0; page < frame->m_notebook->GetPageCount(); ++page) {
            frame->m_notebook->SetSelection(page);
            test::ProcessPendingEvents();
        }
        frame->Destroy();
        test::ProcessPendingEvents(1);
    });
    // Only these two markers fail the test. Other text on standard error is let through, and the
    // whole output is printed on failure.
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
}

// A size below the minimum (--window-size=300x200) gives the minimum size,
// centred on the screen at that size rather than at the one asked for.
TEST(MainWindowPlacement, SmallerSizeGivesTheMinimumCentredOnTheScreen) {
    // Each dimension is raised on its own: 300x200 becomes 860x600, while 900x600 stays as asked.
    for (const wxSize asked : {wxSize(300, 200), wxSize(900, 600)}) {
        SCOPED_TRACE(asked.x);
        auto* frame = new AppFrameTemplate(nullptr, wxID_ANY, "Qel", wxPoint(50, 50), asked);
        const wxSize expected(std::max(asked.x, 860), std::max(asked.y, 600));
        EXPECT_EQ(frame->GetSize(), expected);
        const wxRect screen = wxGetClientDisplayRect();
        const wxRect rect = frame->GetRect();
        // On a screen 1280 wide, centring for the 300 asked would put the left edge at 490 and the
        // middle of the 860 wide window at 920 instead of 640. The tolerance of 1 absorbs the
        // rounding of integer halves.
        EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 1);
        EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 1);
        EXPECT_TRUE(screen.Contains(rect)) << "nothing of the window off the screen";
        frame->Destroy();
        test::ProcessPendingEvents(1);
    }
}

TEST_F(MainWindowLayout, RemoteGridColumnsAreAtLeast200Wide) {
    // The side columns share what the 240 wide picture leaves, but get no less than 200. 700 gives
    // (700 - 240) / 2 = 230, 641 rounds down to 200, and 500 would give 130 and is raised to 200,
    // so the columns then run past the grid's edge.
    const struct {
        int width;
        int column;
    } cases[] = {{1000, 380}, {640, 200}, {500, 200}, {641, 200}, {700, 230}};
    for (wxPanel* grid : {frame->m_speedRemoteGrid, frame->m_joystickRemoteGrid}) {
        wxWindow* left = grid->FindWindow(ID_GRID_LEFT_SPACER);
        wxWindow* right = grid->FindWindow(ID_GRID_RIGHT_SPACER);
        wxWindow* picture = grid->FindWindow(ID_REMOTE_PICTURE_PANEL);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.width);
            grid->SetSize(c.width, 450);
            // Called directly, so the result does not hang on when a size event arrives. The
            // widths go down and up again, which would show a column kept from an earlier call.
            ASSERT_TRUE(AppFrameTemplate::ArrangeRemoteGrid(grid));
            EXPECT_EQ(left->GetContainingSizer()->GetSize(), wxSize(c.column, 450));
            // The right column starts where the picture ends: at width 700 that is 230 + 240 =
            // 470.
            EXPECT_EQ(right->GetContainingSizer()->GetPosition().x, c.column + 240);
            EXPECT_EQ(right->GetContainingSizer()->GetSize().GetWidth(), c.column);
            EXPECT_EQ(picture->GetPosition().x, c.column);
            EXPECT_EQ(picture->GetSize(), wxSize(240, 240));
        }
    }
    // A panel without the spacers is left to its own sizer.
    EXPECT_FALSE(AppFrameTemplate::ArrangeRemoteGrid(frame->m_settingsPage));
}

TEST_F(MainWindowLayout, DebugMenuIsNeverShownButKeepsItsHandlers) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Tools");
    EXPECT_FALSE(frame->IsDebugMenuShown());
    frame->RemoveDebugMenu();  // twice is harmless
    EXPECT_EQ(bar->GetMenuCount(), 2u);
    // Taken off the bar, the menu object lives on with its items, and the frame still holds a
    // pointer to it.
    EXPECT_EQ(frame->m_debugMenu->GetMenuItemCount(), 6u);

    // The menu cannot be opened, so its command is sent straight to the frame. It must still
    // arrive at the handler.
    wxCommandEvent menu(wxEVT_MENU, ID_LOG_WINDOW);
    frame->ProcessWindowEvent(menu);
    ASSERT_EQ(frame->calls.size(), 1u);
    EXPECT_EQ(frame->calls[0], (std::pair<std::string, int>("OnDebugCommand", ID_LOG_WINDOW)));
}

TEST_F(MainWindowLayout, MenusHaveNoHelpAndOnlySaveChangesAShortcut) {
    wxMenuBar* bar = frame->GetMenuBar();
    // The debug menu is added by hand because SetUp has taken it off the bar.
    std::vector<wxMenu*> menus = {bar->GetMenu(0), bar->GetMenu(1), frame->m_debugMenu};
    int items = 0;
    for (wxMenu* menu : menus) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            ++items;
            // Save Changes alone has a shortcut: Ctrl+S.
            if (item == frame->m_saveChangesItem) {
                // In a wx label the tab separates the text from the shortcut, so the tab is what
                // the other items are searched for.
                EXPECT_EQ(item->GetItemLabel(), "Save Changes\tCtrl+S");
            } else {
                EXPECT_FALSE(item->GetItemLabel().Contains("\t")) << item->GetItemLabel();
            }
            // (wx gives the stock Exit and About items a help text of its own, and on
            // GTK the exit id brings the toolkit's own Ctrl+Q, which no label shows)
            if (!wxIsStockID(item->GetId())) {
                EXPECT_TRUE(item->GetHelp().empty()) << item->GetItemLabel();
            }
        }
    }
    // The total covers all three menus without separators, and a submenu would count as one item.
    // Adding or removing an item means changing this number.
    EXPECT_EQ(items, 16);
    EXPECT_TRUE(frame->m_offlineModeItem->IsCheckable());
    EXPECT_EQ(frame->m_exitItem->GetId(), wxID_EXIT);
    EXPECT_EQ(frame->m_aboutItem->GetId(), wxID_ABOUT);
}

TEST_F(MainWindowLayout, ControlEventsReachTheirHandlers) {
    // The event starts at the control and climbs to the frame, as a real one would. No pointer or
    // focus is involved, so controls on pages not on show can be used too. ProcessEvent is
    // synchronous, which keeps the calls in sending order.
    auto click = [](wxWindow* window, wxEventType type) {
        wxCommandEvent event(type, window->GetId());
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    };
    click(frame->m_refreshButton, wxEVT_BUTTON);
    click(frame->FindEventBox(ID_EDIT_BEACON_BUTTON)->edit, wxEVT_BUTTON);
    click(frame->m_joystickClearButton, wxEVT_BUTTON);
    click(frame->m_speedChannel[2], wxEVT_RADIOBUTTON);
    click(frame->m_settingsNameField, wxEVT_TEXT_ENTER);
    click(frame->m_offlineModeButton, wxEVT_BUTTON);
    click(frame->m_testFileButton, wxEVT_BUTTON);
    click(frame->m_maxSpeedSpin, wxEVT_TEXT_ENTER);
    // Spin and scroll events have classes of their own, which the handlers for these event types
    // expect, so the plain command event of click will not do.
    wxSpinEvent spin(wxEVT_SPINCTRL, ID_MIN_SPEED);
    spin.SetEventObject(frame->m_minSpeedSpin);
    frame->m_minSpeedSpin->GetEventHandler()->ProcessEvent(spin);
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, ID_TREBLE);
    scroll.SetEventObject(frame->m_trebleSlider);
    frame->m_trebleSlider->GetEventHandler()->ProcessEvent(scroll);
    wxCommandEvent menu(wxEVT_MENU, frame->m_updateFirmwareFromFileItem->GetId());
    frame->ProcessWindowEvent(menu);
    // This menu item shares its slot with the joystick page's clear button, and only the recorded
    // id tells the two apart.
    wxCommandEvent clearAll(wxEVT_MENU, ID_CLEAR_ALL_ACTIONS);
    frame->ProcessWindowEvent(clearAll);

    const std::vector<std::pair<std::string, int>> expected = {
        {"OnRefresh", frame->m_refreshButton->GetId()},
        {"OnEditAction", ID_EDIT_BEACON_BUTTON},
        {"OnClearActions", ID_JOYSTICK_CLEAR_ACTIONS},
        {"OnChannelSelected", ID_SPEED_CHANNEL_1 + 2},
        {"OnNameEnter", ID_SETTINGS_NAME},
        {"OnOfflineMode", frame->m_offlineModeButton->GetId()},
        {"OnTestFile", frame->m_testFileButton->GetId()},
        {"OnSpeedSpinEnter", ID_MAX_SPEED},
        {"OnSpeedSpin", ID_MIN_SPEED},
        {"OnToneScroll", ID_TREBLE},
        {"OnUpdateFirmwareFromFile", frame->m_updateFirmwareFromFileItem->GetId()},
        {"OnClearActions", ID_CLEAR_ALL_ACTIONS},
    };
    // Comparing the whole list also catches an event that reaches two slots, none, or the wrong
    // one.
    EXPECT_EQ(frame->calls, expected);
}

TEST_F(MainWindowLayout, EditButtonsAndIds) {
    // The ids are written as numbers on purpose of the check: renumbering the constants fails here
    // even if the code still agrees with itself. The start-up boxes run on from 1033, so action 8
    // has 1033 + 7 = 1040.
    const std::map<int, wxString> boxes = {
        {1006, "Left Wheel Increment"},  {1007, "Left Wheel Decrement"},   {1008, "Left Button"},
        {1011, "Left + Right Button"},   {1013, "Right Wheel Increment"},  {1014, "Right Wheel Decrement"},
        {1015, "Right Button"},          {1023, "Left Joystick Forward"},  {1024, "Left Joystick Center"},
        {1025, "Left Joystick Reverse"}, {1026, "EV3 Beacon Button"},      {1027, "Right Joystick Forward"},
        {1028, "Right Joystick Center"}, {1029, "Right Joystick Reverse"}, {1033, "Startup Action 1"},
        {1040, "Startup Action 8"},
    };
    for (const auto& [id, title] : boxes) {
        AppFrameTemplate::EventBox* box = frame->FindEventBox(id);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->box->GetStaticBox()->GetLabel(), title);
        EXPECT_EQ(box->edit->GetLabel(), "Edit...");
        // The button carries the id its box is looked up by, so OnEditAction can tell from the
        // event alone which box was meant.
        EXPECT_EQ(box->edit->GetId(), id);
    }
    // From here on the values are those the frame is built with: SetUp selects no page and loads
    // no device.
    EXPECT_EQ(frame->m_notebook->GetSelection(), 0);
    EXPECT_FALSE(frame->m_messagePanel->IsShown());
    EXPECT_EQ(frame->m_nameField->GetId(), ID_DEVICE_NAME);
    EXPECT_EQ(frame->m_fileList->GetId(), ID_FILE_LIST);
    EXPECT_EQ(frame->m_bassSlider->GetMin(), -20);
    EXPECT_EQ(frame->m_volumeSlider->GetValue(), 127);
    EXPECT_EQ(frame->m_maxSpeedSpin->GetMax(), 255);
    EXPECT_EQ(frame->m_accelerationSpin->GetMax(), 15);
}

}  // namespace
