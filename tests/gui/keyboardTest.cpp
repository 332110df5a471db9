// The main window by keyboard: on every page Tab reaches each shown control
// the user can work, once, and stops nowhere else (no empty panel, no display);
// the page keys turn pages from anywhere; Ctrl+S saves; Return presses each
// dialog's default button; the focus comes back after a save, an import and
// an export.
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "appTestSupport.h"
#include "device/zolt.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "support/scratchDirectory.h"
#include "ui/accessible.h"
#include "ui/addAudioFileDialog.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/editActionDialog.h"
#include "ui/fileAttributesDialog.h"
#include "ui/fileListCtrl.h"
#include "ui/irSettingsDialog.h"
#include "ui/memoryGauge.h"
#include "ui/motorIndexSettingsDialog.h"
#include "ui/rawCommandDialog.h"
#include "ui/speedCurve.h"

namespace {

using test::CollectWorkable;
using test::Describe;

using Keyboard = test::MainWindowTest;

TEST_F(Keyboard, TabReachesEveryControlOfEachPageAndNothingElse) {
    bus.addDevice(test::NamedZolt("Keys"));
    QELUIApp& f = Open();
    for (size_t page = 0; page < f.m_notebook->GetPageCount(); ++page) {
        SCOPED_TRACE(f.m_notebook->GetPageText(page).ToStdString());
        f.m_notebook->SetSelection(page);
        test::ProcessPendingEvents();
        const std::vector<wxWindow*> walk = test::TabWalk(f.m_notebook);
        std::vector<wxWindow*> expected{f.m_notebook};
        CollectWorkable(f.m_notebook->GetPage(page), expected);
        CollectWorkable(f.m_devicePanel, expected);
        // The remote picture of its page takes the keyboard (arrows, Enter,
        // the menu key).
        for (wxWindow* picture : {static_cast<wxWindow*>(f.Remote().SpeedRemotePicture()),
                                  static_cast<wxWindow*>(f.Remote().JoystickRemotePicture())})
            if (picture && picture->IsShownOnScreen()) expected.push_back(picture);
        expected.push_back(f.m_deviceList);
        if (f.m_refreshButton->IsEnabled()) expected.push_back(f.m_refreshButton);
        for (wxWindow* control : expected)
            EXPECT_EQ(std::count(walk.begin(), walk.end(), control), 1) << Describe(control);
        for (wxWindow* stop : walk)
            EXPECT_NE(std::find(expected.begin(), expected.end(), stop), expected.end())
                << "stray stop: " << Describe(stop);
    }
}

// Every dialog: Tab visits each shown control once, in reading order, and
// nothing else.
TEST(DialogKeyboard, TabReachesEveryControlInReadingOrder) {
    test::WxAssertsFail wxAsserts;
    Zolt zolt;
    zolt.status.productCode = 0xA216;
    zolt.status.icdMajor = 3;
    zolt.status.icdMinor = 0x37;
    FileRecord& file = zolt.workingConfig.files[0];
    file.id = 0;
    file.setName("Horn");
    file.size = 4096;
    const struct {
        const char* name;
        std::function<wxDialog*()> open;
    } dialogs[] = {
        {"IR settings", [&] { return new IRSettingsDialog(nullptr, zolt); }},
        {"Bluetooth settings", [&] { return new BLESettingsDialog(nullptr, zolt); }},
        {"start-up brightness", [&] { return new BrightnessSettingsDialog(nullptr, zolt); }},
        {"motor index settings", [&] { return new MotorIndexSettingsDialog(nullptr, zolt); }},
        {"file attributes", [&] { return new FileAttributesDialog(nullptr, zolt, 0); }},
        {"add audio file",
         [&] { return new AddAudioFileDialog(nullptr, zolt, FileKind::Audio, EmptyFileId); }},
        {"raw command", [&] { return new RawCommandDialog(nullptr); }},
    };
    for (const auto& entry : dialogs) {
        SCOPED_TRACE(entry.name);
        wxDialog* dialog = entry.open();
        dialog->InitDialog();
        dialog->Show();
        test::ProcessPendingEvents();
        std::vector<wxWindow*> expected;
        CollectWorkable(dialog, expected);
        ASSERT_FALSE(expected.empty());
        const std::vector<wxWindow*> walk = test::TabWalk(expected.front());
        std::string seen;
        for (wxWindow* stop : walk) seen += Describe(stop).ToStdString() + "; ";
        for (wxWindow* control : expected)
            EXPECT_EQ(std::count(walk.begin(), walk.end(), control), 1) << Describe(control) << "\n" << seen;
        for (wxWindow* stop : walk)
            EXPECT_NE(std::find(expected.begin(), expected.end(), stop), expected.end())
                << "stray stop: " << Describe(stop);
        for (size_t i = 1; i < walk.size(); ++i)
            EXPECT_TRUE(test::ReadsAfter(walk[i - 1], walk[i]))
                << Describe(walk[i]) << " after " << Describe(walk[i - 1]) << "\n"
                << seen;
        dialog->Destroy();
        test::ProcessPendingEvents(1);
    }
}

// Keys pressed on the real keyboard path into the window under the pointer
// (there is no window manager).
class Keys {
  public:
    explicit Keys(wxWindow* window) {
        keys_.MouseMove(wxGetTopLevelParent(window)->GetScreenRect().GetPosition() + wxPoint(2, 2));
        test::ProcessPendingEvents();
    }
    void Press(int key, int modifiers = wxMOD_NONE) {
        keys_.Char(key, modifiers);
        test::ProcessPendingEvents();
    }

