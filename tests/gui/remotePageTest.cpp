// The Speed Remote, Dual Joystick and Startup pages (RemotePage, StartupPage) against a simulated Zolt:
// summaries, channels, editing, clearing, swapping, the remote pictures'
// clicks and quick configurations.
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "appTestSupport.h"
#include "device/protocol.h"
#include "dialogDriver.h"
#include "model/vocabulary.h"
#include "ui/editActionDialog.h"

namespace {

using test::ExpectMessage;
using test::SeenMessage;

// Answers the Edit Action dialog: runs `edit` on it, then presses OK or Cancel.
class ExpectEdit : public wxExpectModalBase<EditActionDialog, ExpectEdit> {
  public:
    // `edit` may be null, which leaves the dialog as it was filled. `title` is optional and is
    // written while the dialog is up, so it must outlive the call that opens it.
    ExpectEdit(int answer, std::function<void(EditActionDialog&)> edit, wxString* title = nullptr)
        : answer_(answer), edit_(std::move(edit)), title_(title) {}

  protected:
    // The expectation answers before the dialog is really shown, so InitDialog() has to be called
    // here to fill the controls that `edit` works on. For OK the button is clicked before
    // returning, so that the dialog's own OK handling takes in the edited controls. For Cancel
    // nothing is clicked and only the answer goes back.
    int OnInvoked(EditActionDialog* dialog) const override {
        dialog->InitDialog();
        if (title_) *title_ = dialog->GetTitle();
        if (edit_) edit_(*dialog);
        if (answer_ == wxID_OK) test::Click(dialog->m_okButton);
        return answer_;
    }

  private:
    int answer_;
    std::function<void(EditActionDialog&)> edit_;
    wxString* title_;
};

// Fixture for these pages. Tests prepare and check the action table directly through Table(),
// drive the window through synthetic events, and read what the user would see through Summary()
// and the simulated bus.
class ActionsPage : public test::MainWindowTest {
  protected:
    // The device goes on the bus before the window opens. The state check does not stop the test,
    // because a function that returns a reference cannot use an ASSERT.
    QELUIApp& OpenConnected() {
        bus.addDevice();
        QELUIApp& f = Open();
        EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
        return f;
    }

    // A reference into the working configuration, not a copy. Writing through it does not touch
    // the summary labels, which stay as they were until RefreshActionSummaries() or a handler
    // updates them.
    ActionTable& Table() { return frame->CurrentZolt().workingConfig.actions; }

    using MainWindowTest::ShowPage;
    // Turns to the Dual Joystick and Startup pages once, as a user looking
    // round does, so that every action box is made, then back to the first page.
    void VisitActionPages() {
        ShowPage(frame->m_joystickPage);
        ShowPage(frame->m_startupPage);
        ShowPage(frame->m_speedRemotePage);
    }
    // Pages are counted 0 Speed Remote, 1 Dual Joystick, 2 Startup. SetSelection() sends the page
    // change events, as a click on the tab would, and pending events are then run so that the page
    // has settled before the test goes on.
    void ShowPage(int page) {
        frame->m_notebook->SetSelection(page);
        test::ProcessPendingEvents(1);
    }

    // Hands the event straight to the picture's handlers, in the picture's own coordinates. The
    // real pointer does not move, so the result does not depend on where the window lies, and the
    // handlers have finished when this returns.
    void Mouse(wxWindow* picture, wxEventType type, wxPoint point) {
        wxMouseEvent event(type);
        event.SetPosition(point);
        event.SetEventObject(picture);
        picture->HandleWindowEvent(event);
    }

    // A missing button ends only this function, since ASSERT returns from the function it stands
    // in. The test is marked as failed but its next lines still run.
    void Press(int id) {
        wxWindow* button = frame->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->HandleWindowEvent(event);
    }

    // Sends a popup menu's command as choosing its item would.
    static void ChooseItem(wxMenu* menu, int id) {
        // Without this check a wrong id would be a silent no-op: ProcessEvent() simply finds no
        // handler, and the later checks would fail with no hint why.
        ASSERT_NE(menu->FindItem(id), nullptr) << id;
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(menu);
        menu->ProcessEvent(event);
    }

    // The bus keeps every request since the device was added, so the caller notes the count before
    // acting and passes it as `from`. An empty result means that nothing was pressed since then.
    std::vector<uint8_t> RemoteButtonsSent(size_t from) {
        std::vector<uint8_t> codes;
        const auto sent = bus.device(0).requestsFor(Cmd::RemoteButton);
        for (size_t i = from; i < sent.size(); ++i) codes.push_back(sent[i].bytes[1]);
        return codes;
    }

    // Reads the label on the screen, not the table, so it also shows whether the window was
    // refreshed. The box must already exist, which is why tests that look at other pages call
    // VisitActionPages() first.
    wxString Summary(int editId) { return frame->FindEventBox(editId)->summary->GetLabel(); }
};

// A different non-empty action for each slot.
Action Marked(int row, int slot) {
    Action a;
    // The leading 1 keeps the motor action within 1 to 16, so a marked slot is never empty. Row 1,
    // slot 5 gives 1 + 28 % 16 = 13, on motor output 1.
    a.setMotorAction(1 + (row * 23 + slot) % 16);
    a.motorOutput = row % 3;
    return a;
}

// Overwrites every slot, so nothing from an earlier case is left. The labels are not refreshed
// here.
void FillTable(ActionTable& table) {
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot) table.at(row, slot) = Marked(row, slot);
}

