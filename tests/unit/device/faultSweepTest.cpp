// Every device operation against a simulated Zolt that fails at each of the
// operation's commands in turn, in each way a device can fail: it stops
// answering, reads fail, answers lose their echo, or it is unplugged. Each
// failure must give the operation's own result, leave the user's working
// configuration as it was, and let the same operation succeed once the
// device is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "device/commandChannel.h"
#include "device/firmware.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "fileStoreTestData.h"
#include "model/configFile.h"
#include "simulator/simFirmware.h"
#include "simulator/simHostile.h"
#include "simulator/simSettings.h"
#include "support/savedFiles.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"

namespace {

namespace fs = std::filesystem;
using test::Files;

// A simulated Zolt with two small files and a few actions, and a Zolt object
// that has loaded its configuration. The simulator's clock follows the waits
// made through the sleep seam, so that a restart passes without real time.
struct World {
    explicit World(const test::ScratchDirectory& dir) : dir(dir), device(bus.addDevice()) {
        device.flash.store(1, "horn.wav", test::Wav(11025, 8, 900, 1), 0x0000 | (5 << 2));
        device.flash.store(4, "blink.txt", test::Pattern(700, 2), 0x1080);
        device.actions.records[0][0] = 1;
        device.actions.records[60][0] = 8;
        previousSleeper = SetSleeper(sim::ClockedSleeper(bus, [](unsigned) {}));
        connect();
        EXPECT_EQ(LoadConfiguration(zolt), Result::Success);
    }
    ~World() {
        CloseAllDevices();
        SetSleeper(previousSleeper);
    }

    void connect() {
        ASSERT_EQ(DiscoverDevices(), 1);
        test::Place(zolt);
    }

    // The device back on the bus without faults (a restart it began is over),
    // found again, with its status loaded.
    void reconnect() {
        device.faults = {};
        sim::AdvanceClock(bus, 10000);
        device.plugged = true;
        connect();
        ASSERT_EQ(LoadStatus(zolt), Result::Success);
    }

    Files deviceFiles() const { return test::FilesOf(device); }

