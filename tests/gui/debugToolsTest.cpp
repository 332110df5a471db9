// The Debug menu against simulated Zolts: kept only on request, the quick
// reference export, reboot, device information, the raw command dialog and the
// command log window.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "appTestSupport.h"
#include "device/protocol.h"
#include "device/rawCommand.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "model/quickReference.h"
#include "ui/logDialog.h"
#include "ui/rawCommandDialog.h"
#include "unwritableFolder.h"

namespace {

namespace fs = std::filesystem;
using test::Click;
using test::ExpectFile;
using test::ExpectMessage;
using test::SeenFileDialog;
using test::SeenMessage;

using Request = std::array<uint8_t, 64>;

// Pads with zeros to the full 64-byte request, so a test names just the bytes that differ from
// zero. At most 64 leading bytes may be given, as the copy does not check the length.
Request requestOf(std::vector<uint8_t> leading) {
    Request r{};
    for (size_t i = 0; i < leading.size(); ++i) r[i] = leading[i];
    return r;
}

// Types each text into the raw command dialog, presses Send and keeps what
// the response box showed; then closes the dialog.
class ExpectRawCommand : public wxExpectModalBase<RawCommandDialog, ExpectRawCommand> {
  public:
    // The responses vector must outlive the dialog and may be null only when there are no texts.
    // The inspect function is optional.
    ExpectRawCommand(std::vector<wxString> texts, std::vector<wxString>* responses,
                     std::function<void(RawCommandDialog&)> inspect = {})
        : texts_(std::move(texts)), responses_(responses), inspect_(std::move(inspect)) {}

  protected:
    // The hook calls this const method in place of a real modal loop, so results leave through the
    // responses pointer. The inspect function runs before the first text is sent, which lets a
    // test set a device fault that start-up never meets.
    int OnInvoked(RawCommandDialog* dialog) const override {
        if (inspect_) inspect_(*dialog);
        for (const wxString& text : texts_) {
            // ChangeValue replaces the previous text without raising a text event. The response is
            // read straight after the click, so the vector gets one entry per text, in order.
            dialog->m_commandText->ChangeValue(text);
            Click(dialog->m_sendButton);
            responses_->push_back(dialog->m_responseText->GetValue());
        }
        return wxID_OK;
    }

  private:
    std::vector<wxString> texts_;
    std::vector<wxString>* responses_;
    std::function<void(RawCommandDialog&)> inspect_;
};

// Tests add their simulated Zolts to the bus before Open, so that the window finds them at
// start-up.
class DebugTools : public test::MainWindowTest {
  protected:
    // The flag is global and would carry over into the next test. This runs before the base
    // destructor closes the window.
    ~DebugTools() override { KeepDebugMenu = false; }

    // Sends texts through the raw command dialog opened from the menu.
    std::vector<wxString> raw(std::vector<wxString> texts) {
        std::vector<wxString> responses;
        wxTEST_DIALOG(Menu(ID_RAW_COMMAND), ExpectRawCommand(std::move(texts), &responses));
        return responses;
    }

    // Returns null if there is no log window or it has another type, so callers assert on the
    // result first. Choosing the menu item again after a close makes a new window, and an older
    // pointer dies with the replaced one.
    LogDialog* openLog() {
        Menu(ID_LOG_WINDOW);
        return dynamic_cast<LogDialog*>(frame->LogWindow());
    }
};

TEST_F(DebugTools, DebugMenuIsRemovedUnlessAskedFor) {
    QELUIApp& plain = Open();
    EXPECT_FALSE(plain.IsDebugMenuShown());
    // The first window has to go before the second Open, which overwrites the frame pointer that
    // CloseWindow works on. The reference to the plain window is dead from here on.
    CloseWindow();

    KeepDebugMenu = true;
    QELUIApp& debug = Open();
    EXPECT_TRUE(debug.IsDebugMenuShown());
    // FindMenu gives wxNOT_FOUND when the menu is missing. The assertion stops the test there,
    // before the cast to size_t would turn that negative value into a huge index.
    const int debugMenu = debug.m_menubar->FindMenu("Debug");
    ASSERT_NE(debugMenu, wxNOT_FOUND);
    for (int id : {ID_QUICK_REFERENCE, ID_REBOOT, ID_INFO, ID_RAW_COMMAND, ID_LOG_WINDOW})
        EXPECT_NE(debug.m_menubar->GetMenu(static_cast<size_t>(debugMenu))->FindItem(id), nullptr) << id;
}

// ---------------------------------------------------------------------------
// Quick reference, reboot, information

TEST_F(DebugTools, QuickReferenceEqualsTheDocumentOfTheWorkingConfiguration) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Reference"));
    // The records are filled before Open so that they are part of the configuration the window
    // loads, and the search for an actions element below has something to find.
    device.actions.records[0] = {0x01, 0x02, 0x03};
    device.actions.records[20] = {0x02, 0x01};
    QELUIApp& f = Open();
    test::ScratchDirectory dir;
    const std::string path = dir.file("actions.xml");

