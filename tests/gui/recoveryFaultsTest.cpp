// Ways unsaved work could be lost or written where the user did not ask, each
// tried in the window: a copy offered to another model, a copy
// that would silently take back what another program changed on the Zolt,
// offline work dropped without a question, a copy written through a link, a
// copy that cannot be written and nobody hears of it, one Undo taking back
// several settings, and steady editing that never makes a copy.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/infobar.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "appTestSupport.h"
#include "application/myApp.h"
#include "device/recoveryStore.h"
#include "expectFileDialog.h"
#include "model/configFile.h"
#include "model/recoveryCopy.h"
#include "support/fileRecordData.h"
#include "support/firstFormatCopy.h"
#include "support/scratchDirectory.h"

namespace {

using test::ExpectFile;
using test::ExpectMessage;
using test::SeenMessage;

class RecoveryFaultsTest : public test::MainWindowTest {
  protected:
    ZoltConfig& Working() { return frame->CurrentZolt().workingConfig; }
    bool Saved() {
        const Zolt& z = frame->CurrentZolt();
        return !z.filesChanged && ConfigsEqual(z.workingConfig, z.deviceConfig);
    }
    wxString UndoLabel() { return frame->History().Menu()->FindItem(wxID_UNDO)->GetItemLabel(); }
    bool Marked() { return frame->GetTitle().StartsWith("*"); }

    // What the window would keep of the Zolt with this serial: its working
    // configuration as loaded, its product code and the fingerprint of what
    // it holds.
    struct Loaded {
        ZoltConfig config;
        int product = 0;
        uint32_t base = 0;
    };
    Loaded LoadOnce() {
        Open();
        Loaded loaded{Working(), frame->CurrentZolt().status.productCode,
                      ConfigurationFingerprint(frame->CurrentZolt().deviceConfig)};
        CloseWindow();
        return loaded;
    }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The files of the copy folder whose name holds `part`.
    static std::vector<std::string> FilesWith(const std::string& part) {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(RecoveryStore::Folder(), ignored))
            if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
        return found;
    }
    int SetAsideCount() {
        int aside = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(RecoveryStore::Folder(), ignored))
            aside += entry.path().filename().string().find(".unusable-") != std::string::npos;
        return aside;
    }
};

// ---------------------------------------------------------------------------
// A copy made on a 16 MB Zolt is not applied to a Zolt of another
// model, or of another capacity, with the same serial number.

TEST_F(RecoveryFaultsTest, ACopyForAnotherModelIsSetAsideNotApplied) {
    constexpr uint32_t Serial = 0x35A3;
    struct Row {
        const char* what;
        uint16_t product;
        uint32_t capacity;
        const char* problem;
    };
    for (const Row& row :
         {Row{"another model", 0x2208, 8384512, "it was made for another model of Qel Zolt with the same serial number"},
          Row{"other memory", 0xA216, 8384512,
              "it was made for a Qel Zolt with another memory size and the same serial number"}}) {
        SCOPED_TRACE(row.what);
        // The copy was made on a 16 MB Zolt 0xA216 ...
        ZoltConfig kept;
        kept.fileCapacity = 16773120;
        kept.setName("Big");
        kept.bassLevel = -7;
        kept.AddFile(test::MakeRecord("big.wav", test::Wav(11025, 8, 4000)));
        ASSERT_TRUE(RecoveryStore::Write(Serial, EncodeRecoveryCopy(kept, false, Serial, 1790000000, 0xA216, 0)));
        // ... and the Zolt now reporting that serial number is another one.
        sim::SimBus local;
        sim::ScopedBackend use(local);
        sim::SimConfig other = test::NamedZolt("Small", Serial);
        other.productCode = row.product;
        other.fileCapacity = row.capacity;
        sim::SimulatedZolt& device = local.addDevice(other);
        const int aside = SetAsideCount();
        SeenMessage seen;
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(wxID_OK, &seen));
        EXPECT_TRUE(seen.message.StartsWith(wxString("Qel kept unsaved changes for Small, but cannot use them: ") +
                                            row.problem + "."))
            << seen.message;
        EXPECT_TRUE(Saved()) << "nothing of the copy was applied";
        EXPECT_NE(Working().bassLevel, -7);
        EXPECT_FALSE(RecoveryStore::Exists(Serial));
        EXPECT_EQ(SetAsideCount(), aside + 1);
        // Save writes nothing of the other Zolt's.
        EXPECT_NO_DIALOG(EXPECT_TRUE(frame->SaveChanges()));
        EXPECT_NE(static_cast<int8_t>(device.settings.bass), -7);
        EXPECT_EQ(device.flash.find(0), nullptr);
        CloseWindow();
    }
}

// ---------------------------------------------------------------------------
// A copy made from a configuration the Zolt no longer holds says so
// and offers to restore anyway, export or discard; an unchanged Zolt gets
// the plain question (editHistoryTest).

class ChangedZoltTest : public RecoveryFaultsTest {
  protected:
    static constexpr uint32_t Serial = 0x35A4;
    sim::SimulatedZolt* device = nullptr;

    // Keeps edits of the bass and one action, then another program changes
    // the Zolt's treble.
    void KeepEditsThenChangeTheZolt() {
        device = &bus.addDevice(test::NamedZolt("Shared", Serial));
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -9;
        loaded.config.actions.at(0, 3).setSoundAction(1);
        ASSERT_TRUE(RecoveryStore::Write(
            Serial, EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base)));
        device->settings.treble = 7;  // qelctl set, or another computer
    }
};

// What the window saved is what the next start loads: edits kept after a
// save get the plain question, not the one about a changed Zolt.
TEST_F(RecoveryFaultsTest, EditsAfterASaveAreNotTakenForAChangedZolt) {
    constexpr uint32_t Serial = 0x35AD;
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Saved", Serial));
    QELUIApp& f = Open();
    {
        EditHistory::Step step(f, L"Add File");
        Working().AddFile(test::MakeRecord("saved.wav", test::Wav(22050, 16, 3000, 2)));
        Working().actions.at(0, 4).setSoundAction(1);
    }
    ASSERT_TRUE(f.SaveChanges());
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(1, 4).setSoundAction(1);
    }
    f.CloseKeepingWork();
    test::ProcessPendingEvents();
    DestroyClosed();
    ASSERT_TRUE(RecoveryStore::Exists(Serial));
    SeenMessage seen;
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_YES, &seen));
    EXPECT_EQ(seen.message.Find("changed since"), wxNOT_FOUND) << seen.message;
    EXPECT_NE(Working().actions.at(1, 4).soundAction, 0);
    EXPECT_NO_DIALOG(EXPECT_TRUE(frame->SaveChanges()));
    EXPECT_NE(device.flash.find(Working().FindFileByName(L"saved.wav")), nullptr);
}

