// The main window with a Zolt it may not open, and with one another program has open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "application/qelUIApp.h"
#include "shots.h"
#include "simulator/simBus.h"

QEL_SCREENSHOTS("device-access") {
    QELUIApp& frame = session.Open("name=Workshop,serial=5A01");
    auto* bus = dynamic_cast<sim::SimBus*>(&hid::backend());
    if (!bus) return;

    bus->device(0).faults.accessDenied = true;
    frame.RefreshDevices();
    session.Save(&frame, "no-access");
    bus->device(0).faults.accessDenied = false;

    // Another program holds the Zolt (its state file, the lock of simulated
    // Zolts) while the window looks for it.
    session.Close();
    const std::string state = session.Folder() + "/device-access.state";
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        ::prctl(PR_SET_NAME, "qelctl");
        const int fd = ::open(state.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        char c = 1;
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(ready[1], &c, 1) == 1) {
            while (::read(done[0], &c, 1) < 0) {
            }
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c;
    if (child > 0 && ::read(ready[0], &c, 1) == 1) {
        QELUIApp& held = session.Open("name=Workshop,serial=5A01,state=" + state);
        session.Save(&held, "in-use");
    }
    ::close(done[1]);
    ::close(ready[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    session.Close();
    ::unlink(state.c_str());
}
