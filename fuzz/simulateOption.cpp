// The --simulate option text from anywhere: it is either refused with a
// message, or it describes at most eight devices that come up on a bus and
// load their configuration. A state file it names is not used here.
#include "device/operations.h"
#include "fuzzSupport.h"
#include "simulator/simPersistence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (fuzz::Quiet(), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    sim::SimulateOptions options;
    std::string error;
    if (!sim::ParseSimulateOptions(text, options, error)) {
        fuzz::Require(error.rfind("--simulate: ", 0) == 0, "an option refused without a message");
        return 0;
    }
    fuzz::Require(error.empty(), "an accepted option with an error message");
    fuzz::Require(options.devices.size() <= 8 && options.preload.size() == options.devices.size(),
                  "an option describes too many devices");
    options.stateFile.clear();

    sim::SimBus bus;
    sim::ScopedBackend installed(bus);
    fuzz::Require(sim::StartSimulation(options, bus, error), "the described devices do not start");
    Zolt zolt;
    if (fuzz::Connect(zolt)) {
        ResultCode result = LoadConfiguration(zolt);
        fuzz::Require(result == Result::Success, "a described device does not load");
    }
    CloseAllDevices();
    return 0;
}