TEST_F(ActionsPage, ClicksOnTheRemotePicturesPressTheButtonOnTheChannel) {
    QELUIApp& f = OpenConnected();
    // Each expected byte is the button's code with the channel, counted from 0, in its two low
    // bits: the left wheel's upper half on the fourth channel is 12 | 3 = 15. An empty list means
    // the click must send nothing.
    const struct {
        int page;
        int channel;
        wxPoint point;
        std::vector<uint8_t> sent;
    } cases[] = {
        {0, 3, {40, 40}, {12 | 3}},   // upper half of the left wheel
        {0, 3, {40, 80}, {16 | 3}},   // lower half
        {0, 0, {60, 120}, {4}},       // left button
        {0, 1, {170, 130}, {8 | 1}},  // right button
        {0, 2, {150, 100}, {24 | 2}},
        {0, 0, {5, 5}, {}},      // nothing there
        {0, 0, {30, 36}, {12}},  // zone edges: the first row and column are inside,
        {0, 0, {95, 68}, {12}},
        {0, 0, {30, 69}, {16}},  // the row after the last one is the next zone's
        {0, 0, {96, 40}, {}},    // and the column after the last one outside
        {0, 0, {73, 120}, {}},
        {1, 2, {80, 78}, {36 | 2}},   // right joystick forward
        {1, 2, {200, 70}, {36 | 2}},  // the same on the stick's second picture
        {1, 1, {40, 100}, {32 | 1}},  // left joystick reverse
        {1, 0, {60, 120}, {}},        // a speed remote zone is not live here
        {2, 0, {40, 40}, {}},         // no zone is live on the Startup page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.point.x << "," << c.point.y);
        ShowPage(c.page);
        test::Choose(c.page == 1 ? f.m_joystickChannel[c.channel] : f.m_speedChannel[c.channel]);
        const size_t before = bus.device(0).requestsFor(Cmd::RemoteButton).size();
        // On page 2 the click goes to the speed remote's picture although its page is hidden. The
        // same point presses a button on page 0, so this shows that the page in front decides
        // which zones are live.
        wxWindow* picture =
            c.page == 1 ? f.Remote().JoystickRemotePicture() : f.Remote().SpeedRemotePicture();
        // The release of the button alone counts as the press, and no message may appear, even for
        // a click that hits nothing.
        EXPECT_NO_DIALOG(Mouse(picture, wxEVT_LEFT_UP, c.point));
        EXPECT_EQ(RemoteButtonsSent(before), c.sent);
    }
}

TEST_F(ActionsPage, CursorShowsWhichAreasAreLive) {
    QELUIApp& f = OpenConnected();
    using Cursor = RemoteCursor;
    // The same point can differ by page: 40,40 is a wheel on the Speed Remote page and nothing on
    // the Dual Joystick page. Moving forward or up shows the hand, the lower halves and the plain
    // buttons show the cross.
    const struct {
        int page;
        wxPoint point;
        Cursor cursor;
    } cases[] = {
        {0, {40, 40}, Cursor::Hand},  {0, {40, 80}, Cursor::Cross},   {0, {60, 120}, Cursor::Cross},
        {0, {150, 40}, Cursor::Hand}, {0, {5, 5}, Cursor::Arrow},     {0, {30, 102}, Cursor::Arrow},
        {1, {40, 76}, Cursor::Hand},  {1, {160, 100}, Cursor::Cross}, {1, {40, 40}, Cursor::Arrow},
        {2, {40, 40}, Cursor::Arrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.point.x << "," << c.point.y);
        ShowPage(c.page);
        Mouse(c.page == 1 ? f.Remote().JoystickRemotePicture() : f.Remote().SpeedRemotePicture(),
              wxEVT_MOTION, c.point);
        // The cursor is read from the page's own record, because no real pointer is over the
        // picture.
        EXPECT_EQ(f.Remote().CurrentRemoteCursor(), c.cursor);
    }
}

TEST_F(ActionsPage, RightClickZonesAndTheirMenus) {
    QELUIApp& f = OpenConnected();
    // Targets count as RemoteTarget does: 0 and 1 are the left and right wheel, 2 and 3 the left
    // and right joystick. The plain buttons have no menu, hence -1 for 60,120.
    const struct {
        int page;
        wxPoint point;
        int target;  // -1: no menu
    } cases[] = {{0, {40, 90}, 0},   {0, {200, 40}, 1},  {1, {40, 100}, 2},
                 {1, {200, 110}, 3}, {0, {60, 120}, -1}, {1, {40, 40}, -1}};
    for (const auto& c : cases) {
        ShowPage(c.page);
        // The hit test takes no page, so the page must be turned first. It leaves its result in
        // HotZones(), which is read straight afterwards.
        f.Remote().HitTestRemote(c.point);
        int target = -1;
        // Zones 10 to 13 are the right-click areas, in the order of the targets, so a hot zone 12
        // means target 2, the left joystick.
        for (int zone = 10; zone < 14; ++zone)
            if (f.Remote().HotZones()[zone]) target = zone - 10;
        EXPECT_EQ(target, c.target) << c.point.x << "," << c.point.y;
    }

    // Creating the menu also records which wheel or joystick it is for, as QuickConfigureTarget()
    // shows. The caller owns the menu.
    std::unique_ptr<wxMenu> wheel(f.Remote().CreateQuickConfigureMenu(RemoteTarget::RightWheel));
    EXPECT_EQ(wheel->GetTitle(), "Configure Right Wheel as...");
    EXPECT_EQ(f.Remote().QuickConfigureTarget(), RemoteTarget::RightWheel);
    std::vector<int> ids;
    for (wxMenuItem* item : wheel->GetMenuItems())
        if (item->GetId() > 0) ids.push_back(item->GetId());  // not the title and its separator
    // This is the order on the screen, not by number: the one-way motor entries 5 and 6 stand
    // before the two-way ones 3 and 4.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 5, 6, 3, 4}));
    EXPECT_EQ(wheel->GetLabel(5), "Motor A Speed Control (one way)");

    std::unique_ptr<wxMenu> joystick(f.Remote().CreateQuickConfigureMenu(RemoteTarget::LeftJoystick));
    EXPECT_EQ(joystick->GetTitle(), "Configure Left Joystick as...");
    ids.clear();
    for (wxMenuItem* item : joystick->GetMenuItems())
        if (item->GetId() > 0) ids.push_back(item->GetId());
    // A joystick offers the set speed entries 7 and 8 in place of the wheel's four motor entries.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 7, 8}));
    EXPECT_EQ(joystick->GetLabel(8), "Motor B Set Speed");
}

