// The window with a Zolt it may not open (no access to the device node) or
// that another program has open: the message panel says which and what to
// do, the device is left alone, and it is taken up once that has changed.
#include "appTestSupport.h"
#include "device/commandChannel.h"
#include "device/text.h"
#include "support/forkedChild.h"

namespace {

class DeviceAccess : public test::MainWindowTest {
  protected:
    test::ScopedRuntimeFolder runtime;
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
    EXPECT_NE(text, QELUIApp::UiMessage(1));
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
    EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(2));
}

TEST_F(DeviceAccess, ZoltOfAnotherProgramIsListedAsInUseNamingIt) {
    bus.addDevice(test::NamedZolt("Shared", 0x5A01));
    test::ForkedChild other([&](test::ForkedChild& self) {
        DeviceLock::SetProgramName("qelctl");
        self.Tell(DiscoverDevices() == 1 && CommandHandle(0) ? "open" : "closed");
        self.WaitForParent();
        CloseAllDevices();
    });
    ASSERT_EQ(other.Hear(), "open");

    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::InUse);
    EXPECT_EQ(f.m_deviceList->GetString(0), "Qel Zolt 5A01 (in use)");
    wxString text = f.m_messageText->GetLabel();
    EXPECT_TRUE(text.StartsWith(wxString::Format(
        "This Qel Zolt is in use by another program: qelctl (process %d).", static_cast<int>(other.pid()))))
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
    EXPECT_EQ(f.m_deviceList->GetString(0), "Shared");
    EXPECT_FALSE(bus.device(0).requests.empty());

    // Now the window has it: a second program is kept off and told so.
    test::ForkedChild later([&](test::ForkedChild& self) {
        DiscoverDevices();
        self.Tell(ToNarrow(AccessProblemText(0)));
    });
    EXPECT_EQ(later.Hear().rfind("This Qel Zolt is in use by another program: " + DeviceLock::ProgramName() +
                                     " (process " + std::to_string(::getpid()) + ").",
                                 0),
              0u);
}

}  // namespace