    const test::ScratchDirectory& dir;
    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    sim::SimulatedZolt& device;
    Zolt zolt;
    std::function<void(unsigned)> previousSleeper;
    Files expectedFiles;  // what the device holds after the operation succeeds
};

// ---------------------------------------------------------------------------
// The ways a device fails, from one command on.

struct FaultKind {
    const char* label;
    void (*inject)(sim::SimFaults& faults, int command);
};

const FaultKind FaultKinds[] = {
    {"NoAnswer", [](sim::SimFaults& f, int command) { f.silentAfter = command; }},
    {"ReadError", [](sim::SimFaults& f, int command) { f.readErrorAfter = command; }},
    {"WrongEcho", [](sim::SimFaults& f, int command) { f.wrongEchoAfter = command; }},
    {"Unplug", [](sim::SimFaults& f, int command) { f.unplugAfter = command; }},
};

// ---------------------------------------------------------------------------
// The operations.

struct Operation {
    const char* label;
    // Sets up what the user did before starting the operation.
    void (*prepare)(World&);
    ResultCode (*run)(World&);
    // The result the operation documents when command k of its commands (by
    // code, in order) is the first that fails and every later one fails too.
    ResultCode (*documented)(const std::vector<uint8_t>& commands, size_t k);
    // After the fault, given the operation's result: what must still hold.
    void (*checkAfterFault)(World&, const ZoltConfig& before, ResultCode result);
    // After the retry succeeded: what the device and the Zolt object hold.
    void (*checkDone)(World&);
};

void NoPreparation(World&) {}

ResultCode CommunicationFails(const std::vector<uint8_t>&, size_t) { return Result::CommunicationError; }

void WorkingCopyKept(World& w, const ZoltConfig& before, ResultCode) {
    // Contents fetched from the device are no edit of the user's.
    EXPECT_TRUE(test::SameEdits(w.zolt.workingConfig, before, test::Contents::LocalOnly));
}

// Load status: only the version query and identify report their failures;
// a data interface that fails leaves the directory empty.
ResultCode LoadStatusResult(const std::vector<uint8_t>& commands, size_t k) {
    return commands[k] == Cmd::Version || commands[k] == Cmd::Identify ? Result::CommunicationError
                                                                       : Result::Success;
}

// Load configuration: an edit the user made must survive a failed load.
void EditBeforeLoad(World& w) {
    ZoltConfig& c = w.zolt.workingConfig;
    c.bassLevel = -6;
    c.setName("Unsaved name");
    c.actions.at(2, 3).command = 4;
    c.RemoveFile(4);
}

void Loaded(World& w) {
    const ZoltConfig& c = w.zolt.workingConfig;
    EXPECT_TRUE(c.equals(w.zolt.deviceConfig));
    EXPECT_EQ(c.nameText(), "My Zolt");
    EXPECT_EQ(c.bassLevel, 0);
    ASSERT_EQ(c.files[0].id, 1);
    ASSERT_EQ(c.files[1].id, 4);
    EXPECT_EQ(c.actions.at(0, 0).command, 2);
    EXPECT_FALSE(w.zolt.filesChanged);
}

void StatusLoaded(World& w) {
    EXPECT_TRUE(w.zolt.status.ready());
    EXPECT_EQ(w.zolt.fileStore.channelCount, 4);
    EXPECT_TRUE(w.zolt.fileStore.FileExists(4));
}

// Retrieve files: whatever was fetched before the failure is the device's
// content; the retry fetches the rest. A file whose content has all arrived
// is complete even if the device then fails to close it.
ResultCode RetrieveResult(const std::vector<uint8_t>& commands, size_t k) {
    bool onlyClosesLeft = std::all_of(commands.begin() + static_cast<long>(k), commands.end(),
                                      [](uint8_t command) { return command == Cmd::CloseFile; });
    return onlyClosesLeft ? Result::Success : Result::CommunicationError;
}

void Retrieved(World& w) {
    const ZoltConfig& c = w.zolt.workingConfig;
    ASSERT_TRUE(c.files[0].hasData());
    ASSERT_TRUE(c.files[1].hasData());
    EXPECT_EQ(*c.files[0].data, w.device.flash.find(1)->bytes);
    EXPECT_EQ(*c.files[1].data, w.device.flash.find(4)->bytes);
}

void RetrieveFailed(World& w, const ZoltConfig& before, ResultCode result) {
    WorkingCopyKept(w, before, result);
    for (int i : {0, 1})
        if (w.zolt.workingConfig.files[i].hasData()) {
            EXPECT_EQ(*w.zolt.workingConfig.files[i].data, w.device.flash.find(w.zolt.workingConfig.files[i].id)->bytes);
        }
}

// Export: the files on the device are fetched first; a failed export leaves
// no file behind.
ResultCode RunExport(World& w) {
    ExportStatus status = ExportConfiguration(w.zolt, w.dir.file("export.qelconfig"));
    return status == ExportStatus::Written ? Result::Success : static_cast<ResultCode>(100 + static_cast<int>(status));
}

ResultCode ExportResult(const std::vector<uint8_t>& commands, size_t k) {
    return RetrieveResult(commands, k) == Result::Success ? Result::Success
                                                          : 100 + static_cast<int>(ExportStatus::FilesNotRetrieved);
}

void PrepareExport(World& w) {
    std::error_code ec;
    fs::remove(w.dir.file("export.qelconfig"), ec);
    w.zolt.workingConfig.bassLevel = 3;
}

void ExportFailed(World& w, const ZoltConfig& before, ResultCode result) {
    RetrieveFailed(w, before, result);
    EXPECT_EQ(fs::exists(w.dir.file("export.qelconfig")), result == Result::Success);
}

void Exported(World& w) {
    Retrieved(w);
    Zolt reader;
    ASSERT_EQ(ImportConfiguration(w.dir.file("export.qelconfig"), reader), Result::Success);
    const ZoltConfig& c = reader.workingConfig;
    EXPECT_EQ(c.bassLevel, 3);
    ASSERT_TRUE(c.files[0].hasData() && c.files[1].hasData());
    EXPECT_EQ(*c.files[0].data, w.device.flash.find(1)->bytes);
    EXPECT_EQ(*c.files[1].data, w.device.flash.find(4)->bytes);
}

// Firmware transfer and restart: the image goes over in chunks, is checked,
// and becomes active with the restart.
const std::vector<uint8_t>& FirmwarePayload() {
    static const std::vector<uint8_t> payload = test::Pattern(0x180, 9);
    return payload;
}

void PrepareFirmware(World& w) {
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0B, 0x0301}, FirmwarePayload());
    std::ofstream(w.dir.file("image.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

ResultCode RunFirmware(World& w) {
    ResultCode result = LoadFirmware(w.zolt, w.dir.file("image.img"));
    return result != Result::Success ? result : RebootZolt(w.zolt);
}

// A chunk that cannot be exchanged counts as a refused chunk (1); the header,
// the check and the restart command report the failed exchange (2).
ResultCode FirmwareResult(const std::vector<uint8_t>& commands, size_t k) {
    return commands[k] == Cmd::FirmwareData ? Result::UnknownError : Result::CommunicationError;
}

void FirmwareFailed(World& w, const ZoltConfig& before, ResultCode result) {
    WorkingCopyKept(w, before, result);
    // Only an image the device checked may be running after its restart.
    sim::AdvanceClock(w.bus, 10000);
    const sim::SimConfig& running = w.device.config;
    if (running.firmwareMinor != 0x09) {
        EXPECT_EQ(running.firmwareMinor, 0x0B);
        EXPECT_FALSE(w.device.requestsFor(Cmd::FirmwareCheck).empty());
    }
}

void FirmwareUpdated(World& w) {
    sim::AdvanceClock(w.bus, 10000);
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt found;
    found.deviceIndex = 0;
    ASSERT_EQ(QueryVersion(found), Result::Success);
    ASSERT_EQ(Identify(found), Result::Success);
    EXPECT_EQ(found.status.firmwareMinor, 0x0B);
    EXPECT_EQ(found.status.firmwareBuild, 0x0301);
}

// Rename: the new name goes out with the name command and the settings.
void PrepareRename(World& w) {
    w.zolt.workingConfig.setName("Workbench");
    w.zolt.workingConfig.trebleLevel = 2;
}

ResultCode RunRename(World& w) {
    ResultCode result = WriteName(w.zolt);
    return result != Result::Success ? result : WriteSettings(w.zolt);
}

void Renamed(World& w) {
    EXPECT_EQ(sim::DeviceNameText(w.device), "Workbench");
    EXPECT_EQ(static_cast<int8_t>(w.device.settings.treble), 2);
    EXPECT_EQ(w.zolt.workingConfig.nameText(), "Workbench");
}

// Import, then save: a configuration file replaces settings, files and
// actions; the save erases the device's files and uploads the imported ones.
void PrepareImport(World& w) {
    ZoltConfig source;
    source.setName("Imported");
    source.bassLevel = 5;
    source.actions.at(1, 6).command = 3;
    std::vector<uint8_t> a = test::Wav(22050, 16, 1500, 21), b = test::Pattern(900, 22);
    int idA = source.AddFile(test::MakeRecord("a.wav", a));
    int idB = source.AddFile(test::MakeRecord("b.txt", b, 0x1080));
    ASSERT_EQ(WriteConfigurationFile(w.dir.file("import.qelconfig"), source, 0xA216), ExportStatus::Written);
    ASSERT_EQ(ImportConfiguration(w.dir.file("import.qelconfig"), w.zolt), Result::Success);
    ASSERT_TRUE(w.zolt.filesChanged);
    w.expectedFiles = {{idA, a}, {idB, b}};
}

ResultCode RunSave(World& w) { return SaveConfiguration(w.zolt); }

// The name and the settings report a failed exchange (2). From the erase to
// the last chunk written, the file store's failure stops the save with 1
// (statuses of directory reads and deletions are not results, so the upload
// that follows fails). Once every chunk is written, neither the closing of
// the file nor the attributes count, and the action table write fails with 2.
ResultCode SaveResult(const std::vector<uint8_t>& commands, size_t k) {
    size_t firstFileCommand = commands.size(), lastUpload = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] >= Cmd::OpenFile && commands[i] <= Cmd::EraseAll)
            firstFileCommand = std::min(firstFileCommand, i);
        if (commands[i] == Cmd::WriteChunk) lastUpload = i;
    }
    return k >= firstFileCommand && k <= lastUpload ? Result::UnknownError : Result::CommunicationError;
}