TEST_F(ChangedZoltTest, TheQuestionSaysTheZoltChangedAndRestoreAnywayRestores) {
    KeepEditsThenChangeTheZolt();
    SeenMessage seen;
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_YES, &seen));
    EXPECT_NE(seen.message.Find("the Qel Zolt was changed since, by another program or computer"), wxNOT_FOUND)
        << seen.message;
    EXPECT_EQ(Working().bassLevel, -9);
    EXPECT_TRUE(Marked());
    EXPECT_NO_DIALOG(EXPECT_TRUE(frame->SaveChanges()));
    EXPECT_EQ(static_cast<int8_t>(device->settings.bass), -9);
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
}

TEST_F(ChangedZoltTest, DiscardKeepsWhatTheZoltHolds) {
    KeepEditsThenChangeTheZolt();
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_HELP));
    EXPECT_TRUE(Saved());
    EXPECT_EQ(Working().trebleLevel, 7) << "the other program's change stays";
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
}

TEST_F(ChangedZoltTest, ExportWritesTheKeptEditsToAFileAndLeavesTheZoltAlone) {
    KeepEditsThenChangeTheZolt();
    test::ScratchDirectory dir;
    const std::string path = dir.file("kept.qelconfig");
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_NO), ExpectFile(path));
    EXPECT_TRUE(Saved());
    EXPECT_EQ(Working().trebleLevel, 7);
    EXPECT_FALSE(RecoveryStore::Exists(Serial)) << "exported, so no longer kept";
    // The file holds the kept edits.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZoltConfig read;
    bool filesChanged = false;
    ASSERT_EQ(DecodeConfiguration(bytes, read, filesChanged), Result::Success);
    EXPECT_EQ(read.bassLevel, -9);
    EXPECT_NE(read.actions.at(0, 3).soundAction, 0);
    EXPECT_EQ(static_cast<int8_t>(device->settings.bass), 0) << "nothing reached the Zolt";
}

// ---------------------------------------------------------------------------
// Offline work is marked, kept in a copy per model, and closing or
// leaving offline mode asks Export... / Discard / Cancel.

class OfflineWorkTest : public RecoveryFaultsTest {
  protected:
    void EnterOffline() {
        Open();
        frame->ToggleOfflineMode();
        test::ProcessPendingEvents();
        ASSERT_TRUE(OfflineMode);
    }
    void EditFirstVirtualZolt() {
        EditHistory::Step step(*frame, L"Edit Action");
        Working().actions.at(0, 2).setSoundAction(1);
    }
};

TEST_F(OfflineWorkTest, EditsAreMarkedAndKeptPerModel) {
    EnterOffline();
    EXPECT_FALSE(Marked());
    EditFirstVirtualZolt();
    test::ProcessPendingEvents();
    EXPECT_TRUE(Marked());
    EXPECT_EQ(frame->GetTitle(), "*Qel - Qel Zolt 16 MB");
    frame->History().FlushRecovery();
    EXPECT_TRUE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0xA216)));
    EXPECT_FALSE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0x2208)));
    // Another virtual Zolt: its own mark and copy; the first keeps its work.
    SelectDevice(1);
    test::ProcessPendingEvents();
    EXPECT_FALSE(Marked());
    {
        EditHistory::Step step(*frame, L"Edit Action");
        Working().actions.at(0, 5).setSoundAction(2);
    }
    frame->History().FlushRecovery();
    EXPECT_TRUE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0x2208)));
    SelectDevice(0);
    test::ProcessPendingEvents();
    EXPECT_NE(Working().actions.at(0, 2).soundAction, 0);
    EXPECT_TRUE(Marked());
}

TEST_F(OfflineWorkTest, ClosingAsksAndCancelKeepsTheWindowOpen) {
    EnterOffline();
    EditFirstVirtualZolt();
    SeenMessage seen;
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_CANCEL, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_NE(seen.message.Find("Qel Zolt 16 MB"), wxNOT_FOUND) << seen.message;
    EXPECT_TRUE(frame->IsShown()) << "Cancel keeps the window";
    EXPECT_NE(Working().actions.at(0, 2).soundAction, 0);
    // Discard closes and removes the copy.
    frame->History().FlushRecovery();
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
    DestroyClosed();
    EXPECT_FALSE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0xA216)));
}

TEST_F(OfflineWorkTest, LeavingOfflineModeOffersTheExport) {
    EnterOffline();
    EditFirstVirtualZolt();
    test::ScratchDirectory dir;
    const std::string path = dir.file("offline.qelconfig");
    wxTEST_DIALOG(frame->ToggleOfflineMode(), ExpectMessage(wxID_YES), ExpectFile(path));
    EXPECT_FALSE(OfflineMode);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0xA216)));
    // Cancel at the question stays offline with the edits.
    frame->ToggleOfflineMode();
    test::ProcessPendingEvents();
    EditFirstVirtualZolt();
    wxTEST_DIALOG(frame->ToggleOfflineMode(), ExpectMessage(wxID_CANCEL));
    EXPECT_TRUE(OfflineMode);
    EXPECT_TRUE(frame->m_offlineModeItem->IsChecked());
    EXPECT_NE(Working().actions.at(0, 2).soundAction, 0);
}

TEST_F(OfflineWorkTest, AKeptOfflineCopyIsOfferedWhenOfflineModeBeginsAgain) {
    EnterOffline();
    EditFirstVirtualZolt();
    // The program is ended without a question (a signal): the copy stays.
    frame->CloseKeepingWork();
    test::ProcessPendingEvents();
    DestroyClosed();
    ASSERT_TRUE(RecoveryStore::Exists(RecoveryStore::OfflineKey(0xA216)));
    OfflineMode = false;
    Open();
    wxTEST_DIALOG(
        {
            frame->ToggleOfflineMode();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_YES));
    EXPECT_NE(Working().actions.at(0, 2).soundAction, 0);
    EXPECT_TRUE(Marked());
    // Not asked again when the same virtual Zolt is shown again.
    SelectDevice(1);
    test::ProcessPendingEvents();
    EXPECT_NO_DIALOG({
        SelectDevice(0);
        test::ProcessPendingEvents();
    });
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
    DestroyClosed();
}

// ---------------------------------------------------------------------------
// Nothing in the copy folder is followed out of it.