TEST_F(ActionsPage, QuickConfigurationsWriteTheirEvents) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    // The two remotes stand on different channels, so a configuration that used the other remote's
    // channel would land in the wrong row and be noticed.
    test::Choose(f.m_speedChannel[2]);
    test::Choose(f.m_joystickChannel[1]);
    // `events` and `summaries` run in parallel. A wheel has two slots to write, a joystick three,
    // the third being its centre position. Volume and brightness have nothing to do there, so "No
    // Action" is expected in that slot.
    const struct {
        int target;
        int id;
        std::vector<int> events;
        std::vector<const char*> summaries;
    } cases[] = {
        {0, 1, {3, 4}, {"Increase Volume", "Decrease Volume"}},
        {1,
         2,
         {5, 6},
         {"Light 1,2,3,4,5,6,7,8: Increase Brightness", "Light 1,2,3,4,5,6,7,8: Decrease Brightness"}},
        {0, 5, {3, 4}, {"Motor A: Increase Speed", "Motor A: Decrease Speed"}},
        {1, 6, {5, 6}, {"Motor B: Increase Speed", "Motor B: Decrease Speed"}},
        {0, 3, {3, 4}, {"Motor A: Increase Speed (bi-di)", "Motor A: Decrease Speed (bi-di)"}},
        {1, 4, {5, 6}, {"Motor B: Increase Speed (bi-di)", "Motor B: Decrease Speed (bi-di)"}},
        {2, 7, {7, 8, 11}, {"Motor A: Set Speed", "Motor A: Set Speed", "Motor A: Stop"}},
        {3, 8, {9, 10, 12}, {"Motor B: Set Speed", "Motor B: Set Speed", "Motor B: Stop"}},
        {2, 1, {7, 8, 11}, {"Increase Volume", "Decrease Volume", "No Action"}},
        {3,
         2,
         {9, 10, 12},
         {"Light 1,2,3,4,5,6,7,8: Increase Brightness", "Light 1,2,3,4,5,6,7,8: Decrease Brightness",
          "No Action"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " item " << c.id);
        // Every slot is filled again for each case. Only then does "No Action" at a joystick's
        // centre prove that the configuration cleared the slot, rather than finding it empty.
        FillTable(Table());
        const ActionTable before = Table();
        std::unique_ptr<wxMenu> menu(
            f.Remote().CreateQuickConfigureMenu(static_cast<RemoteTarget>(c.target)));
        ChooseItem(menu.get(), c.id);
        // Wheels write to the speed remote's channel, row 2, and joysticks to the joystick
        // remote's channel, row 1.
        const int row = c.target < 2 ? 2 : 1;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Action& a = Table().at(row, c.events[i]);
            EXPECT_EQ(actionSummary({}, a), std::wstring(wxString(c.summaries[i]).ToStdWstring()));
        }
        // Everything else is untouched: the buttons, other channels, the other remote.
        for (int r = 0; r < ActionRows; ++r)
            for (int slot = 0; slot < ActionSlots; ++slot) {
                bool written =
                    r == row && std::find(c.events.begin(), c.events.end(), slot) != c.events.end();
                if (!written) {
                    EXPECT_EQ(Table().at(r, slot), before.at(r, slot)) << r << "/" << slot;
                }
            }
        // The left-hand box is compared even when the right-hand one was configured. FillTable()
        // changed its slot without telling the window, so the label matches only if the handler
        // refreshes more than the slots it wrote.
        EXPECT_EQ(Summary(c.target < 2 ? ID_EDIT_LEFT_WHEEL_INCREMENT : ID_EDIT_LEFT_JOYSTICK_FORWARD),
                  wxString(actionSummary({}, Table().at(row, c.target < 2 ? 3 : 7))));
    }
    // The step and speed values the configurations carry.
    std::unique_ptr<wxMenu> wheel(f.Remote().CreateQuickConfigureMenu(RemoteTarget::LeftWheel));
    // Item 3 is the two-way control of motor A, and slot 3 is the wheel's increment on the chosen
    // channel, row 2.
    ChooseItem(wheel.get(), 3);
    EXPECT_EQ(Table().at(2, 3).motorParams[0].kind, SpeedStep);
    EXPECT_EQ(Table().at(2, 3).motorParams[0].value, 2);
    std::unique_ptr<wxMenu> stick(f.Remote().CreateQuickConfigureMenu(RemoteTarget::LeftJoystick));
    // Both directions read "Motor A: Set Speed" in the summary, so only the parameters tell them
    // apart: 0 for forward in slot 7 and 14 for reverse in slot 8.
    ChooseItem(stick.get(), 7);
    EXPECT_EQ(Table().at(1, 7).motorParams[0].value, 0);
    EXPECT_EQ(Table().at(1, 8).motorParams[0].value, 14);
    EXPECT_EQ(Table().at(1, 8).motorParams[0].kind, MotorSpeed);
}

