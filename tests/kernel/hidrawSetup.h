// The simulated Zolts of the kernel tests: zoltsim-uhid started once for the
// whole run, with the hidapi backend initialised.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/hid.h"
#include "simulator/simOptions.h"
#include "zoltsimProcess.h"

namespace kerneltest {

class HidrawEnvironment : public ::testing::Environment {
  public:
    explicit HidrawEnvironment(std::string program);
    void SetUp() override;
    void TearDown() override;

    ZoltsimProcess& zoltsim() { return zoltsim_; }
    // The devices zoltsim-uhid simulates, in creation (and enumeration) order.
    const sim::SimulateOptions& options() const { return options_; }

  private:
    std::string program_;
    ZoltsimProcess zoltsim_;
    sim::SimulateOptions options_;
};

// The environment of this run, and the collections of one of its devices.
extern HidrawEnvironment* Environment;
hid::DeviceList Collections(int device);

}  // namespace kerneltest