TEST_F(RecoveryFaultsTest, ALinkPlantedWhereTheCopyGoesIsSetAsideNotFollowed) {
    constexpr uint32_t Serial = 0x35A7;
    bus.addDevice(test::NamedZolt("Linked", Serial));
    QELUIApp& f = Open();
    test::ScratchDirectory elsewhere;
    const std::string target = elsewhere.file("victim");
    { std::ofstream(target) << "not yours"; }
    ::chmod(target.c_str(), 0644);
    std::filesystem::create_directories(RecoveryStore::Folder());
    ASSERT_EQ(::symlink(target.c_str(), RecoveryStore::PathFor(Serial).c_str()), 0);
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 3).setSoundAction(1);
    }
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not yours") << "the link's target was not written";
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "nor its mode changed";
    ASSERT_EQ(::lstat(RecoveryStore::PathFor(Serial).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the copy is a file of its own";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SetAsideCount(), 1) << "the link was set aside";
    EXPECT_TRUE(f.History().CopyProblemShown().empty());
}

TEST_F(RecoveryFaultsTest, ALinkPlantedAsTheCopyFolderIsNotFollowed) {
    constexpr uint32_t Serial = 0x35A8;
    bus.addDevice(test::NamedZolt("Linked", Serial));
    QELUIApp& f = Open();
    test::ScratchDirectory elsewhere;
    ::chmod(elsewhere.path().c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
    std::filesystem::create_directories(std::filesystem::path(RecoveryStore::Folder()).parent_path());
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), RecoveryStore::Folder().c_str()), 0);
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 3).setSoundAction(1);
    }
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    EXPECT_TRUE(elsewhere.entries().empty()) << "nothing was written through the link";
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the link's target kept its mode";
    EXPECT_TRUE(f.History().CopyProblemShown().StartsWith("Unsaved changes cannot be kept: "))
        << f.History().CopyProblemShown();
    ::unlink(RecoveryStore::Folder().c_str());
}

// ---------------------------------------------------------------------------
// A copy that cannot be written is shown once, and again only when
// it starts failing anew after a success.

TEST_F(RecoveryFaultsTest, ACopyThatCannotBeWrittenIsShownOnce) {
    constexpr uint32_t Serial = 0x35A9;
    bus.addDevice(test::NamedZolt("Blocked", Serial));
    QELUIApp& f = Open();
    std::error_code ignored;
    std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
    std::filesystem::create_directories(std::filesystem::path(RecoveryStore::Folder()).parent_path());
    { std::ofstream(RecoveryStore::Folder()) << "a file where the folder goes"; }
    auto edit = [&](int sound) {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 3).setSoundAction(sound);
    };
    edit(1);
    EXPECT_NO_DIALOG({
        f.History().FlushRecovery();
        test::ProcessPendingEvents();
    });
    const wxString shown = f.History().CopyProblemShown();
    EXPECT_TRUE(shown.StartsWith("Unsaved changes cannot be kept: ")) << shown;
    wxInfoBar* bar = nullptr;
    for (wxWindow* child : f.GetChildren())
        if (auto* b = dynamic_cast<wxInfoBar*>(child)) bar = b;
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    // Failing again is not shown again.
    bar->Dismiss();
    edit(2);
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    EXPECT_FALSE(bar->IsShown());
    // It works again, then fails anew: shown again.
    std::filesystem::remove(RecoveryStore::Folder());
    edit(3);
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    EXPECT_TRUE(RecoveryStore::Exists(Serial));
    std::filesystem::remove_all(RecoveryStore::Folder());
    { std::ofstream(RecoveryStore::Folder()) << "again"; }
    edit(4);
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    EXPECT_TRUE(bar->IsShown());
    std::filesystem::remove(RecoveryStore::Folder());
}

// ---------------------------------------------------------------------------
// Each change of a control is a step of its own, named after it; a
// slider's drag or a run of changes of one field is one step.

struct ControlRow {
    const char* step;
    wxWindow* (*page)(QELUIApp&);
    void (*change)(QELUIApp&, int);
};

wxWindow* SettingsPageOf(QELUIApp& f) {
    return f.m_settingsPage;
}
wxWindow* MotorPageOf(QELUIApp& f) {
    return f.m_motorPage;
}

const ControlRow Controls[] = {
    {"Status LED", SettingsPageOf,
     [](QELUIApp& f, int) { (f.m_statusLedOnRadio->GetValue() ? f.m_statusLedOffRadio : f.m_statusLedOnRadio)->SetValue(true); }},
    {"Power Saving", SettingsPageOf, [](QELUIApp& f, int) { f.m_powerSave60Radio->SetValue(true); }},
    {"Volume Change Beep", SettingsPageOf,
     [](QELUIApp& f, int) { f.m_volumeBeepCheck->SetValue(!f.m_volumeBeepCheck->GetValue()); }},
    {"Bass Level", SettingsPageOf, [](QELUIApp& f, int k) { f.m_bassSlider->SetValue(k); }},
    {"Startup Volume", SettingsPageOf, [](QELUIApp& f, int k) { f.m_volumeSlider->SetValue(20 * k); }},
    {"Acceleration", MotorPageOf, [](QELUIApp& f, int k) { f.m_accelerationSpin->SetValue(k); }},
    {"Invert Direction", MotorPageOf,
     [](QELUIApp& f, int) { f.m_invertDirectionCheck->SetValue(!f.m_invertDirectionCheck->GetValue()); }},
};

TEST_F(RecoveryFaultsTest, EachControlIsAStepOfItsOwn) {
    bus.addDevice(test::NamedZolt("Steps", 0x35AA));
    QELUIApp& f = Open();
    ShowPage(f.m_motorPage);
    ShowPage(f.m_settingsPage);
    const ZoltConfig loaded = Working();
    for (const ControlRow& row : Controls) {
        row.change(f, 3);
        f.History().Update();
        EXPECT_EQ(UndoLabel(), wxString("&Undo ") + row.step + "\tCtrl+Z");
    }
    // Four controls changed between two idle checks are four steps.
    f.m_bassSlider->SetValue(-4);
    f.m_trebleSlider->SetValue(5);
    f.m_autoLevelCheck->SetValue(!f.m_autoLevelCheck->GetValue());
    f.m_powerSave30Radio->SetValue(true);
    f.History().Update();
    const size_t steps = f.History().History().stepCount();
    EXPECT_EQ(UndoLabel(), "&Undo Treble Level\tCtrl+Z");
    Menu(wxID_UNDO);
    EXPECT_EQ(Working().trebleLevel, 0);
    EXPECT_EQ(Working().bassLevel, -4) << "one Undo takes back one setting";
    EXPECT_EQ(UndoLabel(), "&Undo Bass Level\tCtrl+Z");
    for (size_t i = 1; i < steps; ++i) Menu(wxID_UNDO);
    EXPECT_TRUE(ConfigsEqual(Working(), loaded));
    EXPECT_EQ(f.m_bassSlider->GetValue(), loaded.bassLevel) << "the pages show it";
}