TEST_F(ActionsPage, SwapWithExchangesWholeActionsWithTheChosenChannel) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    test::Choose(f.m_speedChannel[1]);
    test::Choose(f.m_joystickChannel[1]);
    for (bool joystick : {false, true}) {
        SCOPED_TRACE(joystick ? "joystick" : "speed");
        // The menu leaves out the channel in use, so it must be made after the channels are
        // chosen. With row 1 selected, "Channel 2" is missing.
        std::unique_ptr<wxMenu> menu(f.Remote().CreateSwapMenu(joystick));
        std::vector<wxString> labels;
        std::vector<int> ids;
        for (wxMenuItem* item : menu->GetMenuItems()) {
            labels.push_back(item->GetItemLabelText());
            ids.push_back(item->GetId());
        }
        EXPECT_EQ(labels, (std::vector<wxString>{"Channel 1", "Channel 3", "Channel 4"}));
        // Speed remote items carry the channel number itself and joystick items the number plus 4,
        // so one handler range can tell them apart: "Channel 3" is 3 or 7.
        EXPECT_EQ(ids, joystick ? (std::vector<int>{5, 7, 8}) : (std::vector<int>{1, 3, 4}));

        FillTable(Table());
        // This slot now has a sound beside its motor action, so a swap that moved only one part of
        // an action would fail here.
        Table().at(1, joystick ? 9 : 2).setSoundAction(3);  // a slot with more than one part
        const ActionTable before = Table();
        // Both ids mean "Channel 4", that is row 3, to be exchanged with row 1.
        ChooseItem(menu.get(), joystick ? 8 : 4);
        // The speed remote owns slots 0 to 6 and the joystick remote slots 7 to 13. The swap must
        // keep to the seven slots of its own remote.
        const int first = joystick ? 7 : 0;
        for (int row = 0; row < ActionRows; ++row)
            for (int slot = 0; slot < ActionSlots; ++slot) {
                const bool swapped = slot >= first && slot < first + 7 && (row == 1 || row == 3);
                // A swapped slot must now hold what the partner row had: row 1, slot 2 is compared
                // with the old row 3, slot 2. Every other slot is compared with itself.
                const int from = swapped ? (row == 1 ? 3 : 1) : row;
                EXPECT_EQ(Table().at(row, slot), before.at(from, slot)) << row << "/" << slot;
            }
    }
}

TEST_F(ActionsPage, ClearActionsAsksAndClearsItsSlots) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    test::Choose(f.m_speedChannel[2]);
    test::Choose(f.m_joystickChannel[3]);
    // Which slots each source clears (row, first slot, last slot).
    struct Range {
        // Both ends are included, so {2, 0, 6} stands for seven slots.
        int row, first, last;
    };
    // The remotes clear only the chosen channel, and the start-up actions lie in row 0 alone. Even
    // "Clear All Actions" leaves slot 14 and, in rows 1 to 3, the slots from 15 on, and the loop
    // below checks that they keep their contents.
    const struct {
        int id;
        const char* caption;
        std::vector<Range> cleared;
    } cases[] = {
        {ID_SPEED_CLEAR_ACTIONS, "Clear Speed Remote Actions", {{2, 0, 6}}},
        {ID_JOYSTICK_CLEAR_ACTIONS, "Clear Joystick Remote Actions", {{3, 7, 13}}},
        {ID_STARTUP_CLEAR_ACTIONS, "Clear Startup Actions", {{0, 15, 22}}},
        {ID_CLEAR_ALL_ACTIONS,
         "Clear All Actions",
         {{0, 0, 13}, {1, 0, 13}, {2, 0, 13}, {3, 0, 13}, {0, 15, 22}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // No comes first and must leave the whole table alone. The table is filled afresh for each
        // answer, so the passes do not depend on each other.
        for (int answer : {wxID_NO, wxID_YES}) {
            FillTable(Table());
            // The table was changed directly, so the labels must catch up before the command runs.
            // Otherwise the check of the start-up label below could meet a text from the case
            // before.
            f.RefreshActionSummaries();
            SeenMessage seen;
            // Clearing everything is a command of the main menu, while the other three are buttons
            // on their pages.
            if (c.id == ID_CLEAR_ALL_ACTIONS) {
                wxTEST_DIALOG(Menu(c.id), ExpectMessage(answer, &seen));
            } else {
                wxTEST_DIALOG(Press(c.id), ExpectMessage(answer, &seen));
            }
            EXPECT_EQ(seen.caption, c.caption);
            EXPECT_TRUE(seen.message.EndsWith("\nAre you sure you want to continue?")) << seen.message;
            for (int row = 0; row < ActionRows; ++row)
                for (int slot = 0; slot < ActionSlots; ++slot) {
                    bool cleared = false;
                    for (const Range& r : c.cleared)
                        cleared = cleared || (r.row == row && slot >= r.first && slot <= r.last);
                    cleared = cleared && answer == wxID_YES;
                    // Compares both ways: a cleared slot must be empty and any other must not be.
                    // This works because FillTable() leaves no slot empty.
                    EXPECT_EQ(Table().at(row, slot).isEmpty(), cleared) << row << "/" << slot;
                }
        }
        // At this point the Yes pass has been the last to run. Start-up action 1 is slot 15 of row
        // 0, so it reads "No Action" after the two commands that reach it and keeps its marked
        // action after the others.
        EXPECT_EQ(Summary(ID_EDIT_STARTUP_1), c.id == ID_STARTUP_CLEAR_ACTIONS || c.id == ID_CLEAR_ALL_ACTIONS
                                                  ? wxString("No Action")
                                                  : wxString(actionSummary({}, Marked(0, 15))));
    }
}

TEST_F(ActionsPage, SummariesFollowTheChannelsAndNameFiles) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    FileRecord horn;
    horn.setName("horn");
    horn.size = 100;
    // The action refers to the file by the id that AddFile() returns. The file must be in the
    // working configuration for the summary to find its name.
    const int hornId = f.CurrentZolt().workingConfig.AddFile(horn);
    // Slot 1 is the left button, given different actions on channels 1 and 3. Slot 13 is the
    // beacon button, set on channel 4 only, so each label below can come from one row alone.
    Table().at(0, 1).setMotorAction(3);
    Table().at(2, 1).setSoundAction(1);
    Table().at(2, 1).soundFile = hornId;
    Table().at(2, 1).lightAction = LightIndividual;
    Table().at(2, 1).setLightEffect(10);
    Table().at(2, 1).lights[0] = 1;
    Table().at(3, 13).command = 2;
    Table().startup(8).setSoundAction(13);
    f.RefreshActionSummaries();
    // No channel has been chosen yet, and the window starts on the first, row 0.
    EXPECT_EQ(Summary(ID_EDIT_LEFT_BUTTON), "Motor A: Set Speed");
    EXPECT_EQ(Summary(ID_EDIT_RIGHT_BUTTON), "No Action");
    EXPECT_EQ(Summary(ID_EDIT_STARTUP_1 + 7), "Set Volume");
    test::Choose(f.m_speedChannel[2]);
    // The parts are joined by " +" and a line break, the light before the sound, and the file
    // appears by its name rather than its id.
    EXPECT_EQ(Summary(ID_EDIT_LEFT_BUTTON), "Light 1: Strobe +\nPlay Once: horn");
    // Changing the speed remote's channel must not move the joystick remote's boxes, which still
    // show row 0.
    EXPECT_EQ(Summary(ID_EDIT_BEACON_BUTTON), "No Action");
    test::Choose(f.m_joystickChannel[3]);
    EXPECT_EQ(Summary(ID_EDIT_BEACON_BUTTON), "All Off");
    EXPECT_EQ(Summary(ID_EDIT_STARTUP_1 + 7), "Set Volume") << "start-up actions have no channel";
}

