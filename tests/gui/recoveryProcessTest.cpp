// A Qel process killed with SIGKILL after edits: the next start offers the
// changes its recovery copy kept, Yes shows them unsaved, and Save Changes puts
// exactly them on the Zolt, which keeps its state in a file between the two
// programs. The first program is this test program again, started with one
// test selected and told where the state lives, or the qel program
// itself with its own state folder and a simulated Zolt. Ended by SIGTERM,
// SIGHUP or SIGINT, Qel writes the copy of what is unsaved, however recent,
// and closes; during steady editing a copy is never more than about 2 s
// behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/slider.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "appTestSupport.h"
#include "base/sleep.h"
#include "device/recoveryStore.h"
#include "model/configFile.h"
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

namespace {

// ---------------------------------------------------------------------------
// Signals at chosen moments, during steady editing.

constexpr const char* SteadyStateVariable = "QEL_TEST_STEADY_CHILD_STATE";

// The program that edits steadily: the bass level changes every 1.5 s (a
// user dragging the slider now and then), each value said on its own line
// ("edit N") once the window has it, until a signal ends the program. The
// shutdown signals are handled as qel handles them.
TEST(RecoveryProcess, ChildEditsSteadilyUntilEnded) {
    const char* state = std::getenv(SteadyStateVariable);
    const char* copies = std::getenv(ChildCopiesVariable);
    if (!state || !copies) GTEST_SKIP() << "runs only as the program the process test ends";
    setenv("XDG_STATE_HOME", copies, 1);
    ASSERT_TRUE(InstallShutdownHandlers());
    sim::Simulation simulation;
    std::string error;
    ASSERT_TRUE(simulation.Start(SimulateText(state), error)) << error;
    auto* f = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
    f->Show();
    test::ProcessPendingEvents();
    ASSERT_EQ(f->CurrentViewState(), QELUIApp::ViewState::Connected);
    test::TurnTo(*f, f->m_settingsPage);
    bool closed = false;
    f->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == f) closed = true;
        event.Skip();
    });
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    int value = 0;
    while (!closed) {
        if (!f->ClosingKeepingWork() && Clock::now() >= next) {
            value = value % 19 + 1;
            f->m_bassSlider->SetValue(value);
            f->History().Update();
            std::printf("edit %d\n", value);
            std::fflush(stdout);
            next += std::chrono::milliseconds(1500);
        }
        wxYield();
        wxTheApp->ProcessIdle();
        SleepMs(10);
    }
    std::printf("closed\n");
    std::fflush(stdout);
    EXPECT_TRUE(simulation.Stop(error)) << error;
}

// `display`: an X display of its own for the child (":N"), or "" for the test's.
pid_t StartSteadyChild(const std::string& state, int& output, const std::string& display = "") {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    setenv(SteadyStateVariable, state.c_str(), 1);
    setenv(ChildCopiesVariable, std::getenv("XDG_STATE_HOME"), 1);
    const std::string testDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "test_gui_app", "--gtest_filter=RecoveryProcess.ChildEditsSteadilyUntilEnded",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    unsetenv(SteadyStateVariable);
    unsetenv(ChildCopiesVariable);
    setenv("DISPLAY", testDisplay.c_str(), 1);
    close(pipeEnds[1]);
    output = pipeEnds[0];
    return pid;
}

// A virtual X server of the test's own, to be taken away as a logout does.
struct OwnDisplay {
    pid_t server = -1;
    std::string name;

