// The main window with a Zolt it may not open, and with one another program has open.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "application/qelUIApp.h"
#include "device/deviceLock.h"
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

    // Another program holds the Zolt while the window looks for it.
    session.Close();
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        DeviceLock::SetProgramName("qelctl");
        const std::string name = bus->lockScope() + "-zolt-00005A01";
        DeviceLock::Acquire(name);
        char c = 1;
        if (::write(ready[1], &c, 1) == 1) {
            while (::read(done[0], &c, 1) < 0) {
            }
        }
        DeviceLock::Release(name);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c;
    if (child > 0 && ::read(ready[0], &c, 1) == 1) {
        QELUIApp& held = session.Open("name=Workshop,serial=5A01");
        session.Save(&held, "in-use");
    }
    ::close(done[1]);
    ::close(ready[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
}
