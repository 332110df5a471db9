// The main window by keyboard: on every page Tab reaches each shown control
// the user can work, once, and stops nowhere else (no empty panel, no display).
#include <wx/notebook.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "appTestSupport.h"
#include "device/zolt.h"
#include "ui/addAudioFileDialog.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/fileAttributesDialog.h"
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

}  // namespace