TEST_F(RecoveryFaultsTest, ADragOrARunOfKeystrokesIsOneStep) {
    bus.addDevice(test::NamedZolt("Runs", 0x35AB));
    QELUIApp& f = Open();
    ShowPage(f.m_motorPage);
    ShowPage(f.m_settingsPage);
    // A drag: the slider moves many times in quick succession.
    for (int v = 1; v <= 12; ++v) {
        f.m_bassSlider->SetValue(v);
        f.History().Update();
    }
    EXPECT_EQ(f.History().History().stepCount(), 1u);
    // Typing "1", "15" into the acceleration field: one step too.
    f.m_accelerationSpin->SetValue(1);
    f.History().Update();
    f.m_accelerationSpin->SetValue(15);
    f.History().Update();
    EXPECT_EQ(f.History().History().stepCount(), 2u);
    EXPECT_EQ(UndoLabel(), "&Undo Acceleration\tCtrl+Z");
    // Radio buttons are clicks, each a step, however quick.
    f.m_statusLedOffRadio->SetValue(true);
    f.History().Update();
    f.m_statusLedOnRadio->SetValue(true);
    f.History().Update();
    EXPECT_EQ(f.History().History().stepCount(), 4u);
    // The same slider moved again at once goes on in its step; after a pause
    // (the clock of the edits, not the test's sleep seam) it is a new step.
    f.m_bassSlider->SetValue(-2);
    f.History().Update();
    EXPECT_EQ(f.History().History().stepCount(), 5u);
    f.m_bassSlider->SetValue(-1);
    f.History().Update();
    EXPECT_EQ(f.History().History().stepCount(), 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(EditHistory::ControlRunMs + 100));
    f.m_bassSlider->SetValue(-3);
    f.History().Update();
    EXPECT_EQ(f.History().History().stepCount(), 6u);
    Menu(wxID_UNDO);
    EXPECT_EQ(Working().bassLevel, -1);
    Menu(wxID_UNDO);
    EXPECT_EQ(Working().bassLevel, 12);
}

// ---------------------------------------------------------------------------
// A change every 1.5 s still gets a copy about 2 s after the first.

TEST_F(RecoveryFaultsTest, SteadyEditingStillMakesACopy) {
    constexpr uint32_t Serial = 0x35AC;
    bus.addDevice(test::NamedZolt("Steady", Serial));
    QELUIApp& f = Open();
    ShowPage(f.m_settingsPage);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point seen{};
    int value = 0;
    Clock::time_point nextChange = start;
    while (Clock::now() - start < std::chrono::milliseconds(6000)) {
        if (Clock::now() >= nextChange) {
            f.m_bassSlider->SetValue(++value % 20);
            f.History().Update();
            nextChange += std::chrono::milliseconds(1500);
        }
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the timer runs on the real clock
        if (seen == Clock::time_point{} && RecoveryStore::Exists(Serial)) seen = Clock::now();
    }
    ASSERT_NE(seen, Clock::time_point{}) << "no copy while editing steadily";
    EXPECT_LT(seen - start, std::chrono::milliseconds(EditHistory::RecoveryDelayMs + 1000));
    // The copy goes on following the edits.
    f.History().FlushRecovery();
    RecoveryCopy copy;
    bool found = false;
    ASSERT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, f.CurrentZolt().status.productCode,
                                  f.CurrentZolt().deviceConfig.fileCapacity, copy, found),
              RecoveryProblem::None);
    EXPECT_EQ(copy.config.bassLevel, value % 20);
}

// ---------------------------------------------------------------------------
// Closing the question about kept changes without an answer (Escape, the
// window's close button), or giving up their export, keeps them: they stay
// where they are, are offered again, and new edits never replace them.

TEST_F(RecoveryFaultsTest, AQuestionLeftUnansweredKeepsTheCopy) {
    constexpr uint32_t Serial = 0x35B2;
    struct Row {
        const char* what;
        bool zoltChanged;     // the changed-Zolt question rather than the plain one
        bool exportCancelled;  // Export..., then Cancel in the file chooser
    };
    for (const Row& row : {Row{"the plain question closed", false, false},
                           Row{"the changed-Zolt question closed", true, false},
                           Row{"Export... given up in the file chooser", true, true}}) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        sim::SimBus local;
        sim::ScopedBackend use(local);
        sim::SimulatedZolt& device = local.addDevice(test::NamedZolt("Waiting", Serial));
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -9;
        const std::vector<uint8_t> kept =
            EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base);
        ASSERT_TRUE(RecoveryStore::Write(Serial, kept));
        if (row.zoltChanged) device.settings.treble = 7;
        test::ScratchDirectory dir;
        const auto ask = [&](SeenMessage* seen) {
            const auto open = [&] {
                Open();
                test::ProcessPendingEvents();
            };
            if (row.exportCancelled) {
                wxTEST_DIALOG(open(), ExpectMessage(wxID_NO, seen),
                              ExpectFile(dir.file("never.qelconfig"), nullptr, wxID_CANCEL));
            } else {
                wxTEST_DIALOG(open(), ExpectMessage(wxID_CANCEL, seen));
            }
        };
        SeenMessage seen;
        ask(&seen);
        // The button Enter presses is never the one that gives the changes up.
        EXPECT_FALSE(seen.style & wxCANCEL_DEFAULT);
        if (!row.zoltChanged) {
            EXPECT_FALSE(seen.style & wxNO_DEFAULT);
        }
        EXPECT_TRUE(Saved()) << "nothing restored";
        EXPECT_EQ(Bytes(RecoveryStore::PathFor(Serial)), kept) << "the copy stays as it was";
        // Offered again at the next start.
        CloseWindow();
        SeenMessage again;
        ask(&again);
        EXPECT_EQ(again.shown, 1);
        EXPECT_EQ(Bytes(RecoveryStore::PathFor(Serial)), kept);
        // A new edit is kept without replacing it: it is moved aside first,
        // and the user is told where.
        {
            EditHistory::Step step(*frame, L"Edit Action");
            Working().actions.at(2, 2).setSoundAction(1);
        }
        frame->History().FlushRecovery();
        test::ProcessPendingEvents();
        const std::vector<std::string> earlier = FilesWith(".earlier-");
        ASSERT_EQ(earlier.size(), 1u);
        EXPECT_EQ(Bytes(earlier[0]), kept);
        EXPECT_NE(frame->History().BarText().Find(wxString::FromUTF8(earlier[0])), wxNOT_FOUND)
            << frame->History().BarText();
        RecoveryCopy copy;
        bool found = false;
        ASSERT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, loaded.product,
                                      loaded.config.fileCapacity, copy, found),
                  RecoveryProblem::None);
        EXPECT_NE(copy.config.actions.at(2, 2).soundAction, 0) << "the new edit is kept";
        // Giving up the new edits leaves the earlier ones where they are.
        CloseWindow();
        EXPECT_EQ(Bytes(earlier[0]), kept);
    }
}