// At the minimum window size, summaries of three parts in every box are
// shown (the start-up boxes in two lines) and every box fits its page's height.
TEST_F(ActionsPage, LongSummariesFitAtTheMinimumSize) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    // An action with a motor, a light and a sound part, which gives a summary of three lines.
    Action full;
    full.setMotorAction(13);
    full.motorOutput = 2;
    full.lightAction = LightIndividual;
    full.setLightEffect(12);
    full.lights.fill(1);
    full.motorLights = {1, 1};
    full.setSoundAction(10);
    // Only row 0 is filled, since both remotes are still on their first channel and the start-up
    // actions live in that row.
    for (int slot = 0; slot < ActionSlots; ++slot) Table().at(0, slot) = full;
    // GTK reports layout trouble on standard error rather than through a return value, so the
    // output is collected while the window is resized and measured, and searched afterwards.
    const std::string output = test::StandardErrorOf([&] {
        // The window shrinks first and the long texts come second. Pending events are run before
        // anything is measured, because the layout is only settled after that.
        f.SetSize(f.GetMinSize());
        f.RefreshActionSummaries();
        test::ProcessPendingEvents();
        for (int page = 0; page < 3; ++page) {
            ShowPage(page);
            wxWindow* panel = f.m_notebook->GetPage(page);
            const wxRect inside(wxPoint(0, 0), panel->GetClientSize());
            for (const AppFrameTemplate::EventBox& box : f.m_eventBoxes) {
                // The frame keeps the boxes of the different pages in one list. A box belongs to
                // this page when the page is two or three levels above its summary label, and the
                // rest are skipped.
                if (box.summary->GetGrandParent() != panel &&
                    box.summary->GetParent()->GetParent() != panel &&
                    box.summary->GetParent()->GetParent()->GetParent() != panel)
                    continue;
                SCOPED_TRACE(box.box->GetStaticBox()->GetLabel().ToStdString());
                const wxString whole(actionSummary({}, full));
                // The tool tip keeps the whole text in three lines, even where the label is
                // shortened to two.
                EXPECT_EQ(box.summary->GetToolTipText(), whole);
                const unsigned lines = page == 2 ? 2 : 3;
                EXPECT_EQ(box.summary->GetLabel().Freq('\n') + 1, lines);
                if (page == 2) {
                    // A start-up box keeps the first line and joins the second and third with ";
                    // ".
                    EXPECT_EQ(box.summary->GetLabel(), whole.BeforeFirst('\n') + "\n" +
                                                           whole.AfterFirst('\n').BeforeFirst('\n') + "; " +
                                                           whole.AfterLast('\n'));
                }
                // The label must be at least as high as its lines of text, or the last line would
                // be cut off.
                EXPECT_GE(box.summary->GetSize().y, static_cast<int>(lines) * box.summary->GetCharHeight());
                // The static box may sit inside other windows, so its position is taken through
                // the screen into the page's own coordinates before it is compared with the page.
                const wxRect frameRect(panel->ScreenToClient(box.box->GetStaticBox()->GetScreenPosition()),
                                       box.box->GetStaticBox()->GetSize());
                // GetBottom() and GetRight() give the last pixel inside the rectangle, hence the
                // strict comparison: a box at 0 with height 100 ends at 99 and fits a page 100
                // high.
                const bool fits = frameRect.GetTop() >= 0 && frameRect.GetBottom() < inside.height &&
                                  frameRect.GetLeft() >= 0 && frameRect.GetRight() < inside.width;
                EXPECT_TRUE(fits) << "box at " << frameRect.x << "," << frameRect.y << " " << frameRect.width
                                  << "x" << frameRect.height << " on a page of " << inside.width << "x"
                                  << inside.height;
            }
        }
    });
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
}

