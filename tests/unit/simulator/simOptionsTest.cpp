// The --simulate option text.
#include <gtest/gtest.h>

#include "simulator/simOptions.h"

namespace {

// Parses text that is expected to be valid. The checks do not stop the test, so the options come
// back even after a failure. The preload list runs parallel to the devices: entry i says what
// device i is filled with.
sim::SimulateOptions parse(const std::string& text) {
    sim::SimulateOptions options;
    std::string error;
    EXPECT_TRUE(sim::ParseSimulateOptions(text, options, error)) << text << ": " << error;
    EXPECT_EQ(options.devices.size(), options.preload.size());
    return options;
}

TEST(SimulateOptions, EmptyTextGivesOneDefaultZoltWithContent) {
    sim::SimulateOptions o = parse("");
    ASSERT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.devices[0].productCode, 0xA216);
    EXPECT_EQ(o.devices[0].productName, "Qel Zolt 16 MB");
    // The capacity is 4096 bytes less than 16 MiB: 16777216 - 4096.
    EXPECT_EQ(o.devices[0].fileCapacity, 16773120u);
    EXPECT_EQ(o.devices[0].mode, 0);
    EXPECT_EQ(o.devices[0].icdMinor, 0x37);
    EXPECT_TRUE(o.preload[0].files);
    EXPECT_TRUE(o.preload[0].actions);
    EXPECT_TRUE(o.stateFile.empty());
}

TEST(SimulateOptions, NoneGivesAnEmptyBus) {
    EXPECT_TRUE(parse("none").devices.empty());
    // "none" removes the default device but still lets a state file be named after it.
    sim::SimulateOptions o = parse("none,state=/tmp/s");
    EXPECT_TRUE(o.devices.empty());
    EXPECT_EQ(o.stateFile, "/tmp/s");
}

TEST(SimulateOptions, DeviceItems) {
    // A plus sign starts the next device and a comma the next item of the same one. Product,
    // serial and firmware numbers are hexadecimal, with "0x" optional for the product, while the
    // capacity is decimal.
    sim::SimulateOptions o = parse(
        "product=0x2208,name=Workshop,serial=CAFE0001,firmware=3.0A.0200,fallback-id,empty+product=2701,service+product=0x1200,incompatible,capacity=65536,no-actions");
    ASSERT_EQ(o.devices.size(), 3u);
    const sim::SimConfig& a = o.devices[0];
    EXPECT_EQ(a.productCode, 0x2208);
    EXPECT_EQ(a.productName, "Qel Zolt IR 8 MB");
    // Follows from the product code, as no capacity was given: 8 MiB less 4096 bytes. The third
    // device shows that an explicit capacity wins.
    EXPECT_EQ(a.fileCapacity, 8384512u);
    EXPECT_EQ(a.deviceName, "Workshop");
    EXPECT_EQ(a.serialNumber, 0xCAFE0001u);
    EXPECT_EQ(a.firmwareMajor, 3);
    EXPECT_EQ(a.firmwareMinor, 0x0A);
    EXPECT_EQ(a.firmwareBuild, 0x0200);
    EXPECT_EQ(a.usbProductId, 0x00F8);
    // "empty" switches off both kinds of preload, whereas "no-actions" on the third device leaves
    // the files on.
    EXPECT_FALSE(o.preload[0].files);
    EXPECT_FALSE(o.preload[0].actions);

    EXPECT_EQ(o.devices[1].productCode, 0x2701);
    EXPECT_EQ(o.devices[1].mode, 'S');
    EXPECT_EQ(o.devices[1].usbProductId, 0xEF74);

    const sim::SimConfig& c = o.devices[2];
    EXPECT_EQ(c.productCode, 0x1200);
    EXPECT_EQ(c.fileCapacity, 65536u);
    // Either number may carry the device past 3.37, so the test does not fix which one is raised.
    EXPECT_TRUE(c.icdMajor > 3 || c.icdMinor > 0x37) << "an incompatible device must be newer than 3.37";
    EXPECT_TRUE(o.preload[2].files);
    EXPECT_FALSE(o.preload[2].actions);
}

