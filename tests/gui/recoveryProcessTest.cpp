// A Qel process killed with SIGKILL after edits: the next start offers the
// changes its recovery copy kept, Yes shows them unsaved, and Save Changes puts
// exactly them on the Zolt, which keeps its state in a file between the two
// programs. The first program is this test program again, started with one
// test selected and told where the state lives.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/slider.h>

#include <cstdlib>
#include <string>

#include "appTestSupport.h"
#include "base/sleep.h"
#include "device/recoveryStore.h"
#include "simulator/simulation.h"
#include "support/fileRecordData.h"
#include "support/scratchDirectory.h"

namespace {

using test::ExpectMessage;
using test::SeenMessage;

constexpr const char* ChildStateVariable = "QEL_TEST_RECOVERY_CHILD_STATE";
// The test's folder for recovery copies, which the child takes over from the
// one its own start made.
constexpr const char* ChildCopiesVariable = "QEL_TEST_RECOVERY_CHILD_COPIES";
constexpr int32_t Serial = 0x5AFE;

std::string SimulateText(const std::string& state) {
    return "name=Garage,serial=5AFE,state=" + state;
}

// The program that gets killed: edits a setting, an action and a file, waits
// until the copy is on disk, says so and waits to be killed.
TEST(RecoveryProcess, ChildEditsUntilKilled) {
    const char* state = std::getenv(ChildStateVariable);
    const char* copies = std::getenv(ChildCopiesVariable);
    if (!state || !copies) GTEST_SKIP() << "runs only as the program the process test kills";
    setenv("XDG_STATE_HOME", copies, 1);
    sim::Simulation simulation;
    std::string error;
    ASSERT_TRUE(simulation.Start(SimulateText(state), error)) << error;
    auto* f = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
    f->Show();
    test::ProcessPendingEvents();
    ASSERT_EQ(f->CurrentViewState(), QELUIApp::ViewState::Connected);
    test::TurnTo(*f, f->m_settingsPage);
    f->m_bassSlider->SetValue(5);
    f->History().Update();
    {
        EditHistory::Step step(*f, L"Edit Action");
        f->CurrentZolt().workingConfig.actions.at(0, 3).setSoundAction(1);
    }
    {
        EditHistory::Step step(*f, L"Add File");
        f->CurrentZolt().workingConfig.AddFile(test::MakeRecord("kept.wav", test::Wav(11025, 8, 6000, 9)));
    }
    for (int i = 0; i < 400 && !RecoveryStore::Exists(Serial); ++i) {
        wxYield();
        SleepMs(25);
    }
    ASSERT_TRUE(RecoveryStore::Exists(Serial));
    std::printf("kept\n");
    std::fflush(stdout);
    for (;;) SleepMs(1000);
}

// Runs the child test in a program of its own; returns its id and the read
// end of its standard output.
pid_t StartChild(const std::string& state, int& output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    // Set before the fork: the child only execs, which is all a forked copy
    // of a threaded program may safely do.
    setenv(ChildStateVariable, state.c_str(), 1);
    setenv(ChildCopiesVariable, std::getenv("XDG_STATE_HOME"), 1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "test_gui_app", "--gtest_filter=RecoveryProcess.ChildEditsUntilKilled",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    unsetenv(ChildStateVariable);
    unsetenv(ChildCopiesVariable);
    close(pipeEnds[1]);
    output = pipeEnds[0];
    return pid;
}

// Reads the child's output until `word` or its end.
bool Heard(int fd, const std::string& word) {
    std::string seen;
    char buffer[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find(word) != std::string::npos) return true;
    }
}

TEST(RecoveryProcess, KilledAfterEditsOffersThemOnTheNextStart) {
    test::WxAssertsFail asserts;
    test::ScratchDirectory dir;
    const std::string state = dir.file("zolts.state");
    int output = -1;
    const pid_t child = StartChild(state, output);
    ASSERT_GT(child, 0);
    const bool kept = Heard(output, "kept");
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(output);
    ASSERT_TRUE(kept) << "the child made no copy";
    ASSERT_TRUE(WIFSIGNALED(status));

    sim::Simulation simulation;
    std::string error;
    ASSERT_TRUE(simulation.Start(SimulateText(state), error)) << error;
    QELUIApp* f = nullptr;
    SeenMessage seen;
    wxTEST_DIALOG(
        {
            f = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
            f->Show();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_YES, &seen));
    EXPECT_TRUE(seen.message.StartsWith("Qel kept unsaved changes for Garage from ")) << seen.message;
    EXPECT_TRUE(seen.message.EndsWith(". Restore them?"));
    ZoltConfig& working = f->CurrentZolt().workingConfig;
    EXPECT_EQ(working.bassLevel, 5);
    EXPECT_TRUE(f->GetTitle().StartsWith("*"));
    const int id = working.FindFileByName(L"kept.wav");
    ASSERT_GE(id, 0);

    sim::SimulatedZolt& device = simulation.bus().device(0);
    const sim::SimActionMemory actionsBefore = device.actions;
    EXPECT_NO_DIALOG(EXPECT_TRUE(f->SaveChanges()));
    EXPECT_EQ(static_cast<int8_t>(device.settings.bass), 5);
    const sim::SimFile* stored = device.flash.find(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, test::Wav(11025, 8, 6000, 9));
    int actionsChanged = 0;
    for (int i = 0; i < sim::SimActionMemory::Slots; ++i)
        actionsChanged += device.actions.records[i] != actionsBefore.records[i];
    EXPECT_EQ(actionsChanged, 1) << "exactly the edited action";
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
    f->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(simulation.Stop(error)) << error;
}

}  // namespace