    OwnDisplay() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const std::string fd = std::to_string(pipeEnds[1]);
        server = fork();
        if (server == 0) {
            close(pipeEnds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        std::string number;
        char c;
        pollfd p{pipeEnds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeEnds[0]);
        if (!number.empty()) name = ":" + number;
    }
    void End() {
        if (server <= 0) return;
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        server = -1;
    }
    ~OwnDisplay() { End(); }
};

// Reads lines "edit N" until the count-th one; returns its N, or -1.
int HeardEdits(int fd, int count, std::string& rest) {
    int seen = 0, last = -1;
    char buffer[256];
    for (;;) {
        size_t end;
        while ((end = rest.find('\n')) != std::string::npos) {
            const std::string line = rest.substr(0, end);
            rest.erase(0, end + 1);
            if (line.rfind("edit ", 0) == 0) {
                last = std::atoi(line.c_str() + 5);
                if (++seen == count) return last;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return -1;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return -1;
        rest.append(buffer, static_cast<size_t>(n));
    }
}

// Starts the window again on the Zolt's state: the kept edit is offered; Yes
// and Save Changes put exactly it on the Zolt.
void ExpectOfferedAndSaved(const std::string& state, int bass) {
    sim::Simulation simulation;
    std::string error;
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
    EXPECT_EQ(seen.message.Find("changed since"), wxNOT_FOUND) << "the Zolt did not change";
    EXPECT_EQ(f->CurrentZolt().workingConfig.bassLevel, bass);
    EXPECT_TRUE(f->GetTitle().StartsWith("*"));
    EXPECT_NO_DIALOG(EXPECT_TRUE(f->SaveChanges()));
    EXPECT_EQ(static_cast<int8_t>(simulation.bus().device(0).settings.bass), bass);
    EXPECT_FALSE(RecoveryStore::Exists(Serial));
    f->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(simulation.Stop(error)) << error;
}

struct SignalRow {
    const char* name;
    int signal;
};

// SIGTERM, SIGHUP and SIGINT a fraction of a second after an edit, in the
// middle of steady editing: the copy holds that very edit, the program closes
// by itself (not killed by the signal), and the next start offers it.
TEST(RecoveryProcess, ASignalDuringSteadyEditingKeepsTheLastEdit) {
    test::WxAssertsFail asserts;
    for (const SignalRow& row :
         {SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP}, SignalRow{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(row.name);
        test::ScratchDirectory dir;
        const std::string state = dir.file("zolts.state");
        int output = -1;
        const pid_t child = StartSteadyChild(state, output);
        ASSERT_GT(child, 0);
        std::string rest;
        const int last = HeardEdits(output, 4, rest);
        SleepMs(300);  // well within the 2 s before a timed copy of this edit
        kill(child, row.signal);
        int status = 0;
        waitpid(child, &status, 0);
        const bool closed = rest.find("closed") != std::string::npos || Heard(output, "closed");
        close(output);
        ASSERT_GT(last, 0) << "the child made no edits";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(closed) << "the window closed as on Quit";
        ASSERT_TRUE(RecoveryStore::Exists(Serial));
        ExpectOfferedAndSaved(state, last);
    }
}

// The desktop session ends and takes the X server with it, a fraction of a
// second after an edit: the toolkit ends the program at once, and the copy of
// that edit is written first.
TEST(RecoveryProcess, TheDisplayGoingAwayKeepsTheLastEdit) {
    test::WxAssertsFail asserts;
    OwnDisplay display;
    if (display.name.empty()) GTEST_SKIP() << "no Xvfb to take away";
    test::ScratchDirectory dir;
    const std::string state = dir.file("zolts.state");
    int output = -1;
    const pid_t child = StartSteadyChild(state, output, display.name);
    ASSERT_GT(child, 0);
    std::string rest;
    const int last = HeardEdits(output, 3, rest);
    SleepMs(300);
    display.End();
    int status = 0;
    waitpid(child, &status, 0);
    close(output);
    ASSERT_GT(last, 0) << "the child made no edits";
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program ended with its display";
    ASSERT_TRUE(RecoveryStore::Exists(Serial));
    ExpectOfferedAndSaved(state, last);
}

// SIGKILL during steady editing (a change every 1.5 s): the copy is at most
// about 2 s behind, so the edit made 3.5 s before the kill is there at least.
TEST(RecoveryProcess, SigkillDuringSteadyEditingLosesAtMostTheLastSeconds) {
    test::WxAssertsFail asserts;
    test::ScratchDirectory dir;
    const std::string state = dir.file("zolts.state");
    int output = -1;
    const pid_t child = StartSteadyChild(state, output);
    ASSERT_GT(child, 0);
    std::string rest;
    // Edits 1 to 6 come at 0, 1.5, ... 7.5 s: killed 1 s after the sixth.
    const int sixth = HeardEdits(output, 6, rest);
    SleepMs(1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(output);
    ASSERT_EQ(sixth, 6);
    ASSERT_TRUE(WIFSIGNALED(status));
    RecoveryCopy copy;
    bool found = false;
    ASSERT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, 0xA216, 16773120, copy, found),
              RecoveryProblem::None);
    ASSERT_TRUE(found) << "no copy after 8.5 s of steady editing";
    EXPECT_GE(copy.config.bassLevel, 4) << "the copy fell more than about 2 s behind";
    ExpectOfferedAndSaved(state, copy.config.bassLevel);
}

// The qel program itself, with its own state folder and a simulated Zolt: a
// configuration file imported at start makes unsaved edits; ended by each
// signal it closes by itself with the copy kept, and a SIGKILL once the copy
// is written loses nothing either. The next start offers the edits and Save
// Changes writes them.
std::string QelProgram() {
    if (const char* program = std::getenv("QEL_PROGRAM")) return program;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, static_cast<size_t>(n));
    // build/tests/gui/test_gui_app -> build/source/application/qel
    for (int up = 0; up < 3; ++up) path = path.substr(0, path.rfind('/'));
    return path + "/source/application/qel";
}

TEST(RecoveryProcess, TheQelProgramKeepsImportedEditsWhenEnded) {
    const std::string program = QelProgram();
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no qel program at " << program;
    test::WxAssertsFail asserts;
    for (const SignalRow& row : {SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                 SignalRow{"SIGINT", SIGINT}, SignalRow{"SIGKILL", SIGKILL}}) {
        SCOPED_TRACE(row.name);
        test::ScratchDirectory dir;
        const std::string state = dir.file("zolts.state");
        const std::string configPath = dir.file("edits.qelconfig");
        {
            ZoltConfig edits;
            edits.fileCapacity = 16773120;
            edits.setName("Garage");
            edits.bassLevel = 11;
            const std::vector<uint8_t> bytes = EncodeConfiguration(edits, 0xA216);
            std::ofstream(configPath, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const std::string simulate = "--simulate=" + SimulateText(state);
        const pid_t child = fork();
        if (child == 0) {
            execl(program.c_str(), "qel", simulate.c_str(), configPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        // The import is unsaved work: its copy appears once the program runs.
        bool copied = false;
        for (int i = 0; i < 1200 && !copied; ++i) {
            SleepMs(50);
            copied = RecoveryStore::Exists(Serial);
        }
        kill(child, row.signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(copied) << "qel kept no copy of the imported edits";
        if (row.signal == SIGKILL)
            EXPECT_TRUE(WIFSIGNALED(status));
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "qel closed by itself instead of dying of the signal; status " << status;
        ASSERT_TRUE(RecoveryStore::Exists(Serial));
        ExpectOfferedAndSaved(state, 11);
    }
}

}  // namespace