  private:
    wxUIActionSimulator keys_;
};

void FocusOn(wxWindow* control) {
    control->SetFocus();
    test::ProcessPendingEvents();
    ASSERT_EQ(wxWindow::FindFocus(), control) << Describe(control);
}

// Ctrl+PageDown / Ctrl+PageUp and Ctrl+Tab / Ctrl+Shift+Tab turn the page,
// whatever has the focus: a number field keeps its value (and the history no
// step), the file list lets the focus out.
TEST_F(Keyboard, PageKeysTurnThePageFromAnyControl) {
    bus.addDevice(test::NamedZolt("Pages"));
    QELUIApp& f = Open();
    VisitAllPages();
    const int count = static_cast<int>(f.m_notebook->GetPageCount());
    const struct {
        const char* name;
        int key, modifiers, step;
    } keys[] = {
        {"Ctrl+PageDown", WXK_PAGEDOWN, wxMOD_CONTROL, 1},
        {"Ctrl+PageUp", WXK_PAGEUP, wxMOD_CONTROL, -1},
        {"Ctrl+Tab", WXK_TAB, wxMOD_CONTROL, 1},
        {"Ctrl+Shift+Tab", WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT, -1},
    };
    for (wxWindow* page : {static_cast<wxWindow*>(f.m_motorPage), static_cast<wxWindow*>(f.m_filesPage)}) {
        wxWindow* control = page == f.m_motorPage ? static_cast<wxWindow*>(f.m_maxSpeedSpin)
                                                  : static_cast<wxWindow*>(f.m_fileList);
        for (const auto& key : keys) {
            SCOPED_TRACE(key.name);
            SCOPED_TRACE(Describe(control).ToStdString());
            ShowPage(page);
            Keys keyboard(&f);
            FocusOn(control);
            const int before = f.m_notebook->GetSelection();
            const int speed = f.m_maxSpeedSpin->GetValue();
            const bool undo = f.History().History().canUndo();
            keyboard.Press(key.key, key.modifiers);
            EXPECT_EQ(f.m_notebook->GetSelection(), (before + key.step + count) % count);
            EXPECT_EQ(f.m_maxSpeedSpin->GetValue(), speed) << "the field took the key";
            EXPECT_EQ(f.History().History().canUndo(), undo) << "the key left an undo step";
            EXPECT_EQ(wxWindow::FindFocus(), f.m_notebook) << "the focus stayed with the hidden page";
        }
    }
}

// In a dialog (no pages to turn) Ctrl+PageDown / Ctrl+PageUp change no
// value of a slider or number field; Ctrl+Tab still moves the focus on.
TEST(DialogKeyboard, PageKeysChangeNoValue) {
    test::WxAssertsFail wxAsserts;
    Zolt zolt;
    zolt.status.productCode = 0xA216;
    zolt.status.icdMajor = 3;
    zolt.status.icdMinor = 0x37;
    Action action;
    const struct {
        const char* name;
        std::function<wxDialog*()> open;
    } dialogs[] = {
        {"start-up brightness", [&] { return new BrightnessSettingsDialog(nullptr, zolt); }},
        {"motor index settings", [&] { return new MotorIndexSettingsDialog(nullptr, zolt); }},
        {"IR settings", [&] { return new IRSettingsDialog(nullptr, zolt); }},
        {"Bluetooth settings", [&] { return new BLESettingsDialog(nullptr, zolt); }},
        {"edit action", [&] { return new EditActionDialog(nullptr, zolt, action, "Left Button"); }},
    };
    const struct {
        const char* name;
        int key, modifiers;
    } keys[] = {
        {"Ctrl+PageDown", WXK_PAGEDOWN, wxMOD_CONTROL},
        {"Ctrl+PageUp", WXK_PAGEUP, wxMOD_CONTROL},
        {"Ctrl+Shift+PageDown", WXK_PAGEDOWN, wxMOD_CONTROL | wxMOD_SHIFT},
        {"Ctrl+Shift+PageUp", WXK_PAGEUP, wxMOD_CONTROL | wxMOD_SHIFT},
    };
    // A value between the ends, so that a jump to either shows.
    struct Field {
        std::function<int()> get;
        std::function<void(int)> set;
        int least, most;
    };
    const auto fieldOf = [](wxWindow* w) -> std::optional<Field> {
        if (auto* slider = dynamic_cast<wxSlider*>(w))
            return Field{[slider] { return slider->GetValue(); }, [slider](int v) { slider->SetValue(v); },
                         slider->GetMin(), slider->GetMax()};
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(w))
            return Field{[spin] { return spin->GetValue(); }, [spin](int v) { spin->SetValue(v); }, spin->GetMin(),
                         spin->GetMax()};
        return std::nullopt;
    };
    for (const auto& entry : dialogs) {
        SCOPED_TRACE(entry.name);
        wxDialog* dialog = entry.open();
        dialog->InitDialog();
        dialog->Show();
        test::ProcessPendingEvents();
        std::vector<wxWindow*> workable;
        CollectWorkable(dialog, workable);
        Keys keyboard(dialog);
        int fields = 0;
        for (wxWindow* control : workable) {
            const std::optional<Field> field = fieldOf(control);
            if (!field || field->most - field->least < 2) continue;
            ++fields;
            SCOPED_TRACE(Describe(control).ToStdString());
            const int middle = field->least + (field->most - field->least) / 2;
            for (const auto& key : keys) {
                SCOPED_TRACE(key.name);
                field->set(middle);
                FocusOn(control);
                keyboard.Press(key.key, key.modifiers);
                EXPECT_EQ(field->get(), middle);
                EXPECT_EQ(wxWindow::FindFocus(), control);
            }
            keyboard.Press(WXK_TAB, wxMOD_CONTROL);
            EXPECT_NE(wxWindow::FindFocus(), control) << "Ctrl+Tab left the focus where it was";
        }
        if (std::string(entry.name) == "start-up brightness" || std::string(entry.name) == "motor index settings") {
            EXPECT_GT(fields, 0) << "no slider or number field tried";
        }
        dialog->Destroy();
        test::ProcessPendingEvents(1);
    }
}

