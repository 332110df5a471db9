// Undo and Redo in the main window, the "*" of unsaved changes in the title,
// and the question about the unsaved changes a recovery copy kept.

#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "appTestSupport.h"
#include "device/recoveryStore.h"
#include "model/recoveryCopy.h"
#include "simulator/simSettings.h"
#include "support/fileRecordData.h"

namespace {

using test::ExpectMessage;
using test::SeenMessage;

class EditHistoryTest : public test::MainWindowTest {
  protected:
    sim::SimulatedZolt& Device() { return bus.device(0); }
    ZoltConfig& Working() { return frame->CurrentZolt().workingConfig; }
    bool Saved() {
        const Zolt& z = frame->CurrentZolt();
        return !z.filesChanged && ConfigsEqual(z.workingConfig, z.deviceConfig);
    }
    wxString UndoLabel() { return frame->History().Menu()->FindItem(wxID_UNDO)->GetItemLabel(); }
    wxString RedoLabel() { return frame->History().Menu()->FindItem(wxID_REDO)->GetItemLabel(); }
    bool Marked() { return frame->GetTitle().StartsWith("*"); }
};

struct StepRow {
    const char* name;
    std::function<void(QELUIApp&)> edit;
};

// Each kind of step, made the way the window makes it: a command's scope, a
// menu with its question, or a control followed by the idle check.
const StepRow Steps[] = {
    {"Acceleration",
     [](QELUIApp& f) {
         f.m_accelerationSpin->SetValue(f.m_accelerationSpin->GetValue() + 3);
         f.History().Update();
     }},
    {"Bass Level",
     [](QELUIApp& f) {
         f.m_bassSlider->SetValue(f.m_bassSlider->GetValue() + 4);
         f.History().Update();
     }},
    {"Edit Action",
     [](QELUIApp& f) {
         EditHistory::Step step(f, L"Edit Action");
         f.CurrentZolt().workingConfig.actions.at(0, 2).setSoundAction(1);
     }},
    {"Clear All Actions",
     [](QELUIApp& f) {
         wxCommandEvent event(wxEVT_MENU, ID_CLEAR_ALL_ACTIONS);
         wxTEST_DIALOG(f.HandleWindowEvent(event), ExpectMessage(wxID_YES));
     }},
    {"Add File",
     [](QELUIApp& f) {
         EditHistory::Step step(f, L"Add File");
         f.CurrentZolt().workingConfig.AddFile(test::MakeRecord("horn.wav", test::Wav(22050, 16, 800)));
     }},
    {"Remove All Files",
     [](QELUIApp& f) {
         EditHistory::Step step(f, L"Remove All Files");
         RemoveAllFiles(f.CurrentZolt());
     }},
};

TEST_F(EditHistoryTest, EveryKindOfStepIsUndoneAndRedoneWithItsName) {
    bus.addDevice(test::NamedZolt("Undo", 0xE1));
    QELUIApp& f = Open();
    VisitAllPages();
    EXPECT_FALSE(f.History().Menu()->FindItem(wxID_UNDO)->IsEnabled());
    EXPECT_FALSE(Marked());
    for (const StepRow& row : Steps) {
        SCOPED_TRACE(row.name);
        const ZoltConfig before = Working();
        const bool filesChangedBefore = f.CurrentZolt().filesChanged;
        row.edit(f);
        const ZoltConfig after = Working();
        const bool filesChangedAfter = f.CurrentZolt().filesChanged;
        EXPECT_EQ(UndoLabel(), wxString("&Undo ") + row.name + "\tCtrl+Z");
        EXPECT_TRUE(Marked());

        Menu(wxID_UNDO);
        EXPECT_TRUE(SameWorkingState(Working(), f.CurrentZolt().filesChanged, before, filesChangedBefore));
        EXPECT_EQ(RedoLabel(), wxString("&Redo ") + row.name + "\tCtrl+Shift+Z");
        Menu(wxID_REDO);
        EXPECT_TRUE(SameWorkingState(Working(), f.CurrentZolt().filesChanged, after, filesChangedAfter));
        // The pages show what the step left.
        EXPECT_EQ(f.m_bassSlider->GetValue(), Working().bassLevel);
    }
    // Everything taken back: nothing is unsaved, the mark goes.
    while (f.History().History().canUndo()) Menu(wxID_UNDO);
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(Marked());

    // A save ends the history: the Zolt holds what the window shows.
    Menu(wxID_REDO);
    EXPECT_NO_DIALOG(EXPECT_TRUE(f.SaveChanges()));
    EXPECT_FALSE(f.History().History().canUndo());
    EXPECT_FALSE(f.History().Menu()->FindItem(wxID_UNDO)->IsEnabled());
    EXPECT_FALSE(Marked());
}

// The save breaks off; the kept work comes back after the Zolt is found again
// and its steps can still be undone. The save after the undo leaves the
// device as it was.
TEST_F(EditHistoryTest, UndoAfterAFailedSave) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Kept", 0xE2));
    const sim::SimSettings original = device.settings;
    QELUIApp& f = Open();
    ShowPage(f.m_settingsPage);
    f.m_bassSlider->SetValue(f.m_bassSlider->GetValue() + 5);
    f.History().Update();
    {
        EditHistory::Step step(f, L"Add File");
        Working().AddFile(test::MakeRecord("late.wav", test::Wav(22050, 16, 5000)));
    }
    device.faults.unplugAfter = device.commandCount + 6;
    wxTEST_DIALOG(f.SaveChanges(), ExpectMessage(wxID_OK));
    device.plugged = true;
    device.faults.unplugAfter = -1;
    EXPECT_NO_DIALOG(f.RefreshDevices());
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    ASSERT_TRUE(f.History().History().canUndo());
    EXPECT_EQ(UndoLabel(), "&Undo Add File\tCtrl+Z");
    Menu(wxID_UNDO);
    Menu(wxID_UNDO);
    EXPECT_NO_DIALOG(EXPECT_TRUE(f.SaveChanges()));
    EXPECT_EQ(device.settings.bass, original.bass);
    EXPECT_EQ(device.flash.find(0), nullptr) << "the added file stays off the device";
}