// Only an explicit Discard or No gives the kept changes up.
TEST_F(RecoveryFaultsTest, OnlyDiscardOrNoRemovesTheCopy) {
    constexpr uint32_t Serial = 0x35B3;
    struct Row {
        const char* what;
        bool zoltChanged;
        int answer;
        bool removed;
    };
    for (const Row& row : {Row{"plain, No", false, wxID_NO, true}, Row{"plain, closed", false, wxID_CANCEL, false},
                           Row{"changed, Discard", true, wxID_HELP, true},
                           Row{"changed, closed", true, wxID_CANCEL, false}}) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        sim::SimBus local;
        sim::ScopedBackend use(local);
        sim::SimulatedZolt& device = local.addDevice(test::NamedZolt("Answered", Serial));
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -9;
        ASSERT_TRUE(RecoveryStore::Write(
            Serial, EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base)));
        if (row.zoltChanged) device.settings.treble = 7;
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(row.answer));
        EXPECT_TRUE(Saved());
        EXPECT_EQ(RecoveryStore::Exists(Serial), !row.removed);
        CloseWindow();
    }
}

// Export... from the changed-Zolt question adds the configuration files'
// extension to a name typed without one, as every export does.
TEST_F(ChangedZoltTest, ExportAddsTheExtensionToABareName) {
    KeepEditsThenChangeTheZolt();
    test::ScratchDirectory dir;
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_NO), ExpectFile(dir.file("kept")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept.qelconfig")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("kept")));
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
}

// ---------------------------------------------------------------------------
// Copies written by earlier versions of Qel are offered, with the question
// that says they may take back what changed on the Zolt since.

TEST_F(RecoveryFaultsTest, ACopyOfAnEarlierVersionIsOfferedWithTheCarefulQuestion) {
    constexpr uint32_t Serial = 0x35B4;
    struct Row {
        const char* what;
        int answer;
        bool restored;
        bool kept;
    };
    for (const Row& row : {Row{"Restore Anyway", wxID_YES, true, true}, Row{"Discard", wxID_HELP, false, false},
                           Row{"closed", wxID_CANCEL, false, true}}) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        sim::SimBus local;
        sim::ScopedBackend use(local);
        sim::SimulatedZolt& device = local.addDevice(test::NamedZolt("Upgraded", Serial));
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -9;
        ASSERT_TRUE(RecoveryStore::Write(
            Serial, test::FirstFormatCopy(loaded.config, false, Serial, 1790000000, loaded.product)));
        SeenMessage seen;
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(row.answer, &seen));
        EXPECT_NE(seen.message.Find("in the format of an earlier version of Qel"), wxNOT_FOUND) << seen.message;
        EXPECT_NE(seen.message.Find("nor which model of Qel Zolt they were made for"), wxNOT_FOUND) << seen.message;
        EXPECT_NE(seen.message.Find("export them to a configuration file instead, or discard them"), wxNOT_FOUND);
        EXPECT_EQ(SetAsideCount(), 0) << "not set aside as unreadable";
        EXPECT_EQ(Working().bassLevel == -9, row.restored);
        EXPECT_EQ(RecoveryStore::Exists(Serial), row.kept);
        if (row.restored) {
            // Kept from now on in today's format, and saved as restored.
            frame->History().FlushRecovery();
            RecoveryCopy copy;
            bool found = false;
            ASSERT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, loaded.product,
                                          loaded.config.fileCapacity, copy, found),
                      RecoveryProblem::None);
            EXPECT_TRUE(copy.KnowsItsStart());
            EXPECT_NO_DIALOG(EXPECT_TRUE(frame->SaveChanges()));
            EXPECT_EQ(static_cast<int8_t>(device.settings.bass), -9);
        }
        CloseWindow();
    }
}

// ---------------------------------------------------------------------------
// Two windows in offline mode: the copy the other one keeps is neither
// offered, removed nor written here; edits here stay in memory, and the
// user hears so once.

TEST_F(OfflineWorkTest, TheCopyOfAnotherWindowIsLeftAlone) {
    const std::string key = RecoveryStore::OfflineKey(0xA216);
    ZoltConfig theirs;
    theirs.fileCapacity = 16773120;
    theirs.setName("Theirs");
    theirs.bassLevel = -5;
    ASSERT_TRUE(RecoveryStore::Write(key, EncodeRecoveryCopy(theirs, false, 0, 1790000000, 0xA216, 0)));
    const std::vector<uint8_t> kept = Bytes(RecoveryStore::PathOf(key));
    {
        // The other window holds the copy's lock while it runs.
        RecoveryStore::CopyLock other;
        ASSERT_EQ(other.Take(key), RecoveryStore::CopyLock::Outcome::Held);
        EXPECT_NO_DIALOG(EnterOffline());
        EditFirstVirtualZolt();
        frame->History().Update();
        frame->History().FlushRecovery();
        test::ProcessPendingEvents();
        EXPECT_TRUE(Marked());
        EXPECT_EQ(frame->History().CopyProblemShown(),
                  "Unsaved changes cannot be kept: another Qel window keeps unsaved changes for this model");
        ASSERT_NE(frame->History().ProblemBar(), nullptr);
        EXPECT_TRUE(frame->History().ProblemBar()->IsShown());
        EXPECT_EQ(Bytes(RecoveryStore::PathOf(key)), kept) << "not written";
        // Said once.
        frame->History().ProblemBar()->Dismiss();
        {
            EditHistory::Step step(*frame, L"Edit Action");
            Working().actions.at(0, 6).setSoundAction(1);
        }
        frame->History().FlushRecovery();
        test::ProcessPendingEvents();
        EXPECT_FALSE(frame->History().ProblemBar()->IsShown());
        // Discarding the edits here leaves the other window's copy.
        wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
        DestroyClosed();
        EXPECT_EQ(Bytes(RecoveryStore::PathOf(key)), kept) << "not removed";
    }
    // Once the other window is gone (however it ended), the copy is offered.
    OfflineMode = false;
    SeenMessage seen;
    wxTEST_DIALOG(EnterOffline(), ExpectMessage(wxID_YES, &seen));
    EXPECT_EQ(Working().bassLevel, -5);
}

// ---------------------------------------------------------------------------
// The bar saying that changes cannot be kept goes across the top of the
// window; the Zolt list and the pages keep their places.

TEST_F(RecoveryFaultsTest, TheProblemBarGoesAcrossTheTop) {
    bus.addDevice(test::NamedZolt("Barred", 0x35B5));
    QELUIApp& f = Open();
    test::ProcessPendingEvents();
    const wxRect pages = f.m_notebook->GetRect();
    std::error_code ignored;
    std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
    std::filesystem::create_directories(std::filesystem::path(RecoveryStore::Folder()).parent_path());
    { std::ofstream(RecoveryStore::Folder()) << "a file where the folder goes"; }
    {
        EditHistory::Step step(f, L"Edit Action");
        Working().actions.at(0, 3).setSoundAction(1);
    }
    f.History().FlushRecovery();
    test::ProcessPendingEvents();
    wxInfoBar* bar = f.History().ProblemBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsShown());
    const wxRect barRect = bar->GetRect();
    EXPECT_EQ(barRect.GetLeft(), 0);
    EXPECT_EQ(barRect.GetWidth(), f.GetClientSize().GetWidth()) << "the whole width";
    const wxRect now = f.m_notebook->GetRect();
    EXPECT_GE(now.GetTop(), barRect.GetBottom()) << "the pages are below the bar";
    EXPECT_EQ(now.GetWidth(), pages.GetWidth()) << "and as wide as before";
    EXPECT_EQ(now.GetLeft(), pages.GetLeft());
    std::filesystem::remove(RecoveryStore::Folder());
}