// File > Save Changes (Ctrl+S) saves while the button can and does nothing
// while it cannot (offline mode disables it).
TEST_F(Keyboard, CtrlSSavesExactlyWhenTheButtonCan) {
    bus.addDevice(test::NamedZolt("Saved"));
    QELUIApp& f = Open();
    ASSERT_NE(f.m_saveChangesItem, nullptr);
    EXPECT_EQ(f.m_saveChangesItem->GetItemLabelText(), "Save Changes");
    const std::unique_ptr<wxAcceleratorEntry> accel(f.m_saveChangesItem->GetAccel());
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(accel->ToString(), "Ctrl+S");
    Zolt& zolt = f.CurrentZolt();
    zolt.workingConfig.startupVolume = zolt.deviceConfig.startupVolume ^ 0x40;
    f.ShowSettings();
    ASSERT_FALSE(ConfigsEqual(zolt.workingConfig, zolt.deviceConfig));
    Keys keyboard(&f);
    FocusOn(f.m_deviceList);
    keyboard.Press('S', wxMOD_CONTROL);
    EXPECT_TRUE(ConfigsEqual(zolt.workingConfig, zolt.deviceConfig)) << "Ctrl+S did not save";

    EXPECT_NO_DIALOG(Menu(ID_OFFLINE_MODE));
    ASSERT_TRUE(OfflineMode);
    f.UpdateWindowUI();
    EXPECT_FALSE(f.m_saveChangesButton->IsEnabled());
    EXPECT_FALSE(f.m_saveChangesItem->IsEnabled());
    Progress::Current = nullptr;
    test::ProgressRecorder recorder(f.ProgressReporter());
    Progress::Current = &recorder;
    EXPECT_NO_DIALOG(keyboard.Press('S', wxMOD_CONTROL));
    EXPECT_NO_DIALOG(Menu(ID_SAVE_CHANGES_ITEM));
    EXPECT_TRUE(recorder.titles.empty()) << "a save ran while the button was disabled";
    Progress::Current = nullptr;
}