TEST_F(ActionsPage, EditStoresOnOkOnlyAndSaveSendsTheRecord) {
    QELUIApp& f = OpenConnected();
    VisitActionPages();
    test::Choose(f.m_speedChannel[1]);
    // A loaded "Set Speed Timed" on Right Wheel Increment of channel 2.
    Action timed;
    timed.setMotorAction(4);
    // Passing the action through encode() and decode() gives the slot the form it has when read
    // from a device, not the form the setter leaves.
    Table().at(1, 5).decode(timed.encode());
    const Action loaded = Table().at(1, 5);

    wxString title;
    // The dialog really is changed before Cancel, so the unchanged slot shows that the edit was
    // dropped and not that there was none.
    wxTEST_DIALOG(
        Press(ID_EDIT_RIGHT_WHEEL_INCREMENT),
        ExpectEdit(
            wxID_CANCEL, [](EditActionDialog& d) { test::Choose(d.m_motorActionChoice, 7); }, &title));
    EXPECT_EQ(title, "Edit Action - Right Wheel Increment");
    EXPECT_EQ(Table().at(1, 5), loaded) << "Cancel leaves the slot";

    wxTEST_DIALOG(Press(ID_EDIT_RIGHT_WHEEL_INCREMENT), ExpectEdit(wxID_OK, [](EditActionDialog& d) {
                      // The second motor parameter is the duration here. Its control is looked up
                      // at run time and must be a wxChoice, or the cast gives null.
                      test::Choose(dynamic_cast<wxChoice*>(d.ParameterControlAt(ID_MOTOR_PARAM_1 + 1)), 1);
                      d.m_motorOutputChoice->SetSelection(2);
                  }));
    EXPECT_EQ(Table().at(1, 5).motorParams[1].value, 1);
    // No refresh is asked for by the test, so the new label shows that OK updates the box itself.
    EXPECT_EQ(Summary(ID_EDIT_RIGHT_WHEEL_INCREMENT), "Motors A and B: Set Speed Timed");

    // OK on an action nobody changed keeps its record as another tool wrote
    // it: Ramp Up on motor B with byte 3 = B6 on Right Wheel Decrement.
    ActionRecord foreign{};
    foreign[1] = 0xC2;
    foreign[2] = 0x05;
    foreign[3] = 0xB6;
    Table().at(1, 6).decode(foreign);
    // The copy is taken after decoding, so the comparison below covers all that decode() kept from
    // the record. The bytes themselves are compared after saving.
    const Action untouched = Table().at(1, 6);
    // With no edit function the dialog is only filled and accepted, which is the case where
    // reading the controls back could alter a record.
    wxTEST_DIALOG(Press(ID_EDIT_RIGHT_WHEEL_DECREMENT), ExpectEdit(wxID_OK, nullptr));
    EXPECT_EQ(Table().at(1, 6), untouched);

    // A start-up slot is edited in row 0 whatever the channels.
    wxTEST_DIALOG(Press(ID_EDIT_STARTUP_1 + 4),
                  ExpectEdit(wxID_OK, [](EditActionDialog& d) { test::Choose(d.m_commandChoice, 2); }));
    // Start-up actions are counted from 1, while the button ids count up from ID_EDIT_STARTUP_1,
    // so + 4 is action 5.
    EXPECT_EQ(Table().startup(5).command, 2);

    // Up to here only the working configuration has changed. Saving sends it to the device, and it
    // must do so without a message.
    EXPECT_NO_DIALOG(f.SaveChanges());
    ActionRecord expected{};
    expected[1] = 0x83;  // Set Speed Timed on both motors
    expected[2] = 7;     // 100%
    expected[3] = 1;     // Duration "1 sec", and nothing else
    expected[7] = 0;
    // The simulated device takes the slot first and the row second, the other way round from
    // Table().at(): this is row 1, slot 5.
    const sim::SimActionRecord stored = bus.device(0).actions.record(5, 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin()));
    // The device numbers start-up actions in its own way: action 5 is record 0x10. Its first byte
    // is 1 although the command field holds 2, so the two are not to be compared directly.
    EXPECT_EQ(bus.device(0).actions.record(0x10, 0)[0], 1) << "start-up action 5, command All Off";
    const sim::SimActionRecord kept = bus.device(0).actions.record(6, 1);
    // The foreign record must come back byte for byte, after both the OK in the dialog and the
    // save.
    EXPECT_TRUE(std::equal(foreign.begin(), foreign.end(), kept.begin()));
}

}  // namespace

namespace {

// The popup menus as the user meets them: shown by the real handlers, an item
// chosen with the keyboard.
class ActionsPagePopup : public ActionsPage {
  protected:
    // Runs `open` (which pops a menu up on `window`); when the menu opens,
    // notes its item labels and picks item `pick` (0-based) with the keyboard.
    std::vector<wxString> PopupAndPick(wxWindow* window, int pick, const std::function<void()>& open) {
        std::vector<wxString> labels;
        // Runs when the menu opens. It captures `labels` by reference, so it must be unbound
        // before this function returns.
        auto onOpen = [&labels, pick](wxMenuEvent& event) {
            event.Skip();
            wxMenu* menu = event.GetMenu();
            // Only the first menu is noted. A further opening event would add its labels and send
            // a second round of keys.
            if (!menu || !labels.empty()) return;
            // The keyboard also stops at a titled menu's title.
            int presses = pick + 1;
            // Real items have positive ids. The title is an entry without one that is not a
            // separator, and it costs one more key press: picking item 0 of a titled menu takes
            // two presses of Down, of an untitled menu one.
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->GetId() > 0)
                    labels.push_back(item->GetItemLabelText());
                else if (!item->IsSeparator())
                    ++presses;
            }
            // The popup keeps open() from returning until the menu closes, so the keys must be
            // queued now and sent from the menu's own event loop. `presses` is captured by value
            // because the handler will have returned by then.
            wxTheApp->CallAfter([presses] {
                wxUIActionSimulator keys;
                for (int i = 0; i < presses; ++i) keys.Char(WXK_DOWN);
                keys.Char(WXK_RETURN);
            });
        };
        window->Bind(wxEVT_MENU_OPEN, onOpen);
        open();
        // Unbind() finds the handler by the functor object, so it must be given the same `onOpen`
        // that was bound.
        window->Unbind(wxEVT_MENU_OPEN, onOpen);
        return labels;
    }
};

