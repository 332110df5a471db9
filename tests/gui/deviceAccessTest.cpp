// The window with a Zolt it may not open (no access to the device node) or
// that another program has open: the message panel says which and what to
// do, the device is left alone, and it is taken up once that has changed.
// Simulated Zolts share a state file with other programs, which is their lock.
#include <filesystem>

#include "appTestSupport.h"
#include "base/text.h"
#include "device/commandChannel.h"
#include "simulator/simPersistence.h"
#include "simulator/simSettings.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class DeviceAccess : public test::MainWindowTest {
  protected:
    // Closes the window while the state file's keeper is still there.
    ~DeviceAccess() override {
        CloseWindow();
        bus.keeper = nullptr;
    }
    test::ScratchDirectory dir;
    sim::StateKeeper keeper{dir.file("zolts.state")};
};

TEST_F(DeviceAccess, NodeWithoutAccessShowsTheNodeAndTheRuleInsteadOfIncompatible) {
    bus.addDevice(test::NamedZolt("Ready", 0x11));
    bus.addDevice(test::NamedZolt("Locked out", 0x22)).faults.accessDenied = true;
    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_EQ(f.m_deviceList->GetString(1), "Qel Zolt 22 (no access)");

    EXPECT_NO_DIALOG(SelectDevice(1));
    EXPECT_EQ(f.CurrentZoltIndex(), 1);
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoAccess);
    wxString text = f.m_messageText->GetLabel();
    EXPECT_NE(text, QELUIApp::UiMessage(UiMessageCode::Incompatible));
    EXPECT_TRUE(text.Contains("device node sim:1:1.")) << text;
    EXPECT_TRUE(text.Contains("sudo udevadm control --reload-rules")) << text;
    EXPECT_TRUE(f.m_messagePanel->IsShown());
    EXPECT_FALSE(f.m_notebook->IsShown());
    EXPECT_FALSE(f.m_importItem->IsEnabled());
    EXPECT_FALSE(f.m_restoreDefaultsItem->IsEnabled());
    EXPECT_TRUE(bus.device(1).requests.empty());

    // The timer leaves the device alone while it stays closed to the user...
    f.StatusTimer().Notify();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoAccess);
    EXPECT_TRUE(bus.device(1).requests.empty());
    // ...and takes it up once the rule gives access.
    bus.device(1).faults.accessDenied = false;
    f.StatusTimer().Notify();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_EQ(f.CurrentZoltIndex(), 1);
    EXPECT_EQ(f.m_deviceList->GetString(1), "Locked out");
    EXPECT_EQ(f.GetTitle(), "Qel - Locked out");
}

TEST_F(DeviceAccess, BlockedZoltThatIsUnpluggedLeavesTheList) {
    bus.addDevice(test::NamedZolt("Locked out", 0x22)).faults.accessDenied = true;
    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoAccess);
    bus.device(0).plugged = false;
    EXPECT_NO_DIALOG(f.StatusTimer().Notify());
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);
    EXPECT_EQ(f.m_deviceList->GetCount(), 0u);
    EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(UiMessageCode::NoZoltConnected));
}

TEST_F(DeviceAccess, ZoltOfAnotherProgramIsListedAsInUseNamingIt) {
    bus.keeper = &keeper;
    bus.addDevice(test::NamedZolt("Shared", 0x5A01));
    test::ForkedChild other([&](test::ForkedChild& self) {
        const bool open = DiscoverDevices() == 1 && CommandHandle(0);
        self.Tell(open ? "open" : "closed");
        self.WaitForParent();
        // The other program renames the Zolt before it lets go.
        std::array<uint8_t, 24> name{};
        name[0] = 'R', name[1] = 'e', name[2] = 'n', name[3] = 'a', name[4] = 'm', name[5] = 'e',
        name[6] = 'd';
        bus.device(0).settings.name = name;
        CloseAllDevices();
    });
    ASSERT_EQ(other.Hear(), "open");

    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::InUse);
    EXPECT_EQ(f.m_deviceList->GetString(0), "Qel Zolt 5A01 (in use)");
    wxString text = f.m_messageText->GetLabel();
    EXPECT_TRUE(text.StartsWith(
        "This Qel Zolt is in use by another program: " + wxString(test::ProcessName(other.pid())) +
        wxString::Format(" (process %d).", static_cast<int>(other.pid()))))
        << text;
    EXPECT_TRUE(f.m_messagePanel->IsShown());
    EXPECT_FALSE(f.m_devicePanel->IsShown());
    EXPECT_EQ(f.GetTitle(), "Qel");

    f.StatusTimer().Notify();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::InUse);
    EXPECT_TRUE(bus.device(0).requests.empty());
    EXPECT_EQ(bus.openHandles(), 0);

    other.Release();
    EXPECT_EQ(other.Finish(), 0);
    f.StatusTimer().Notify();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    // Taken up, the Zolt is what the other program left, not what this one
    // found at its start.
    EXPECT_EQ(f.m_deviceList->GetString(0), "Renamed");
    EXPECT_EQ(f.GetTitle(), "Qel - Renamed");
    EXPECT_FALSE(bus.device(0).requests.empty());

    // Now the window has it: a second program is kept off and told so.
    test::ForkedChild later([&](test::ForkedChild& self) {
        DiscoverDevices();
        self.Tell(ToNarrow(AccessProblemText(0)));
    });
    EXPECT_EQ(
        later.Hear().rfind("This Qel Zolt is in use by another program: " + test::ProcessName(::getpid()) +
                               " (process " + std::to_string(::getpid()) + ").",
                           0),
        0u);
}

TEST_F(DeviceAccess, StateThatCannotBeWrittenIsToldAsTheWindowLetsTheZoltGo) {
    test::ScratchDirectory stateFolder;
    sim::StateKeeper lost{stateFolder.file("zolts.state")};
    bus.keeper = &lost;
    bus.addDevice(test::NamedZolt("Kept", 0x5A02));
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    bus.device(0).settings.bass = 0x12;  // a change the state file has to keep
    fs::remove_all(stateFolder.path());

    test::SeenMessage seen;
    wxTEST_DIALOG(CloseWindow(), test::ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_TRUE(seen.message.StartsWith("Cannot write the simulation state file " +
                                        stateFolder.file("zolts.state") + ": "))
        << seen.message;
    EXPECT_TRUE(seen.message.EndsWith(".")) << seen.message;
    bus.keeper = nullptr;
}

}  // namespace