// After Save Changes, Import and Export the focus is on the control that had
// it, or where that one is gone, on the first control of the page on show.
TEST_F(Keyboard, FocusComesBackAfterSaveImportAndExport) {
    bus.addDevice(test::NamedZolt("Focus"));
    QELUIApp& f = Open();
    EXPECT_NE(wxWindow::FindFocus(), nullptr);
    test::ScratchDirectory dir;
    const std::string path = dir.file("focus.qelconfig");
    Keys keyboard(&f);

    FocusOn(f.m_saveChangesButton);
    keyboard.Press(WXK_SPACE);
    EXPECT_EQ(wxWindow::FindFocus(), f.m_saveChangesButton) << "after Save Changes";

    ShowPage(f.m_settingsPage);
    FocusOn(f.m_irSettingsButton);
    wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), test::ExpectFile(path));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(wxWindow::FindFocus(), f.m_irSettingsButton) << "after Export";

    // The import rebuilds the Motor Configuration page: its control is gone
    // and the focus goes to the page's first control.
    ShowPage(f.m_motorPage);
    FocusOn(f.m_maxSpeedSpin);
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_IMPORT_CONFIGURATION), test::ExpectFile(path)));
    test::ProcessPendingEvents();
    wxWindow* focus = wxWindow::FindFocus();
    ASSERT_NE(focus, nullptr) << "after Import";
    EXPECT_TRUE(focus->IsShownOnScreen()) << Describe(focus);
    wxWindow* page = f.m_notebook->GetCurrentPage();
    EXPECT_TRUE(focus == f.m_maxSpeedSpin || page->IsDescendant(focus)) << Describe(focus);
}

// Delete in the file list removes the selected file, as "Re&move" does, and
// one Undo brings it back.
TEST_F(Keyboard, DeleteInTheFileListRemovesTheSelectedFile) {
    bus.addDevice(test::NamedZolt("Delete"));
    QELUIApp& f = Open();
    for (const char* name : {"Horn", "Engine", "Bell"}) {
        FileRecord record;
        record.setName(name);
        const std::vector<uint8_t> bytes(4000, 0x80);
        record.SetFileData(bytes.data(), bytes.size());
        record.sampleRate = 22050;
        record.bits = 16;
        ASSERT_NE(f.CurrentZolt().workingConfig.AddFile(record), EmptyFileId);
    }
    ShowPage(f.m_filesPage);
    f.RefreshFileList(0);
    const int rows = f.m_fileList->GetItemCount();
    ASSERT_GT(rows, 1);
    const wxString second = f.m_fileList->GetItemText(1);
    f.m_fileList->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Keys keyboard(&f);
    FocusOn(f.m_fileList);
    keyboard.Press(WXK_DELETE);
    FileListCtrl* list = f.m_fileList;
    EXPECT_EQ(list->GetItemCount(), rows - 1);
    EXPECT_EQ(list->FindItem(-1, second), -1) << "the selected file is still listed";
    // The keyboard cursor (what a screen reader reads as focused) is on the
    // row now selected.
    const long selected = list->GetNextItem(-1);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list->GetCurrentItem(), list->RowToItem(static_cast<int>(selected)));
    EXPECT_EQ(wxWindow::FindFocus(), list);
    // Undo brings the file back, selected and current.
    Menu(wxID_UNDO);
    EXPECT_EQ(list->GetItemCount(), rows);
    const long restored = list->FindItem(-1, second);
    ASSERT_NE(restored, -1);
    EXPECT_EQ(list->GetNextItem(-1), restored);
    EXPECT_EQ(list->GetCurrentItem(), list->RowToItem(static_cast<int>(restored)));
}