// ---------------------------------------------------------------------------
// A signal while the toolkit shows a question ends the question as closed
// without an answer: the close goes on and the kept changes stay.

TEST_F(RecoveryFaultsTest, ASignalEndsAnOpenQuestionKeepingTheCopy) {
    constexpr uint32_t Serial = 0x35B6;
    bus.addDevice(test::NamedZolt("Asked", Serial));
    Loaded loaded = LoadOnce();
    loaded.config.bassLevel = -9;
    const std::vector<uint8_t> kept =
        EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base);
    ASSERT_TRUE(RecoveryStore::Write(Serial, kept));
    ASSERT_TRUE(InstallShutdownHandlers());
    // The signals themselves stay the test program's.
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
    // Once the question is up (no test hook answers it: the toolkit shows
    // it), the session ends.
    wxTimer signal;
    bool sent = false;
    signal.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!sent && ModalDialogShown()) {
            sent = true;
            HandleShutdownRequest(SIGTERM);
        }
    });
    signal.Start(50);
    Open();
    test::ProcessPendingEvents();
    EXPECT_TRUE(sent) << "the question was shown";
    // The window closes once the question has returned.
    wxGUIEventLoop loop;
    wxTimer check;
    int ticks = 0;
    const auto windowOpen = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<QELUIApp*>(w) && !w->IsBeingDeleted()) return true;
        return false;
    };
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!windowOpen() || ++ticks > 250) loop.Exit();
    });
    check.Start(20);
    loop.Run();
    check.Stop();
    signal.Stop();
    EXPECT_FALSE(windowOpen()) << "the close went on";
    DestroyClosed();
    EXPECT_EQ(Bytes(RecoveryStore::PathFor(Serial)), kept) << "the kept changes stay";
}

}  // namespace

// ---------------------------------------------------------------------------
// The lock of a copy: a broken one never lets two windows keep the same
// copy, it is let go once the window keeps nothing under it, and a window
// refused it takes over as soon as the one that held it ends.

TEST_F(RecoveryFaultsTest, ABrokenLockIsReplacedAndStillKeepsAnotherWindowOut) {
    constexpr uint32_t Serial = 0x35B6;
    bus.addDevice(test::NamedZolt("Broken lock", Serial));
    const std::string key = RecoveryStore::KeyFor(Serial);
    struct Row {
        const char* what;
        bool (*plant)(const std::string& lock);
    };
    const Row rows[] = {
        {"a folder", [](const std::string& lock) { return ::mkdir(lock.c_str(), 0700) == 0; }},
        {"a link", [](const std::string& lock) { return ::symlink("/dev/null", lock.c_str()) == 0; }},
        {"a pipe", [](const std::string& lock) { return ::mkfifo(lock.c_str(), 0600) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -7;
        ASSERT_TRUE(RecoveryStore::Write(
            Serial, EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base)));
        ASSERT_TRUE(row.plant(RecoveryStore::PathOf(key) + ".lock"));
        // No window holds it: the copy is offered ...
        wxTEST_DIALOG(
            {
                Open();
                test::ProcessPendingEvents();
            },
            ExpectMessage(wxID_YES));
        EXPECT_EQ(Working().bassLevel, -7);
        frame->History().FlushRecovery();
        // ... and is this window's alone: another is refused it.
        RecoveryStore::CopyLock other;
        EXPECT_EQ(other.Take(key), RecoveryStore::CopyLock::Outcome::Busy);
        EXPECT_EQ(FilesWith(".lock.unusable-").size(), 1u) << "the broken lock is kept aside";
        wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
        DestroyClosed();
    }
}

TEST_F(RecoveryFaultsTest, TheLockIsLetGoOnceTheWindowKeepsNothing) {
    constexpr uint32_t Serial = 0x35B7;
    bus.addDevice(test::NamedZolt("Let go", Serial));
    const std::string key = RecoveryStore::KeyFor(Serial);
    struct Row {
        const char* what;
        void (*giveUp)(QELUIApp& f);
    };
    const Row rows[] = {
        {"every change undone", [](QELUIApp& f) {
             while (f.History().History().canUndo()) f.History().Undo();
         }},
        {"saved", [](QELUIApp& f) { EXPECT_NO_DIALOG(EXPECT_TRUE(f.SaveChanges())); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QELUIApp& f = Open();
        {
            EditHistory::Step step(f, L"Edit Action");
            Working().actions.at(1, 1).setSoundAction(1);
        }
        f.History().FlushRecovery();
        ASSERT_TRUE(RecoveryStore::Exists(key));
        RecoveryStore::CopyLock other;
        EXPECT_EQ(other.Take(key), RecoveryStore::CopyLock::Outcome::Busy) << "held while the edits are kept";
        row.giveUp(f);
        f.History().Update();
        test::ProcessPendingEvents();
        EXPECT_FALSE(RecoveryStore::Exists(key));
        EXPECT_EQ(other.Take(key), RecoveryStore::CopyLock::Outcome::Held) << "let go";
        other.Release();
        CloseWindow();
    }
}

TEST_F(RecoveryFaultsTest, ARefusedWindowTakesOverWhenTheHolderEnds) {
    constexpr uint32_t Serial = 0x35B8;
    bus.addDevice(test::NamedZolt("Taken over", Serial));
    const std::string key = RecoveryStore::KeyFor(Serial);
    Loaded loaded = LoadOnce();
    loaded.config.bassLevel = -4;
    const std::vector<uint8_t> theirs =
        EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base);
    auto other = std::make_unique<RecoveryStore::CopyLock>();
    ASSERT_EQ(other->Take(key), RecoveryStore::CopyLock::Outcome::Held);
    ASSERT_TRUE(RecoveryStore::Write(Serial, theirs));
    EXPECT_NO_DIALOG({
        Open();
        test::ProcessPendingEvents();
    });
    {
        EditHistory::Step step(*frame, L"Edit Action");
        Working().actions.at(3, 1).setSoundAction(1);
    }
    frame->History().Update();
    frame->History().FlushRecovery();
    test::ProcessPendingEvents();
    EXPECT_EQ(Bytes(RecoveryStore::PathFor(Serial)), theirs) << "not written while the other holds it";
    EXPECT_NE(frame->History().BarText().Find("another Qel window"), wxNOT_FOUND) << frame->History().BarText();
    // The other window ends; without another change here, the copy is
    // written within the copy's delay, and what the other left is moved
    // aside, the bar saying where.
    other.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * EditHistory::RecoveryDelayMs);
    while (FilesWith(".earlier-").empty() && std::chrono::steady_clock::now() < until) {
        test::ProcessPendingEvents(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the timer runs on the real clock
    }
    frame->History().FlushRecovery();
    const std::vector<std::string> earlier = FilesWith(".earlier-");
    ASSERT_EQ(earlier.size(), 1u) << "taken over";
    EXPECT_EQ(Bytes(earlier[0]), theirs);
    EXPECT_NE(frame->History().BarText().Find(wxString::FromUTF8(earlier[0])), wxNOT_FOUND)
        << frame->History().BarText();
    RecoveryCopy copy;
    bool found = false;
    ASSERT_EQ(RecoveryStore::Load(key, Serial, loaded.product, loaded.config.fileCapacity, copy, found),
              RecoveryProblem::None);
    EXPECT_NE(copy.config.actions.at(3, 1).soundAction, 0) << "the edits here are kept";
    RecoveryStore::CopyLock again;
    EXPECT_EQ(again.Take(key), RecoveryStore::CopyLock::Outcome::Busy);
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
    DestroyClosed();
}

// The notice of where earlier changes were moved stays when it follows a
// failure to keep the copy, and a later failure is shown beside it.
TEST_F(RecoveryFaultsTest, TheNoticeOfMovedChangesOutlastsAFailure) {
    constexpr uint32_t Serial = 0x35B9;
    bus.addDevice(test::NamedZolt("Noticed", Serial));
    Loaded loaded = LoadOnce();
    loaded.config.bassLevel = -6;
    const std::vector<uint8_t> kept =
        EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base);
    ASSERT_TRUE(RecoveryStore::Write(Serial, kept));
    // The question is closed: the copy waits.
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_CANCEL));
    test::ScratchDirectory dir;
    const std::string notAFolder = dir.file("state-file");
    { std::ofstream(notAFolder) << "x"; }
    int change = 0;
    const auto edit = [&] {
        {
            EditHistory::Step step(*frame, L"Edit Action");
            Working().actions.at(1, 2).setSoundAction(++change % 2 + 1);
        }
        frame->History().FlushRecovery();
        frame->History().Update();
        test::ProcessPendingEvents();
    };
    {
        test::ScopedEnvironment broken("XDG_STATE_HOME", notAFolder);
        edit();
    }
    EXPECT_TRUE(frame->History().BarText().StartsWith("Unsaved changes cannot be kept: ")) << frame->History().BarText();
    edit();
    const std::vector<std::string> earlier = FilesWith(".earlier-");
    ASSERT_EQ(earlier.size(), 1u) << "the waiting copy is moved aside, not written over";
    EXPECT_EQ(Bytes(earlier[0]), kept);
    ASSERT_NE(frame->History().ProblemBar(), nullptr);
    EXPECT_TRUE(frame->History().ProblemBar()->IsShown()) << "the notice stays";
    EXPECT_NE(frame->History().BarText().Find(wxString::FromUTF8(earlier[0])), wxNOT_FOUND)
        << frame->History().BarText();
    {
        test::ScopedEnvironment broken("XDG_STATE_HOME", notAFolder);
        edit();
    }
    EXPECT_NE(frame->History().BarText().Find(wxString::FromUTF8(earlier[0])), wxNOT_FOUND)
        << frame->History().BarText();
    EXPECT_NE(frame->History().BarText().Find("Unsaved changes cannot be kept: "), wxNOT_FOUND)
        << frame->History().BarText();
    wxTEST_DIALOG(frame->Close(), ExpectMessage(wxID_NO));
    DestroyClosed();
}