TEST_F(EditHistoryTest, RecoveryCopyIsOfferedAndRestoredAsUnsavedChanges) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Garage", 0xE3));
    for (int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer == wxID_YES ? "Yes" : "No");
        ZoltConfig kept;
        int product = 0;
        uint32_t base = 0;
        {
            Open();
            kept = Working();
            product = frame->CurrentZolt().status.productCode;
            base = ConfigurationFingerprint(frame->CurrentZolt().deviceConfig);
            CloseWindow();
        }
        kept.bassLevel = -9;
        kept.AddFile(test::MakeRecord("kept.wav", test::Wav(11025, 8, 4000)));
        ASSERT_TRUE(
            RecoveryStore::Write(0xE3, EncodeRecoveryCopy(kept, false, 0xE3, 1790000000, product, base)));

        SeenMessage seen;
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(answer, &seen));
        const wxDateTime when(static_cast<time_t>(1790000000));
        EXPECT_EQ(seen.message, "Qel kept unsaved changes for Garage from " + when.FormatDate() + ", " +
                                    when.FormatTime() + ". Restore them?");
        if (answer == wxID_NO) {
            EXPECT_FALSE(RecoveryStore::Exists(0xE3));
            EXPECT_TRUE(Saved());
            CloseWindow();
            continue;
        }
        EXPECT_EQ(Working().bassLevel, -9);
        EXPECT_TRUE(Marked());
        EXPECT_NO_DIALOG(EXPECT_TRUE(frame->SaveChanges()));
        EXPECT_EQ(static_cast<int8_t>(device.settings.bass), -9);
        EXPECT_NE(device.flash.find(0), nullptr);
        EXPECT_FALSE(RecoveryStore::Exists(0xE3)) << "a successful save removes the copy";
    }
}

TEST_F(EditHistoryTest, UnusableCopiesAreSetAsideAndNeverApplied) {
    bus.addDevice(test::NamedZolt("Garage", 0xE4));
    ZoltConfig kept;
    kept.bassLevel = -9;
    std::vector<uint8_t> damaged = EncodeRecoveryCopy(kept, false, 0xE4, 1790000000, 0);
    damaged[damaged.size() / 2] ^= 1;
    std::vector<uint8_t> foreign = EncodeRecoveryCopy(kept, false, 0x77, 1790000000, 0);
    for (const std::vector<uint8_t>* bytes : {&damaged, &foreign}) {
        ASSERT_TRUE(RecoveryStore::Write(0xE4, *bytes));
        SeenMessage seen;
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(wxID_OK, &seen));
        EXPECT_TRUE(seen.message.StartsWith("Qel kept unsaved changes for Garage, but cannot use them"))
            << seen.message;
        EXPECT_NE(Working().bassLevel, -9);
        EXPECT_TRUE(Saved());
        EXPECT_FALSE(RecoveryStore::Exists(0xE4));
        CloseWindow();
    }
    // Both set aside, none deleted.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RecoveryStore::Folder()))
        aside += entry.path().filename().string().find(".unusable-") != std::string::npos;
    EXPECT_EQ(aside, 2);
}

}  // namespace

