// Runs zoltsim-uhid as a child process and talks to it over its control
// pipe: unplug and plug devices, ask what a device received.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>

namespace kerneltest {

class ZoltsimProcess {
  public:
    ZoltsimProcess() = default;
    ~ZoltsimProcess();
    ZoltsimProcess(const ZoltsimProcess&) = delete;
    ZoltsimProcess& operator=(const ZoltsimProcess&) = delete;

    // Starts the program with the given devices and waits for its "ready".
    bool start(const std::string& program, const std::string& devices, std::string& error);
    // Asks it to remove its devices and end; kills it if it does not.
    void stop();
    bool running() const { return pid_ > 0; }

    // Sends one command and returns the answer line ("" when none came).
    std::string command(const std::string& line, int timeoutMs = 20000);

    bool unplug(int device) { return command("unplug " + std::to_string(device)) == "ok"; }
    bool plug(int device) { return command("plug " + std::to_string(device)) == "ok"; }
    bool clear(int device) { return command("clear " + std::to_string(device)) == "ok"; }
    // Requests with this command code the device received on each collection
    // (usage 0 to 4); all -1 when the answer is not understood.
    std::array<int, 5> count(int device, int code);

  private:
    std::string readLine(int timeoutMs);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

}  // namespace kerneltest