// A signal while a file chooser is open ends it as Cancel, and the close
// goes on with the unsaved changes kept.
TEST_F(RecoveryFaultsTest, ASignalEndsAnOpenFileChooserKeepingTheCopy) {
    constexpr uint32_t Serial = 0x35BA;
    bus.addDevice(test::NamedZolt("Choosing", Serial));
    ASSERT_TRUE(InstallShutdownHandlers());
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
    Open();
    {
        EditHistory::Step step(*frame, L"Edit Action");
        Working().actions.at(1, 3).setSoundAction(1);
    }
    frame->History().Update();
    // Once the chooser is up (the toolkit shows it), the session ends.
    wxTimer signal;
    bool sent = false;
    signal.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!sent && ModalDialogShown()) {
            sent = true;
            HandleShutdownRequest(SIGTERM);
        }
    });
    signal.Start(50);
    int answer = wxID_NONE;
    {
        wxFileDialog chooser(frame, "Export Configuration", "", "", "*.qelconfig", wxFD_SAVE);
        answer = chooser.ShowModal();
    }
    signal.Stop();
    EXPECT_TRUE(sent) << "the chooser was shown";
    EXPECT_EQ(answer, wxID_CANCEL);
    wxGUIEventLoop loop;
    wxTimer check;
    int ticks = 0;
    const auto windowOpen = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<QELUIApp*>(w) && !w->IsBeingDeleted()) return true;
        return false;
    };
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!windowOpen() || ++ticks > 250) loop.Exit();
    });
    check.Start(20);
    loop.Run();
    check.Stop();
    EXPECT_FALSE(windowOpen()) << "the close went on";
    DestroyClosed();
    RecoveryCopy copy;
    bool found = false;
    EXPECT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, 0xA216, 16773120, copy, found),
              RecoveryProblem::None);
    EXPECT_TRUE(found) << "the unsaved changes are kept";
}

// While the bar shows, the window's smallest height grows by it, and goes
// back when the bar goes.
TEST_F(RecoveryFaultsTest, TheBarRaisesTheSmallestHeightWhileItShows) {
    bus.addDevice(test::NamedZolt("Smallest", 0x35BB));
    QELUIApp& f = Open();
    const wxSize smallest = f.GetMinSize();
    ASSERT_GT(smallest.y, 0);
    test::ScratchDirectory dir;
    const std::string notAFolder = dir.file("state-file");
    { std::ofstream(notAFolder) << "x"; }
    {
        test::ScopedEnvironment broken("XDG_STATE_HOME", notAFolder);
        {
            EditHistory::Step step(f, L"Edit Action");
            Working().actions.at(1, 1).setSoundAction(1);
        }
        f.History().FlushRecovery();
        f.History().Update();
        test::ProcessPendingEvents();
    }
    ASSERT_NE(f.History().ProblemBar(), nullptr);
    ASSERT_TRUE(f.History().ProblemBar()->IsShown());
    const int bar = f.History().ProblemBar()->GetBestSize().y;
    EXPECT_GT(bar, 0);
    EXPECT_EQ(f.GetMinSize().y, smallest.y + bar);
    EXPECT_EQ(f.GetMinSize().x, smallest.x);
    EXPECT_GE(f.GetSize().y, smallest.y + bar);
    f.History().ProblemBar()->Dismiss();
    f.History().Update();
    test::ProcessPendingEvents();
    EXPECT_EQ(f.GetMinSize(), smallest);
}