TEST(SimulateOptions, RepeatedDevicesStayDistinguishable) {
    sim::SimulateOptions o = parse("count=3");
    ASSERT_EQ(o.devices.size(), 3u);
    EXPECT_NE(o.devices[0].serialNumber, o.devices[1].serialNumber);
    EXPECT_NE(o.devices[1].serialNumber, o.devices[2].serialNumber);
    EXPECT_NE(o.devices[0].serialString(), o.devices[2].serialString());
    EXPECT_NE(o.devices[0].deviceName, o.devices[1].deviceName);

    // The count applies to its own device only and numbers the copies upwards from the given
    // serial: 0x100 and 0x101. The device after the plus sign keeps its own 0x200.
    o = parse("serial=100,count=2+serial=200");
    ASSERT_EQ(o.devices.size(), 3u);
    EXPECT_EQ(o.devices[0].serialNumber, 0x100u);
    EXPECT_EQ(o.devices[1].serialNumber, 0x101u);
    EXPECT_EQ(o.devices[2].serialNumber, 0x200u);
}

TEST(SimulateOptions, StateFileTakesTheRestOfTheText) {
    // Everything after "state=" belongs to the path, so the item has to come last. The comma and
    // the plus sign in it start neither an item nor a second device.
    sim::SimulateOptions o = parse("service,state=/tmp/a,b+c/zolt state");
    ASSERT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.devices[0].mode, 'S');
    EXPECT_EQ(o.stateFile, "/tmp/a,b+c/zolt state");

    o = parse("state=relative.state");
    // A text that names only a state file still describes the one default device.
    EXPECT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.stateFile, "relative.state");
}

TEST(SimulateOptions, RejectsWhatItDoesNotUnderstand) {
    // Among these, 0x12345 has more than 16 bits, 1FF does not fit a byte, and the name has 25
    // characters. Nine devices are too many whether one count asks for them or two add up to them,
    // 5 + 4.
    const char* bad[] = {
        "bogus",
        "product=xyz",
        "product=0x12345",
        "icd=3",
        "icd=3.1FF",
        "firmware=3.09.x",
        "name=0123456789012345678901234",
        "capacity=100",
        "count=0",
        "count=9",
        "count=5+count=4",
        "state=",
        "serial=-1",
    };
    for (const char* text : bad) {
        sim::SimulateOptions options;
        std::string error;
        EXPECT_FALSE(sim::ParseSimulateOptions(text, options, error)) << text;
        // The message has to name the option, so that the user can tell which argument was
        // refused.
        EXPECT_NE(error.find("--simulate"), std::string::npos) << text << ": " << error;
    }
}

}  // namespace

// Bringing the described devices up, and keeping them between runs.
#include <cstdio>
#include <fstream>

#include "device/operations.h"
#include "device/zolt.h"
#include "simulator/simPersistence.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"