    SeenFileDialog asked;
    // The inner macro answers the file dialog with the path, while the outer one requires that a
    // successful export shows no message box.
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_QUICK_REFERENCE), ExpectFile(path, &asked)));
    EXPECT_EQ(asked.title, "Save Quick Reference");
    EXPECT_EQ(asked.wildcard, "XML Files (*.xml)|*.xml|All Files (*.*)|*.*");
    EXPECT_TRUE(asked.style & wxFD_SAVE);
    EXPECT_TRUE(asked.style & wxFD_OVERWRITE_PROMPT);
    // Binary mode keeps line ends as they were written, so the comparison with the document is
    // exact to the byte.
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, QuickReferenceDocument(f.CurrentZolt().workingConfig));
    EXPECT_NE(written.find("<actions remote="), std::string::npos) << "the device's actions are listed";

    test::UnwritableFolder unwritable;
    const std::string blocked = unwritable.folder + "/blocked.xml";
    SeenMessage seen;
    // The expectations are met in order: first the file dialog returns the blocked path, then the
    // error box is answered.
    wxTEST_DIALOG(Menu(ID_QUICK_REFERENCE), ExpectFile(blocked), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, "The file could not be opened for writing.");
    EXPECT_FALSE(fs::exists(blocked));
}

TEST_F(DebugTools, RebootSendsItsGuardAndAFailureIsNotReported) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Restart"));
    Open();
    // Start-up has already exchanged commands with the device. Clearing them leaves the requests
    // caused by the menu alone.
    device.requests.clear();
    EXPECT_NO_DIALOG(Menu(ID_REBOOT));
    auto reboots = device.requestsFor(Cmd::Reboot);
    ASSERT_EQ(reboots.size(), 1u);
    // Byte 0 of a request is the command, so the guard is compared from byte 1.
    EXPECT_TRUE(std::equal(Guard::Reboot.begin(), Guard::Reboot.end(), reboots[0].bytes.begin() + 1));

    // The limit is set to the number of commands handled so far, so start-up and the first reboot
    // were answered and the second one is not.
    device.faults.silentAfter = device.commandCount;
    EXPECT_NO_DIALOG(Menu(ID_REBOOT));
}

TEST_F(DebugTools, InfoShowsTheVersionsOfApplicationAndZolt) {
    sim::SimConfig config = test::NamedZolt("Versions");
    // The Zolt's minor version differs from the application's 37, so swapped lines would show.
    // Minor versions appear as two hex digits, 0x35 as 35 and 0x0A as 0A, but the build number is
    // decimal.
    config.icdMinor = 0x35;
    config.firmwareMajor = 4;
    config.firmwareMinor = 0x0A;
    config.firmwareBuild = 300;
    bus.addDevice(config);
    Open();
    SeenMessage seen;
    wxTEST_DIALOG(Menu(ID_INFO), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message,
              "Application ICD version: v.3.37\nZolt ICD version: v.3.35\nFirmware version: v.4.0A\n"
              "Firmware build: 300");
}

// ---------------------------------------------------------------------------
// Raw command

TEST_F(DebugTools, RawCommandDialogLayout) {
    bus.addDevice();
    Open();
    // Stays empty, because no text is sent: the checks run in the inspect function.
    std::vector<wxString> none;
    wxTEST_DIALOG(Menu(ID_RAW_COMMAND), ExpectRawCommand({}, &none, [](RawCommandDialog& d) {
                      EXPECT_EQ(d.GetTitle(), "Raw Command");
                      EXPECT_EQ(d.m_commandLabel->GetLabel(), "Command");
                      EXPECT_EQ(d.m_responseLabel->GetLabel(), "Response");
                      EXPECT_TRUE(d.m_commandText->IsMultiLine());
                      EXPECT_TRUE(d.m_responseText->IsMultiLine());
                      EXPECT_FALSE(d.m_responseText->IsEditable());
                      EXPECT_GE(d.m_commandText->GetSize().GetWidth(), 400);
                      EXPECT_GE(d.m_responseText->GetSize().GetHeight(), 60);
                      EXPECT_EQ(d.m_sendButton->GetLabel(), "&Send");
                      EXPECT_EQ(d.m_closeButton->GetLabel(), "&Close");
                      EXPECT_EQ(d.m_closeButton->GetId(), wxID_OK);
                  }));
}