// Each dialog's OK is its default button: Return in one of its fields
// presses it. The Add Audio File dialog starts on Browse.
TEST(DialogKeyboard, ReturnInAFieldPressesOk) {
    test::WxAssertsFail wxAsserts;
    Zolt zolt;
    zolt.status.productCode = 0xA216;
    zolt.status.icdMajor = 3;
    zolt.status.icdMinor = 0x37;
    FileRecord& file = zolt.workingConfig.files[0];
    file.id = 0;
    file.setName("Horn");
    file.size = 4096;
    Action action;
    const struct {
        const char* name;
        std::function<wxDialog*()> open;
    } dialogs[] = {
        {"IR settings", [&] { return new IRSettingsDialog(nullptr, zolt); }},
        {"Bluetooth settings", [&] { return new BLESettingsDialog(nullptr, zolt); }},
        {"start-up brightness", [&] { return new BrightnessSettingsDialog(nullptr, zolt); }},
        {"motor index settings", [&] { return new MotorIndexSettingsDialog(nullptr, zolt); }},
        {"file attributes", [&] { return new FileAttributesDialog(nullptr, zolt, 0); }},
        {"add audio file",
         [&] { return new AddAudioFileDialog(nullptr, zolt, FileKind::Audio, EmptyFileId); }},
        {"edit action", [&] { return new EditActionDialog(nullptr, zolt, action, "Left Button"); }},
    };
    for (const auto& entry : dialogs) {
        SCOPED_TRACE(entry.name);
        wxDialog* dialog = entry.open();
        dialog->InitDialog();
        dialog->Show();
        test::ProcessPendingEvents();
        auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(dialog->GetDefaultItem(), ok);
        if (std::string(entry.name) == "add audio file") {
            auto* audio = static_cast<AddAudioFileDialog*>(dialog);
            EXPECT_EQ(wxWindow::FindFocus(), audio->m_browseButton) << "the first focus is not on Browse";
        } else {
            // Return in a field that leaves the key to the dialog (a slider,
            // a text or number field without an Enter of its own) presses OK.
            std::vector<wxWindow*> workable;
            CollectWorkable(dialog, workable);
            auto field = std::find_if(workable.begin(), workable.end(), [](wxWindow* w) {
                return dynamic_cast<wxSlider*>(w) ||
                       ((dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxTextCtrl*>(w)) &&
                        !w->HasFlag(wxTE_PROCESS_ENTER) && !w->HasFlag(wxTE_READONLY));
            });
            if (field != workable.end()) {
                bool pressed = false;
                ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
                    pressed = true;
                    event.Skip();
                });
                Keys keyboard(dialog);
                FocusOn(*field);
                keyboard.Press(WXK_RETURN);
                EXPECT_TRUE(pressed) << "Return in " << Describe(*field);
            }
        }
        dialog->Destroy();
        test::ProcessPendingEvents(1);
    }
}

// Dialog fields are named from the start, not only once the toolkit ties
// their labels to them (a moment after the dialog shows).
TEST(DialogKeyboard, FieldsAreNamedWhenTheDialogShows) {
    test::WxAssertsFail wxAsserts;
    Zolt zolt;
    zolt.status.productCode = 0xA216;
    zolt.status.icdMajor = 3;
    zolt.status.icdMinor = 0x37;
    auto* audio = new AddAudioFileDialog(nullptr, zolt, FileKind::Audio, EmptyFileId);
    const struct {
        wxWindow* field;
        const char* name;
    } fields[] = {
        {audio->m_pathText, "File"},
        {audio->m_nameText, "Name"},
    };
    for (const auto& entry : fields) EXPECT_EQ(Accessible::Name(entry.field), entry.name);
    audio->Destroy();
    test::ProcessPendingEvents(1);
}