// ---------------------------------------------------------------------------
// Copies moved aside when newer edits came are offered again, after the
// current copy's question, to export or discard; closing the question leaves
// them for the next start, and a damaged one is set aside.

TEST_F(RecoveryFaultsTest, AnEarlierCopyIsOfferedToExportOrDiscard) {
    constexpr uint32_t Serial = 0x35B6;
    enum class Kept { Removed, Stays, SetAside };
    struct Row {
        const char* what;
        bool damaged;
        int answer;
        bool exported;
        Kept kept;
    };
    for (const Row& row : {Row{"Export...", false, wxID_YES, true, Kept::Removed},
                           Row{"Discard", false, wxID_NO, false, Kept::Removed},
                           Row{"closed", false, wxID_CANCEL, false, Kept::Stays},
                           Row{"damaged", true, wxID_OK, false, Kept::SetAside}}) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        sim::SimBus local;
        sim::ScopedBackend use(local);
        sim::SimulatedZolt& device = local.addDevice(test::NamedZolt("Earlier", Serial));
        Loaded loaded = LoadOnce();
        loaded.config.bassLevel = -9;
        loaded.config.actions.at(0, 3).setSoundAction(1);
        std::vector<uint8_t> bytes =
            EncodeRecoveryCopy(loaded.config, false, Serial, 1790000000, loaded.product, loaded.base);
        if (row.damaged) bytes.resize(bytes.size() / 2);
        const std::string key = RecoveryStore::KeyFor(Serial) + ".earlier-1790000100";
        ASSERT_TRUE(RecoveryStore::Write(key, bytes));
        test::ScratchDirectory dir;
        const std::string path = dir.file("earlier.qelconfig");
        const int aside = SetAsideCount();
        const auto open = [&](SeenMessage* seen) {
            const auto start = [&] {
                Open();
                test::ProcessPendingEvents();
            };
            if (row.exported) {
                wxTEST_DIALOG(start(), ExpectMessage(row.answer, seen), ExpectFile(path));
            } else {
                wxTEST_DIALOG(start(), ExpectMessage(row.answer, seen));
            }
        };
        SeenMessage seen;
        open(&seen);
        EXPECT_EQ(seen.shown, 1);
        if (row.damaged) {
            EXPECT_TRUE(seen.message.StartsWith("Qel kept earlier unsaved changes for Earlier, set aside when newer "
                                                "changes were kept, but cannot use them: "))
                << seen.message;
        } else {
            EXPECT_NE(seen.message.Find("These are earlier changes"), wxNOT_FOUND) << seen.message;
            EXPECT_FALSE(seen.style & wxNO_DEFAULT) << "Enter never discards them";
        }
        EXPECT_TRUE(Saved()) << "nothing of the earlier copy reaches the window";
        EXPECT_EQ(static_cast<int8_t>(device.settings.bass), 0) << "nor the Zolt";
        EXPECT_EQ(RecoveryStore::Exists(key), row.kept == Kept::Stays);
        EXPECT_EQ(SetAsideCount(), aside + (row.kept == Kept::SetAside ? 1 : 0));
        EXPECT_EQ(std::filesystem::exists(path), row.exported);
        if (row.exported) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ZoltConfig read;
            bool filesChanged = false;
            ASSERT_EQ(DecodeConfiguration(written, read, filesChanged), Result::Success);
            EXPECT_EQ(read.bassLevel, -9);
            EXPECT_NE(read.actions.at(0, 3).soundAction, 0);
        }
        CloseWindow();
        // What was answered is not asked again; what was left is.
        SeenMessage again;
        if (row.kept == Kept::Stays) {
            open(&again);
            EXPECT_EQ(again.shown, 1);
            EXPECT_EQ(Bytes(RecoveryStore::PathOf(key)), bytes);
        } else {
            EXPECT_NO_DIALOG({
                Open();
                test::ProcessPendingEvents();
            });
        }
        CloseWindow();
    }
}

// The current copy is asked about first, then the earlier ones, newest
// first; one another window holds is not offered.
TEST_F(RecoveryFaultsTest, EarlierCopiesComeAfterTheCurrentOneNewestFirst) {
    constexpr uint32_t Serial = 0x35B7;
    std::error_code ignored;
    std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
    sim::SimBus local;
    sim::ScopedBackend use(local);
    local.addDevice(test::NamedZolt("Order", Serial));
    Loaded loaded = LoadOnce();
    const auto keep = [&](const std::string& key, time_t when) {
        ASSERT_TRUE(RecoveryStore::Write(
            key, EncodeRecoveryCopy(loaded.config, false, Serial, when, loaded.product, loaded.base)));
    };
    const std::string current = RecoveryStore::KeyFor(Serial);
    keep(current, 1790000300);
    keep(current + ".earlier-1790000100", 1790000100);
    keep(current + ".earlier-1790000200", 1790000200);
    keep(current + ".earlier-1790000200-2", 1790000250);
    keep(current + ".earlier-1790000050", 1790000050);
    // Another window is asking about this one.
    RecoveryStore::CopyLock theirs;
    ASSERT_EQ(theirs.Take(current + ".earlier-1790000050"), RecoveryStore::CopyLock::Outcome::Held);
    const auto stamp = [](time_t when) {
        const wxDateTime at(when);
        return at.FormatDate() + ", " + at.FormatTime();
    };
    SeenMessage first, second, third, fourth;
    wxTEST_DIALOG(
        {
            Open();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_CANCEL, &first), ExpectMessage(wxID_NO, &second), ExpectMessage(wxID_CANCEL, &third),
        ExpectMessage(wxID_NO, &fourth));
    EXPECT_NE(first.message.Find(stamp(1790000300)), wxNOT_FOUND) << first.message;
    EXPECT_EQ(first.message.Find("These are earlier changes"), wxNOT_FOUND) << first.message;
    EXPECT_NE(second.message.Find(stamp(1790000250)), wxNOT_FOUND) << second.message;
    EXPECT_NE(third.message.Find(stamp(1790000200)), wxNOT_FOUND) << third.message;
    EXPECT_NE(fourth.message.Find(stamp(1790000100)), wxNOT_FOUND) << fourth.message;
    EXPECT_TRUE(RecoveryStore::Exists(current));
    EXPECT_FALSE(RecoveryStore::Exists(current + ".earlier-1790000200-2"));
    EXPECT_TRUE(RecoveryStore::Exists(current + ".earlier-1790000200"));
    EXPECT_FALSE(RecoveryStore::Exists(current + ".earlier-1790000100"));
    EXPECT_TRUE(RecoveryStore::Exists(current + ".earlier-1790000050")) << "another window's";
    CloseWindow();
}
