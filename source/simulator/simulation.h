// A program running on simulated devices: the --simulate option's devices on
// a bus of their own, the HID calls and the program's waits routed to them.
// With a state file, that file is their lock between programs: they are
// reloaded from it when this program takes them and what changed on them is
// written back when it lets them go.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "simulator/simBus.h"
#include "simulator/simOptions.h"

namespace sim {

class Simulation {
  public:
    Simulation() = default;
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Parses the option text and brings up its devices. On success the HID
    // calls go to the bus and every wait through the sleep seam moves the
    // devices' clock first and is then handed to `wait` (a real sleep when
    // empty). False with a message when the text or the state file is bad;
    // nothing is routed then.
    bool Start(const std::string& text, std::string& error, std::function<void(unsigned)> wait = {});

    // Lets the devices go if this program still has them (writing what
    // changed on them into the state file) and gives the HID calls and the
    // sleep seam back. False with a message when the state could not be
    // written. Does nothing when not started.
    bool Stop(std::string& error);

    bool running() const { return running_; }
    SimBus& bus() { return bus_; }

  private:
    SimulateOptions options_;
    SimBus bus_;
    std::unique_ptr<DeviceKeeper> keeper_;
    bool running_ = false;
};

}  // namespace sim
