// A configuration file from anywhere: header check and import into the
// working configuration of a connected Zolt, then export (fetching the files
// still only on the device) and the quick reference of the result. What was
// exported must import again and export to the very same bytes. Everything
// stays in memory.
#include "model/configFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "device/operations.h"
#include "fuzzSupport.h"
#include "model/quickReference.h"
#include "simulator/simPersistence.h"

namespace {

struct World {
    World() {
        fuzz::Quiet();
        sim::SimulatedZolt& device = bus.addDevice();
        sim::PreloadFiles(device);
        sim::PreloadActions(device);
        if (!fuzz::Connect(zolt) || LoadConfiguration(zolt) != Result::Success)
            fuzz::Fail("the simulated Zolt does not load");
    }
    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    Zolt zolt;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    Zolt& zolt = world->zolt;
    world->bus.device(0).requests.clear();
    CopyConfig(zolt.workingConfig, zolt.deviceConfig);
    zolt.filesChanged = false;

    std::wstring warning;
    ResultCode result = ImportConfiguration(std::span<const uint8_t>(data, size), zolt, &warning);
    if (result != Result::Success && result != Result::InsufficientMemory) {
        fuzz::Require(zolt.workingConfig.equals(zolt.deviceConfig),
                      "a refused import changed the configuration");
        return 0;
    }
    fuzz::Require(zolt.workingConfig.MemoryUsed() <= zolt.workingConfig.fileCapacity,
                  "an import left more files than the Zolt holds");

    fuzz::Require(QuickReferenceDocument(zolt.workingConfig).find("<qelQuickReference>") != std::string::npos,
                  "a quick reference without its root element");
    std::vector<uint8_t> output;
    ExportStatus exported = ExportConfiguration(zolt, output);
    fuzz::Require(exported == ExportStatus::Written, "the imported configuration does not export");
    fuzz::Require(output.size() == EncodedConfigurationSize(zolt.workingConfig),
                  "an export is not the size it was reserved for");

    // Read back and written again, a configuration settles after one round:
    // the second and third files are the same bytes. (The record format
    // loses a few details a damaged file can hold, such as an Individual
    // light effect with no light selected, so the first round may change it.)
    std::vector<uint8_t> files[2];
    for (std::vector<uint8_t>& written : files) {
        fuzz::Require(ImportConfiguration(output, zolt) == Result::Success,
                      "an exported configuration does not import");
        written = EncodeConfiguration(zolt.workingConfig, zolt.status.productCode);
        output = written;
    }
    if (files[0] != files[1]) {
        for (size_t i = 0; i < std::min(files[0].size(), files[1].size()); ++i)
            if (files[0][i] != files[1][i])
                std::fprintf(stderr, "byte %zu: %02X then %02X\n", i, files[0][i], files[1][i]);
        std::fprintf(stderr, "sizes %zu then %zu\n", files[0].size(), files[1].size());
        fuzz::Fail("a configuration changed on its way through a file");
    }
    return 0;
}