void Saved(World& w) {
    EXPECT_EQ(w.deviceFiles(), w.expectedFiles);
    EXPECT_EQ(sim::DeviceNameText(w.device), w.zolt.workingConfig.nameText());
    EXPECT_EQ(static_cast<int8_t>(w.device.settings.bass), 5);
    EXPECT_TRUE(w.zolt.deviceConfig.equals(w.zolt.workingConfig));
    EXPECT_FALSE(w.zolt.filesChanged);
    Zolt reader;
    reader.deviceIndex = 0;
    reader.usbSerial = w.zolt.usbSerial;
    ASSERT_EQ(LoadConfiguration(reader), Result::Success);
    EXPECT_TRUE(reader.deviceConfig.actions.equals(w.zolt.workingConfig.actions));
}

const Operation Operations[] = {
    {"LoadStatus", NoPreparation, [](World& w) { return LoadStatus(w.zolt); }, LoadStatusResult, WorkingCopyKept,
     StatusLoaded},
    {"LoadConfiguration", EditBeforeLoad, [](World& w) { return LoadConfiguration(w.zolt); }, CommunicationFails,
     WorkingCopyKept, Loaded},
    {"RetrieveFiles", NoPreparation, [](World& w) { return RetrieveFiles(w.zolt); }, RetrieveResult,
     RetrieveFailed, Retrieved},
    {"Export", PrepareExport, RunExport, ExportResult, ExportFailed, Exported},
    {"FirmwareAndRestart", PrepareFirmware, RunFirmware, FirmwareResult, FirmwareFailed, FirmwareUpdated},
    {"Rename", PrepareRename, RunRename, CommunicationFails, WorkingCopyKept, Renamed},
    {"ImportThenSave", PrepareImport, RunSave, SaveResult, WorkingCopyKept, Saved},
};