namespace {

// The window closes while the Zolt is away (the status timer has lost it):
// the edits are kept on disk and offered when the Zolt is there again.
TEST(RecoveryProcess, ClosedWhileUnpluggedOffersTheEditsOnTheNextStart) {
    test::WxAssertsFail asserts;
    test::ScratchDirectory dir;
    const std::string state = dir.file("zolts.state");
    std::string error;
    {
        sim::Simulation simulation;
        ASSERT_TRUE(simulation.Start(SimulateText(state), error)) << error;
        auto* f = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
        f->StatusTimer().Stop();
        f->Show();
        test::ProcessPendingEvents();
        test::TurnTo(*f, f->m_settingsPage);
        f->m_bassSlider->SetValue(-4);
        f->History().Update();
        simulation.bus().device(0).plugged = false;
        f->StatusTimer().Notify();
        ASSERT_EQ(f->CurrentViewState(), QELUIApp::ViewState::NoDevice);
        EXPECT_NO_DIALOG({
            f->Close(true);
            wxTheApp->ProcessIdle();
        });
        simulation.bus().device(0).plugged = true;
        EXPECT_TRUE(simulation.Stop(error)) << error;
    }
    ASSERT_TRUE(RecoveryStore::Exists(Serial));

    sim::Simulation simulation;
    ASSERT_TRUE(simulation.Start(SimulateText(state), error)) << error;
    QELUIApp* f = nullptr;
    SeenMessage seen;
    wxTEST_DIALOG(
        {
            f = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
            f->StatusTimer().Stop();
            f->Show();
            test::ProcessPendingEvents();
        },
        ExpectMessage(wxID_YES, &seen));
    EXPECT_TRUE(seen.message.StartsWith("Qel kept unsaved changes for Garage from ")) << seen.message;
    EXPECT_EQ(f->CurrentZolt().workingConfig.bassLevel, -4);
    EXPECT_NO_DIALOG(EXPECT_TRUE(f->SaveChanges()));
    EXPECT_EQ(static_cast<int8_t>(simulation.bus().device(0).settings.bass), -4);
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
    f->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(simulation.Stop(error)) << error;
}

}  // namespace