// Confirmations that destroy keep No as their default answer.
TEST_F(Keyboard, DestroyingConfirmationsDefaultToNo) {
    bus.addDevice(test::NamedZolt("Careful"));
    QELUIApp& f = Open();
    ShowPage(f.m_filesPage);
    const struct {
        const char* caption;
        std::function<void()> ask;
    } confirmations[] = {
        {"Clear All Actions", [&] { Menu(ID_CLEAR_ALL_ACTIONS); }},
        {"Remove All Files", [&] { test::Click(f.m_removeAllFilesButton); }},
    };
    for (const auto& entry : confirmations) {
        SCOPED_TRACE(entry.caption);
        test::SeenMessage seen;
        wxTEST_DIALOG(entry.ask(), test::ExpectMessage(wxID_NO, &seen));
        EXPECT_EQ(seen.caption, entry.caption);
        EXPECT_TRUE(seen.style & wxNO_DEFAULT);
    }
}

// What a screen reader reads for the controls whose labels say too little.
TEST_F(Keyboard, ControlsWithoutTellingLabelsHaveNames) {
    bus.addDevice(test::NamedZolt("Named"));
    QELUIApp& f = Open();
    VisitAllPages();
    EXPECT_EQ(Accessible::Name(f.m_nameField), "Zolt name");
    EXPECT_EQ(Accessible::Name(f.m_settingsNameField), "Zolt name");
    EXPECT_EQ(Accessible::Name(f.m_maxSpeedSpin), "Maximum Speed");
    EXPECT_EQ(Accessible::Name(f.m_bassSlider), "Bass level");
    EXPECT_EQ(Accessible::Name(f.FindEventBox(ID_EDIT_LEFT_WHEEL_INCREMENT)->edit),
              "Edit Left Wheel Increment");
    EXPECT_EQ(Accessible::Name(f.FindEventBox(ID_EDIT_STARTUP_1 + 7)->edit), "Edit Startup Action 8");

    // The remote picture: which remote, which button, what it does; the
    // arrows move the button and the name with it.
    ShowPage(f.m_speedRemotePage);
    wxWindow* picture = f.Remote().SpeedRemotePicture();
    const wxString first = Accessible::Name(picture);
    EXPECT_TRUE(first.StartsWith("Speed remote, channel 1: Left Wheel Increment, ")) << first;
    Keys keyboard(&f);
    FocusOn(picture);
    keyboard.Press(WXK_RIGHT);
    const wxString second = Accessible::Name(picture);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.StartsWith("Speed remote, channel 1: Right Wheel Increment, ")) << second;
}

wxWindow* FindGauge(wxWindow* window) {
    if (dynamic_cast<MemoryGauge*>(window)) return window;
    for (wxWindow* child : window->GetChildren())
        if (wxWindow* gauge = FindGauge(child)) return gauge;
    return nullptr;
}

// What the accessible tree says agrees with the keyboard: the displays Tab
// passes by are not told to a screen reader as taking the focus; the
// fields beside them are.
TEST_F(Keyboard, DisplaysAreNotToldAsFocusable) {
    bus.addDevice(test::NamedZolt("Displays"));
    QELUIApp& f = Open();
    VisitAllPages();
    auto* addAudio = new AddAudioFileDialog(&f, f.CurrentZolt(), FileKind::Audio, EmptyFileId);
    const struct {
        const char* name;
        wxWindow* window;
        bool focusable;
    } windows[] = {
        {"speed curve", f.Motor().SpeedCurveWidget(), false},
        {"Files page memory gauge", f.Files().MemoryGauge(), false},
        {"Add Audio File memory gauge", FindGauge(addAudio), false},
        {"maximum speed field", f.m_maxSpeedSpin, true},
    };
    for (const auto& entry : windows) {
        SCOPED_TRACE(entry.name);
        ASSERT_NE(entry.window, nullptr);
        EXPECT_EQ(Accessible::Focusable(entry.window), entry.focusable);
        EXPECT_EQ(entry.window->CanAcceptFocusFromKeyboard(), entry.focusable);
    }
    addAudio->Destroy();
    test::ProcessPendingEvents(1);
}

}  // namespace