namespace {

class SimulationStart : public test::SimTest {
  protected:
    test::ScratchDirectory scratch;  // the state files of one test
    // Initialized from scratch, so it must stay declared after it: members are built in the order
    // of their declaration.
    std::string statePath = scratch.file("sim-state");
};

TEST_F(SimulationStart, DefaultDeviceHoldsSampleFilesAndActionsTheApplicationReads) {
    sim::SimulateOptions options = parse("");
    std::string error;
    // The order matters: the simulation fills the bus, discovery finds its devices, and only then
    // can a Zolt be placed and read. The preloaded content is thus checked through the
    // application's own reading code.
    ASSERT_TRUE(sim::StartSimulation(options, bus, error)) << error;
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    test::Place(zolt);
    ASSERT_EQ(LoadConfiguration(zolt), Result::Success);
    int files = 0;
    // Unused entries are present in the list as empty records, so the used ones have to be
    // counted.
    for (const FileRecord& r : zolt.workingConfig.files) files += r.empty() ? 0 : 1;
    EXPECT_EQ(files, 3);
    EXPECT_EQ(zolt.workingConfig.files[0].sampleRate, 11025);
    EXPECT_EQ(zolt.workingConfig.files[1].bits, 16);
    EXPECT_TRUE(zolt.workingConfig.actions.hasRemoteActions(0, 0));
    EXPECT_FALSE(zolt.workingConfig.actions.startup(1).isEmpty());
    // An action refers to its sound by file id, not by position in the list, so the two ids are
    // compared.
    EXPECT_EQ(zolt.workingConfig.actions.at(0, 2).soundFile, zolt.workingConfig.files[0].id);
}

TEST_F(SimulationStart, LightOnlyModelIsPreloadedWithLightActionsOnly) {
    std::string error;
    ASSERT_TRUE(sim::StartSimulation(parse("product=0x2701"), bus, error)) << error;
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    test::Place(zolt);
    ASSERT_EQ(LoadConfiguration(zolt), Result::Success);
    // The model gets no sound files, and so no action may name a sound or a motor. The count of
    // lit actions makes sure that the loop did not merely pass over an empty table.
    for (const FileRecord& r : zolt.workingConfig.files) EXPECT_TRUE(r.empty());
    int lit = 0;
    for (const auto& row : zolt.workingConfig.actions.actions)
        for (const Action& action : row) {
            EXPECT_EQ(action.motorAction, 0);
            EXPECT_EQ(action.soundAction, 0);
            lit += action.lightAction != 0 ? 1 : 0;
        }
    EXPECT_EQ(lit, 2);
    EXPECT_NE(zolt.workingConfig.actions.startup(1).lightAction, 0);
}

TEST_F(SimulationStart, EmptyDeviceHasNothingPreloaded) {
    std::string error;
    ASSERT_TRUE(sim::StartSimulation(parse("empty"), bus, error));
    // Looks straight into the simulated device, without discovery or loading. An action record
    // that was not preloaded equals a value-initialized one.
    EXPECT_TRUE(bus.device(0).flash.files.empty());
    for (const auto& record : bus.device(0).actions.records) EXPECT_EQ(record, sim::SimActionRecord{});
}

TEST_F(SimulationStart, StateFileKeepsWhatEachDeviceStoresBetweenRuns) {
    sim::SimulateOptions options = parse("name=One+name=Two,empty,state=" + statePath);
    std::string error;
    {
        // The first bus ends with this block, so whatever the second one shows must have come from
        // the file.
        sim::SimBus first;
        ASSERT_TRUE(sim::StartSimulation(options, first, error)) << error;
        sim::SimulatedZolt& one = first.device(0);
        one.flash.remove(1);
        one.flash.store(7, "Added", std::vector<uint8_t>(5000, 0x5A), 0x1234);
        one.settings.bass = 0xEC;
        // All 24 bytes are replaced, with zeros after the 'R'; writing only the first byte would
        // leave the rest of "One" behind it.
        std::array<uint8_t, 24> name{};
        name[0] = 'R';
        one.settings.name = name;
        one.actions.records[3][0] = 0x42;
        ASSERT_TRUE(sim::SaveSimulation(options, first, error)) << error;
    }
    sim::SimBus second;
    ASSERT_TRUE(sim::StartSimulation(options, second, error)) << error;
    sim::SimulatedZolt& one = second.device(0);
    EXPECT_EQ(sim::DeviceNameText(one), "R");
    EXPECT_EQ(one.settings.bass, 0xEC);
    EXPECT_EQ(one.actions.records[3][0], 0x42);
    // The second start uses the same options, which would preload this device again. File 1
    // staying away shows that the saved content takes the place of the preload, and file 0 below
    // that untouched files are saved too.
    EXPECT_EQ(one.flash.find(1), nullptr);
    ASSERT_NE(one.flash.find(7), nullptr);
    EXPECT_EQ(one.flash.find(7)->bytes, std::vector<uint8_t>(5000, 0x5A));
    EXPECT_EQ(one.flash.find(7)->nameText(), "Added");
    EXPECT_EQ(one.flash.find(7)->attributes, 0x1234);
    EXPECT_NE(one.flash.find(0), nullptr);
    EXPECT_EQ(sim::DeviceNameText(second.device(1)), "Two");
    EXPECT_TRUE(second.device(1).flash.files.empty());
}

TEST_F(SimulationStart, DamagedStateFileIsRefusedAndLeftAlone) {
    sim::SimulateOptions options = parse("state=" + statePath);
    std::string error;
    {
        sim::SimBus first;
        ASSERT_TRUE(sim::StartSimulation(options, first, error));
        ASSERT_TRUE(sim::SaveSimulation(options, first, error));
    }
    std::ifstream in(statePath, std::ios::binary);
    // The parentheses around the first argument are needed; without them the line would declare a
    // function.
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Cut short, a size beyond the file, and garbage after the end.
    const std::string damaged[] = {whole.substr(0, whole.size() / 2), whole + "x",
                                   "QELSIM01\xff\xff\xff\xff"};
    for (const std::string& bytes : damaged) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the simulation opens the file.
        std::ofstream(statePath, std::ios::binary | std::ios::trunc) << bytes;
        sim::SimBus bus2;
        EXPECT_FALSE(sim::StartSimulation(options, bus2, error));
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        std::ifstream again(statePath, std::ios::binary);
        // Comparing the whole content shows that the refusal did not replace the file with a fresh
        // state, which would lose what might still be recovered from it.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
                  bytes);
    }
}

}  // namespace