// ---------------------------------------------------------------------------

struct SweepCase {
    const Operation* operation;
    const FaultKind* fault;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.operation->label << ", " << c.fault->label; }

std::vector<SweepCase> AllCases() {
    std::vector<SweepCase> cases;
    for (const Operation& operation : Operations)
        for (const FaultKind& fault : FaultKinds) cases.push_back({&operation, &fault});
    return cases;
}

class FaultSweepTest : public test::SimTest, public testing::WithParamInterface<SweepCase> {
  protected:
    test::ScratchDirectory dir;
};

TEST_P(FaultSweepTest, EveryCommandFailsInTurn) {
    const Operation& op = *GetParam().operation;
    const FaultKind& fault = *GetParam().fault;

    // The commands of the operation when nothing fails.
    std::vector<uint8_t> commands;
    {
        World w(dir);
        op.prepare(w);
        size_t start = w.device.requests.size();
        ASSERT_EQ(op.run(w), Result::Success);
        for (size_t i = start; i < w.device.requests.size(); ++i) commands.push_back(w.device.requests[i].bytes[0]);
        op.checkDone(w);
    }
    ASSERT_FALSE(commands.empty());
    RecordProperty("commands", static_cast<int>(commands.size()));

    for (size_t k = 0; k < commands.size(); ++k) {
        SCOPED_TRACE(testing::Message() << fault.label << " from command " << k << " of " << commands.size()
                                        << " (0x" << std::hex << int(commands[k]) << ")");
        World w(dir);
        op.prepare(w);
        const ZoltConfig before = w.zolt.workingConfig;
        fault.inject(w.device.faults, w.device.commandCount + static_cast<int>(k));

        const ResultCode result = op.run(w);
        EXPECT_EQ(result, op.documented(commands, k));
        op.checkAfterFault(w, before, result);

        w.reconnect();
        ASSERT_EQ(op.run(w), Result::Success);
        op.checkDone(w);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.operation->label) + "_" + info.param.fault->label;
                         });

// ---------------------------------------------------------------------------
// The hostile bus the fuzzing uses: each answer read takes one script step.

struct ScriptCase {
    const char* label;
    std::vector<uint8_t> script;
    ResultCode expected;
    bool stillPlugged = true;
    bool nameAsStored = false;  // the answer carries the device's name unchanged
    int byteAt = -1;            // an answer byte the script set, and its value
    uint8_t byteValue = 0;
};

class HostileBusTest : public testing::TestWithParam<ScriptCase> {
  protected:
    ~HostileBusTest() override { CloseAllDevices(); }
    sim::HostileBus bus;
    sim::ScopedBackend installed{bus};
    test::RecordingSleeper sleeper;
};

TEST_P(HostileBusTest, EachStepShapesOneAnswer) {
    const ScriptCase& c = GetParam();
    sim::SimulatedZolt& device = bus.addDevice();
    ASSERT_EQ(DiscoverDevices(), 1);
    bus.setScript(c.script.data(), c.script.size());

    CommandPacket packet(0, Cmd::ReadName);
    EXPECT_EQ(Transact(packet), c.expected);
    EXPECT_EQ(device.plugged, c.stillPlugged);
    if (c.nameAsStored) {
        EXPECT_EQ(FieldText(packet.response.data() + 1, ZoltNameLength), sim::DeviceNameText(device));
    }
    if (c.byteAt >= 0) {
        EXPECT_EQ(packet.response[c.byteAt], c.byteValue);
    }
    EXPECT_TRUE(bus.scriptUsedUp());
}

std::vector<uint8_t> ScriptedAnswer(uint8_t first) {
    std::vector<uint8_t> script{6, first};
    script.resize(65, 0x11);
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostileBusTest,
    testing::Values(ScriptCase{"Honest", {0}, Result::Success, true, true},
                    ScriptCase{"LateAnswer", {3, 1}, Result::Success, true, true},
                    ScriptCase{"ReadFails", {4}, Result::CommunicationError},
                    ScriptCase{"Patched", {5, 0, 5, 0xAB}, Result::Success, true, false, 5, 0xAB},
                    ScriptCase{"ScriptedWithEcho", ScriptedAnswer(Cmd::ReadName | 0x80), Result::Success, true,
                               false, 7, 0x11},
                    ScriptCase{"ScriptedWithoutEcho", ScriptedAnswer(0x42), Result::CommunicationError, true, false,
                               0, 0x42},
                    ScriptCase{"EchoLost", {7}, Result::CommunicationError, true, false, 0, Cmd::ReadName},
                    ScriptCase{"Unplugged", {8}, Result::CommunicationError, false}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.label); });

}  // namespace