TEST_F(DebugTools, RawCommandsReachTheFirstZoltAsTyped) {
    sim::SimulatedZolt& first = bus.addDevice(test::NamedZolt("First", 1));
    sim::SimulatedZolt& second = bus.addDevice(test::NamedZolt("Second", 2));
    Open();
    EXPECT_NO_DIALOG(SelectDevice(1));  // slot 0 is used whichever Zolt is shown
    // Drops the traffic of start-up and of the selection, so that indexes 0 to 3 below are the
    // four raw commands.
    first.requests.clear();
    second.requests.clear();

    // Builds 71 bytes, 7E followed by 01 to 46 hex, which is seven more than a request holds. The
    // last one to arrive is 3F, or 63.
    std::string many = "7E";
    for (int i = 1; i <= 70; ++i) many += wxString::Format(" %02X", i).utf8_string();
    std::vector<wxString> responses = raw({"", "45  AB CD", many, "08 5A 4C 54 00"});

    ASSERT_EQ(first.requests.size(), 4u);
    EXPECT_TRUE(second.requests.empty());
    EXPECT_EQ(first.requests[0].bytes, Request{}) << "empty text: command 0 and 63 zeros";
    // AB is split over two bytes, as if the pairs read were " A" for 0A and "B " for 0B. CD is
    // then whole again.
    EXPECT_EQ(first.requests[1].bytes, requestOf({0x45, 0x0A, 0x0B, 0xCD})) << "a double space shifts";
    Request expectedMany{};
    expectedMany[0] = 0x7E;
    for (int i = 1; i < 64; ++i) expectedMany[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(first.requests[2].bytes, expectedMany) << "only 63 data bytes";
    // The typed 00 at the end cannot be told from the zero padding, so four leading bytes describe
    // the whole request.
    EXPECT_EQ(first.requests[3].bytes, requestOf({0x08, 0x5A, 0x4C, 0x54}));

    ASSERT_EQ(responses.size(), 4u);
    EXPECT_TRUE(responses[3].StartsWith("88 03 37 ")) << responses[3];
    // All 64 response bytes are shown, each as two hex digits and a space: 192 characters.
    EXPECT_EQ(responses[3].length(), 64u * 3);
}

TEST_F(DebugTools, RawCommandWithoutZoltInSlotZeroFails) {
    // The bus has no device here. The dialog still opens, and the failure appears in its response
    // box instead of a message box.
    Open();
    EXPECT_EQ(raw({"08 5A 4C 54 00"}), std::vector<wxString>{"Sending Command Failed."});
}

TEST_F(DebugTools, RawCommandFailureKeepsTheDialogForAnotherTry) {
    sim::SimulatedZolt& device = bus.addDevice();
    Open();
    std::vector<wxString> responses;
    // The fault is set once the dialog is up, so discovery has already succeeded and just the raw
    // command meets it.
    wxTEST_DIALOG(Menu(ID_RAW_COMMAND), ExpectRawCommand({"08"}, &responses, [&](RawCommandDialog&) {
                      device.faults.wrongEcho = true;
                  }));
    device.faults.wrongEcho = false;
    // With the fault lifted, the same command goes out through a newly opened dialog. One text
    // gives one response, hence index 0.
    responses.push_back(raw({"08"})[0]);
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0], "Sending Command Failed.");
    EXPECT_TRUE(responses[1].StartsWith("88 ")) << responses[1];
}

// ---------------------------------------------------------------------------
// Log window