TEST_F(ActionsPagePopup, SwapWithShowsTheOtherChannelsAndSwapsTheChosenOne) {
    QELUIApp& f = OpenConnected();
    test::Choose(f.m_speedChannel[1]);
    FillTable(Table());
    const ActionTable before = Table();
    // Item 1 of the menu is "Channel 3", because the channel in use is left out. The swap is
    // therefore between rows 1 and 2.
    const auto labels = PopupAndPick(f.m_speedSwapButton, 1, [this] { Press(ID_SPEED_SWAP_WITH); });
    EXPECT_EQ(labels, (std::vector<wxString>{"Channel 1", "Channel 3", "Channel 4"}));
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(Table().at(1, slot), before.at(2, slot)) << slot;
        EXPECT_EQ(Table().at(2, slot), before.at(1, slot)) << slot;
    }
}

TEST_F(ActionsPagePopup, RightClickOnAJoystickOffersItsConfigurations) {
    QELUIApp& f = OpenConnected();
    ShowPage(1);
    test::Choose(f.m_joystickChannel[3]);
    FillTable(Table());
    wxWindow* picture = f.Remote().JoystickRemotePicture();
    // The point lies on the left joystick, and pick 0 is "Volume Control". The menu opens on
    // pressing the right button, not on releasing it.
    const auto labels = PopupAndPick(picture, 0, [&] { Mouse(picture, wxEVT_RIGHT_DOWN, wxPoint(40, 100)); });
    EXPECT_EQ(labels, (std::vector<wxString>{"Volume Control", "Brightness Control", "Motor A Set Speed",
                                             "Motor B Set Speed"}));
    EXPECT_EQ(f.Remote().QuickConfigureTarget(), RemoteTarget::LeftJoystick);
    // Slots 7 and 8 are forward and reverse, which get volume up and down. The centre, slot 11,
    // was filled before and must now be empty.
    EXPECT_EQ(Table().at(3, 7).soundAction, 11);
    EXPECT_EQ(Table().at(3, 8).soundAction, 12);
    EXPECT_TRUE(Table().at(3, 11).isEmpty());
    EXPECT_EQ(Summary(ID_EDIT_LEFT_JOYSTICK_CENTER), "No Action");
    // Once the menu has closed, no area may be left marked as live.
    EXPECT_EQ(f.Remote().CurrentRemoteCursor(), RemoteCursor::Arrow);
}

// Keys pressed on a remote picture that has the keyboard.
void PressKeys(wxWindow* picture, const std::vector<std::pair<int, int>>& keys) {
    // These are real key events, which go to whatever window has the keyboard. The pointer is
    // therefore parked in the frame's corner and the focus set before any key is sent.
    wxUIActionSimulator sim;
    // Without a window manager the keyboard goes to the window under the pointer.
    sim.MouseMove(wxGetTopLevelParent(picture)->GetScreenRect().GetPosition() + wxPoint(2, 2));
    test::ProcessPendingEvents();
    picture->SetFocus();
    test::ProcessPendingEvents();
    for (const auto& [key, modifiers] : keys) {
        // Each key is handled before the next is sent, so a step to another button is complete
        // when Enter or Space arrives.
        sim.Char(key, modifiers);
        test::ProcessPendingEvents();
    }
}

// Arrows step through a picture's buttons in reading order, round at the
// ends; Enter and Space press the one reached, as a click on it does.
TEST_F(ActionsPage, KeysStepThroughAndPressTheRemoteButtons) {
    QELUIApp& f = OpenConnected();
    // Reading order on the speed remote runs through the upper wheel halves, the lower halves,
    // then the left and right buttons. Two steps down from the left wheel's upper half thus reach
    // its lower half, and two steps up go round past the right button to the left one.
    const struct {
        int page;
        int channel;
        std::vector<std::pair<int, int>> keys;
        std::vector<uint8_t> sent;
    } cases[] = {
        {0, 0, {{WXK_RETURN, 0}}, {12}},                                    // left wheel up, the first zone
        {0, 3, {{WXK_RIGHT, 0}, {WXK_SPACE, 0}}, {20 | 3}},                 // right wheel up
        {0, 1, {{WXK_DOWN, 0}, {WXK_DOWN, 0}, {WXK_RETURN, 0}}, {16 | 1}},  // left wheel down
        {0, 0, {{WXK_LEFT, 0}, {WXK_RETURN, 0}}, {8}},                      // round to the right button
        {0, 2, {{WXK_UP, 0}, {WXK_UP, 0}, {WXK_RETURN, 0}}, {4 | 2}},       // left button
        {0, 0, {{WXK_RIGHT, 0}}, {}},                                       // moving presses nothing
        {1, 2, {{WXK_RIGHT, 0}, {WXK_RETURN, 0}}, {36 | 2}},                // right joystick forward
        {1, 1, {{WXK_LEFT, 0}, {WXK_SPACE, 0}}, {40 | 1}},                  // round to right reverse
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << ", " << c.keys.size() << " keys");
        ShowPage(c.page);
        test::Choose(c.page == 1 ? f.m_joystickChannel[c.channel] : f.m_speedChannel[c.channel]);
        // A fresh start on the first zone: step back to it.
        wxGenericStaticBitmap* picture =
            c.page == 1 ? f.Remote().JoystickRemotePicture() : f.Remote().SpeedRemotePicture();
        // The first zone in reading order is 2 on the speed remote and 6 on the joystick remote.
        const int first = c.page == 1 ? 6 : 2;
        // The current zone stays where the last case left it. The speed remote has six buttons, so
        // six steps are enough to come round to the first from anywhere.
        for (int i = 0; i < 6 && RemotePage::KeyboardZone(picture) != first; ++i)
            PressKeys(picture, {{WXK_RIGHT, 0}});
        // The keys of each case are counted from the first zone, so going on from another one
        // would make its result meaningless.
        ASSERT_EQ(RemotePage::KeyboardZone(picture), first);
        const size_t before = bus.device(0).requestsFor(Cmd::RemoteButton).size();
        EXPECT_NO_DIALOG(PressKeys(picture, c.keys));
        EXPECT_EQ(RemoteButtonsSent(before), c.sent);
    }
}

