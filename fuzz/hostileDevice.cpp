// A hostile Zolt: the answers to every request come from the fuzzer (see
// HostileBus) through load status, load configuration, retrieve files and a
// save of an edited configuration. Whatever it answers, the results stay
// within the known codes with no transfer left open, a failed load leaves the
// user's edits alone, and a failed save keeps them for the next try.
#include <memory>

#include "device/commandChannel.h"
#include "device/operations.h"
#include "fuzzSupport.h"
#include "simulator/simHostile.h"
#include "support/savedFiles.h"
#include "unit/device/fileStoreTestData.h"

namespace {

// Every operation ends with a result code it documents and no transfer left open.
void CheckEnd(const Zolt& zolt, ResultCode result, const char* what) {
    if (result < Result::Success || result > Result::UnsupportedConfigFile) fuzz::Fail(what);
    fuzz::Require(zolt.fileStore.transferPhase == TransferPhase::Idle, "an operation left a transfer open");
}

void Edit(ZoltConfig& config) {
    config.bassLevel = -5;
    config.setName("Edited");
    config.actions.at(1, 2).command = 2;
    FileRecord record;
    record.setName("added.bin");
    std::vector<uint8_t> bytes = test::Pattern(700, 9);
    record.SetFileData(bytes.data(), bytes.size());
    config.AddFile(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (fuzz::Quiet(), true);
    (void)quiet;
    sim::HostileBus bus;
    sim::ScopedBackend installed(bus);
    sim::SimulatedZolt& device = bus.addDevice();
    device.flash.store(0, "one.wav", test::Pattern(300, 1), 0x0000);
    device.flash.store(3, "two.txt", test::Pattern(900, 2), 0x1080);
    device.actions.records[0][0] = 1;
    bus.setScript(data, size);

    auto zolt = std::make_unique<Zolt>();
    if (fuzz::Connect(*zolt)) {
        ResultCode result = LoadStatus(*zolt);
        CheckEnd(*zolt, result, "load status gave an unknown result");

        zolt->workingConfig.bassLevel = 4;
        auto before = std::make_unique<ZoltConfig>(zolt->workingConfig);
        result = LoadConfiguration(*zolt);
        CheckEnd(*zolt, result, "load configuration gave an unknown result");
        if (result != Result::Success)
            fuzz::Require(test::SameEdits(zolt->workingConfig, *before),
                          "a failed load changed the working configuration");

        result = RetrieveFiles(*zolt);
        CheckEnd(*zolt, result, "retrieve files gave an unknown result");

        Edit(zolt->workingConfig);
        *before = zolt->workingConfig;
        result = SaveConfiguration(*zolt);
        CheckEnd(*zolt, result, "save gave an unknown result");
        if (result == Result::Success)
            fuzz::Require(zolt->deviceConfig.equals(zolt->workingConfig), "a save reported success but differs");
        else
            fuzz::Require(test::SameEdits(zolt->workingConfig, *before), "a failed save lost edits");
    }
    zolt.reset();
    CloseAllDevices();
    return 0;
}