TEST_F(DebugTools, LogWindowRecordsCommandsHeadingsAndMessages) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Logged"));
    QELUIApp& f = Open();
    LogDialog* log = openLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->IsShown());
    EXPECT_FALSE(log->IsModal());
    EXPECT_EQ(log->GetTitle(), "Log");
    EXPECT_EQ(Log::CurrentLogger, static_cast<Log::DataLogger*>(log));
    EXPECT_EQ(log->GetParent(), &f);
    // Empty although start-up has already talked to the device: commands are recorded from the
    // moment the log opens.
    EXPECT_EQ(log->Text(), "");

    f.RefreshDevices();
    EXPECT_NE(log->Text().find("\nLoading Zolt Status\n"), wxString::npos);
    EXPECT_NE(log->Text().find("\nLoading Configuration\n"), wxString::npos);
    // The logged command ends before its zero padding. The reply starts with the command byte with
    // its high bit set, so 01 is answered by 81.
    EXPECT_NE(log->Text().find("\nCommand: 01 51 45 4C 2D 49 44 21 \nResponse: 81 "), wxString::npos);

    ASSERT_FALSE(log->Text().empty());
    Click(log->m_clearButton);
    EXPECT_EQ(log->Text(), "");

    // Open stopped the timer, so the test calls its handler directly. The log was cleared just
    // before, which lets the check start at the first character.
    f.StatusTimer().Notify();
    EXPECT_TRUE(log->Text().StartsWith("Status timer check.\n\nCommand: 08 5A 4C 54 01 \nResponse: 88 "))
        << log->Text();
    Click(log->m_clearButton);

    // The start and end are checked separately because the response bytes between them are not
    // fixed by the test.
    struct Case {
        const char* what;
        wxString text;
        bool fail;
        wxString expectedStart, expectedEnd;
    };
    // Commands 26 and 76 leave one mark instead of a full record, so their start and end are the
    // same string. In the failed 08 exchange the reply begins with 08 where a good one has 88.
    const Case cases[] = {
        {"0x08 with zeros only", "08", false, "\nCommand: 08 \nResponse: 88 ", " \n"},
        {"failed exchange", "08", true, "\nCommand: 08 \nResponse: 08 ", "\n\nFailed\n"},
        {"quiet 0x26", "26", false, ".", "."},
        {"quiet 0x26 failing", "26", true, "Failed", "Failed"},
        {"quiet 0x76", "76", false, ".", "."},
        {"quiet 0x76 failing", "76", true, "Failed", "Failed"},
    };
    for (const Case& c : cases) {
        // Assigned on every round, so a case that expects success also lifts the fault of the case
        // before it.
        device.faults.wrongEcho = c.fail;
        raw({c.text});
        const wxString text = log->Text();
        EXPECT_TRUE(text.StartsWith(c.expectedStart)) << c.what << ": [" << text << "]";
        EXPECT_TRUE(text.EndsWith(c.expectedEnd)) << c.what << ": [" << text << "]";
        if (c.text != "08") {
            EXPECT_EQ(text, c.expectedStart) << c.what << ": nothing but the one mark";
        }
        // The next case compares from the start of the text and needs an empty log.
        Click(log->m_clearButton);
    }
}

TEST_F(DebugTools, ClosedLogRecordsNothingAndReopensEmpty) {
    bus.addDevice();
    QELUIApp& f = Open();
    struct Case {
        const char* what;
        bool closeBox;  // the title bar's close box, else the Close button
    };
    for (Case c : {Case{"Close button", false}, Case{"close box", true}}) {
        SCOPED_TRACE(c.what);
        LogDialog* log = openLog();
        ASSERT_NE(log, nullptr);
        f.RefreshDevices();
        // This must not be empty, or the later comparison would hold even if nothing could ever be
        // recorded.
        const wxString before = log->Text();
        ASSERT_FALSE(before.empty());

        EXPECT_EQ(log->m_closeButton->GetId(), wxID_OK);
        EXPECT_EQ(log->m_closeButton->GetLabel(), "Close");
        if (c.closeBox)
            log->Close();
        else
            Click(log->m_closeButton);
        EXPECT_EQ(Log::CurrentLogger, nullptr);
        EXPECT_FALSE(log->IsShown());
        EXPECT_EQ(f.LogWindow(), log) << "the window stays until the main window replaces it";
        // Both calls would add text to an open log, so an unchanged text shows that closing
        // detached it. The old window is hidden but not destroyed, so it can still be read.
        raw({"08"});
        f.RefreshDevices();
        EXPECT_EQ(log->Text(), before);

        LogDialog* reopened = openLog();
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->Text(), "");
        EXPECT_EQ(Log::CurrentLogger, static_cast<Log::DataLogger*>(reopened));
        // wx deletes destroyed top-level windows at idle time, so the old log pointer must not be
        // used after this.
        wxTheApp->ProcessIdle();  // the replaced window is destroyed
    }
}

TEST_F(DebugTools, ClosingTheMainWindowDetachesTheLog) {
    bus.addDevice();
    Open();
    ASSERT_NE(openLog(), nullptr);
    ASSERT_NE(Log::CurrentLogger, nullptr);
    // The log is a child of the main window and is destroyed with it. The global logger pointer
    // has to be null by then, or the next command would write to a deleted window.
    CloseWindow();
    EXPECT_EQ(Log::CurrentLogger, nullptr);
    // The result of the exchange is not checked. What counts is that it runs to its end with no
    // logger set.
    CommandPacket packet(0, Cmd::Version);
    Transact(packet);  // nothing to log into, nothing to crash
}

}  // namespace