namespace {

// The keys of the Edit menu: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
TEST_F(EditHistoryTest, TheKeysUndoAndRedo) {
    bus.addDevice(test::NamedZolt("Keys", 0xE6));
    QELUIApp& f = Open();
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 3).setSoundAction(1);
    }
    const ZoltConfig edited = Working();
    wxUIActionSimulator keys;
    keys.MouseMove(f.GetScreenRect().GetPosition() + wxPoint(2, 2));
    test::ProcessPendingEvents();
    f.m_deviceList->SetFocus();
    test::ProcessPendingEvents();
    struct KeyRow {
        const char* name;
        int key;
        int modifiers;
        bool undone;
    };
    for (const KeyRow& row :
         {KeyRow{"Ctrl+Z", 'z', wxMOD_CONTROL, true}, KeyRow{"Ctrl+Y", 'y', wxMOD_CONTROL, false},
          KeyRow{"Ctrl+Z again", 'z', wxMOD_CONTROL, true},
          KeyRow{"Ctrl+Shift+Z", 'z', wxMOD_CONTROL | wxMOD_SHIFT, false}}) {
        SCOPED_TRACE(row.name);
        keys.Char(row.key, row.modifiers);
        test::ProcessPendingEvents();
        EXPECT_EQ(Working().actions.at(0, 3).soundAction == 0, row.undone);
        EXPECT_EQ(Marked(), !row.undone);
    }
    EXPECT_TRUE(ConfigsEqual(Working(), edited));
}

// Restoring the factory defaults acts on the device at once: the edits and
// their recovery copy go, and nothing before the reset can be undone.
TEST_F(EditHistoryTest, RestoreDefaultsEndsTheHistoryAndRemovesTheCopy) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Reset", 0xE7));
    device.settings.bass = 5;
    QELUIApp& f = Open();
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 5).setSoundAction(1);
    }
    f.History().FlushRecovery();
    ASSERT_TRUE(RecoveryStore::Exists(0xE7));
    // The edit is given up at the unsaved-changes question, then the reset
    // is confirmed.
    wxTEST_DIALOG(Menu(ID_RESTORE_DEFAULTS), ExpectMessage(wxID_NO), ExpectMessage(wxID_YES));
    test::ProcessPendingEvents();
    EXPECT_FALSE(f.History().Menu()->FindItem(wxID_UNDO)->IsEnabled());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Working().bassLevel, 0) << "the device's defaults are on show";
    EXPECT_FALSE(RecoveryStore::Exists(0xE7));
}

// Fault 5: a new name goes to the device at once, with the Zolt's own
// settings as last loaded (never the unsaved ones); the steps before it stay
// undoable, the unsaved edits stay unsaved, and the rename is no step.
// A legacy device takes the name in the settings record, an extended one
// in a command of its own; neither gets the unsaved settings.
class RenameTest : public EditHistoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(RenameTest, ARenameSendsOnlyTheNameAndKeepsTheHistory) {
    sim::SimConfig config = test::NamedZolt("Before", 0xE5);
    config.icdMinor = static_cast<uint8_t>(GetParam());
    sim::SimulatedZolt& device = bus.addDevice(config);
    const auto original = device.settings;
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    ShowPage(f.m_settingsPage);
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 4).setSoundAction(1);
    }
    f.m_bassSlider->SetValue(f.m_bassSlider->GetValue() + 6);
    f.History().Update();
    ASSERT_EQ(UndoLabel(), "&Undo Bass Level\tCtrl+Z");
    f.m_nameField->ChangeValue("After");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, f.m_nameField->GetId());
    enter.SetEventObject(f.m_nameField);
    EXPECT_NO_DIALOG(f.m_nameField->HandleWindowEvent(enter));
    test::ProcessPendingEvents();
    EXPECT_EQ(sim::DeviceNameText(Device()), "After");
    EXPECT_EQ(device.settings.bass, original.bass) << "the unsaved bass level stays off the device";
    EXPECT_EQ(frame->CurrentZolt().deviceConfig.bassLevel, static_cast<int8_t>(original.bass));
    EXPECT_EQ(UndoLabel(), "&Undo Bass Level\tCtrl+Z") << "the rename is no step";
    EXPECT_TRUE(Marked()) << "the edits are still unsaved";
    EXPECT_EQ(f.GetTitle(), "*Qel - After");
    Menu(wxID_UNDO);
    EXPECT_EQ(Working().bassLevel, static_cast<int8_t>(original.bass));
    EXPECT_EQ(UndoLabel(), "&Undo Edit Action\tCtrl+Z");
    Menu(wxID_UNDO);
    EXPECT_EQ(Working().actions.at(0, 4).soundAction, 0);
    EXPECT_EQ(Working().nameText(), "After") << "no undo takes the name back";
    EXPECT_FALSE(Marked());
    Menu(wxID_REDO);
    Menu(wxID_REDO);
    EXPECT_EQ(Working().nameText(), "After");
    // Declining to save at the close leaves the device's settings as they were.
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
    DestroyClosed();
    EXPECT_EQ(device.settings.bass, original.bass);
    EXPECT_EQ(sim::DeviceNameText(Device()), "After");
}

INSTANTIATE_TEST_SUITE_P(LegacyAndExtended, RenameTest, ::testing::Values(0x25, 0x37));

}  // namespace