// The menu key and Shift+F10 open the quick configurations of the wheel or
// joystick the keyboard is on.
TEST_F(ActionsPagePopup, MenuKeyOpensTheQuickConfigurations) {
    QELUIApp& f = OpenConnected();
    ShowPage(0);
    wxGenericStaticBitmap* speed = f.Remote().SpeedRemotePicture();
    // A picture that has not been touched starts on its first zone, the upper half of the left
    // wheel. One step right then reaches the right wheel.
    ASSERT_EQ(RemotePage::KeyboardZone(speed), 2);
    // The menu opens while PressKeys() is still running its pending events, so PressKeys() returns
    // only after the item has been picked.
    auto labels = PopupAndPick(speed, 0, [&] { PressKeys(speed, {{WXK_RIGHT, 0}, {WXK_MENU, 0}}); });
    EXPECT_FALSE(labels.empty());
    EXPECT_EQ(f.Remote().QuickConfigureTarget(), RemoteTarget::RightWheel);

    ShowPage(1);
    wxGenericStaticBitmap* joystick = f.Remote().JoystickRemotePicture();
    // No arrow is needed here: the joystick picture starts on the left joystick, which is the
    // expected target.
    labels = PopupAndPick(joystick, 0, [&] { PressKeys(joystick, {{WXK_F10, wxMOD_SHIFT}}); });
    EXPECT_EQ(labels, (std::vector<wxString>{"Volume Control", "Brightness Control", "Motor A Set Speed",
                                             "Motor B Set Speed"}));
    EXPECT_EQ(f.Remote().QuickConfigureTarget(), RemoteTarget::LeftJoystick);
    // The first item was picked, so volume up is now in slot 7 of row 0, the channel the page
    // starts on.
    EXPECT_EQ(Table().at(0, 7).soundAction, 11);
}

// A picture as it paints itself, with or without the keyboard.
wxImage Drawn(wxGenericStaticBitmap* picture, bool focused) {
    wxBitmap bitmap(picture->GetSize());
    {
        // The inner block ends the memory DC's life before the conversion, because a bitmap should
        // not be read while it is still selected into a DC.
        wxMemoryDC memory(bitmap);
        // A fixed background makes two drawings comparable: pixels that DrawPicture() leaves alone
        // are black in both.
        memory.SetBackground(*wxBLACK_BRUSH);
        memory.Clear();
        RemotePage::DrawPicture(picture, memory, focused);
    }
    return bitmap.ConvertToImage();
}

// How many pixels of the frame just around a zone differ between two pictures.
int ChangedAround(const wxImage& a, const wxImage& b, int zone) {
    // Compares four lines, two pixels before the zone's first row and column and two past its last
    // ones. The corners count twice. A zone 66 wide and 33 high, such as the left wheel's upper
    // half, gives at most 2 * 70 + 2 * 37 = 214. The zone must lie at least two pixels inside the
    // image, as the coordinates are not checked.
    const RemoteZoneArea z = ZoneArea(zone);
    int changed = 0;
    const auto differs = [&](int x, int y) {
        return a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
               a.GetBlue(x, y) != b.GetBlue(x, y);
    };
    for (int x = z.x - 2; x < z.x + z.width + 2; ++x)
        changed += differs(x, z.y - 2) + differs(x, z.y + z.height + 1);
    for (int y = z.y - 2; y < z.y + z.height + 2; ++y)
        changed += differs(z.x - 2, y) + differs(z.x + z.width + 1, y);
    return changed;
}

// While the picture has the keyboard its current button carries a mark, and
// the mark moves with the arrows.
TEST_F(ActionsPage, FocusedPictureMarksTheCurrentButton) {
    QELUIApp& f = OpenConnected();
    ShowPage(0);
    wxGenericStaticBitmap* picture = f.Remote().SpeedRemotePicture();
    // Whether the mark is drawn depends on the argument, not on the real focus, so both states can
    // be drawn without moving the keyboard.
    const wxImage plain = Drawn(picture, false);
    const wxImage first = Drawn(picture, true);
    // The limit lies well below the full frame, so the mark need not change every pixel. Zone 1,
    // the right button, must not change at all.
    EXPECT_GT(ChangedAround(plain, first, 2), 100);
    EXPECT_EQ(ChangedAround(plain, first, 1), 0);
    PressKeys(picture, {{WXK_LEFT, 0}});  // round to the right button
    const wxImage last = Drawn(picture, true);
    // The mark has moved to zone 1, and zone 2 must look as it does without the keyboard, so the
    // old mark is gone.
    EXPECT_GT(ChangedAround(plain, last, 1), 40);
    EXPECT_EQ(ChangedAround(plain, last, 2), 0);
}

}  // namespace
