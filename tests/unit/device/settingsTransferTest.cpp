// The settings block: wire layouts of both device generations; copies,
// comparison, defaults and the file-record operations of a configuration on
// a Zolt. The configuration-file forms are tests/unit/model/zoltConfigTest.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "fileStoreTestData.h"
#include "model/zoltConfig.h"
#include "support/simFixture.h"
#include "support/zoltConfigs.h"

namespace {

using test::FillSettings;

// The parameter is the protocol version the simulated device reports, so each TEST_P runs once per
// layout generation. The TEST_F cases further down share this fixture but have no parameter: they
// must not call extended() or addDevice(), as both go through GetParam(), and so they set up their
// devices themselves.
class SettingsLayoutTest : public test::SimTest, public testing::WithParamInterface<Version> {
  protected:
    bool extended() const { return GetParam().atLeastEach(Icd::ExtendedSettings); }

    // The device has to be on the bus before this runs, and discovery has to precede LoadStatus,
    // because deviceIndex 0 refers to the one device just found. A failed ASSERT returns from this
    // helper only, not from the test that called it.
    void connect(Zolt& zolt) {
        ASSERT_EQ(DiscoverDevices(), 1);
        zolt.deviceIndex = 0;
        ASSERT_EQ(LoadStatus(zolt), 0);
    }

    sim::SimulatedZolt& addDevice() {
        sim::SimConfig config;
        config.icdMajor = GetParam().major;
        config.icdMinor = GetParam().minor;
        return bus.addDevice(config);
    }
};

TEST_P(SettingsLayoutTest, WritesAndReadsBackEveryField) {
    sim::SimulatedZolt& device = addDevice();
    Zolt zolt;
    connect(zolt);
    FillSettings(zolt.workingConfig);

    // On the legacy generation WriteName succeeds without sending anything, because the name
    // travels inside the settings record. Exactly one WriteSettings request is therefore expected
    // on both generations, and a WriteName request on the extended one only.
    ASSERT_EQ(WriteName(zolt), 0);
    ASSERT_EQ(WriteSettings(zolt), 0);
    // A successful write also brings deviceConfig in line with workingConfig, without a read in
    // between.
    EXPECT_TRUE(zolt.deviceConfig.settingsEqual(zolt.workingConfig));

    auto writes = device.requestsFor(Cmd::WriteSettings);
    ASSERT_EQ(writes.size(), 1u);
    const sim::Report& q = writes[0].bytes;
    // Levels travel as signed bytes: -20 is 256 - 20 = 236, or 0xEC.
    EXPECT_EQ(q[25], 0xEC);                               // bass -20
    // The terms add up to 0x5E: a two-bit field holding 3 starts at bit 2, and another holding 1
    // starts at bit 4.
    EXPECT_EQ(q[27], 0x02 | (3 << 2) | (1 << 4) | 0x40);  // status light on: bit 0 clear
    EXPECT_EQ(q[28], 0x04);                               // motor A: power functions only
    EXPECT_EQ(q[54], 11);
    EXPECT_EQ(q[63], 110);
    if (extended()) {
        EXPECT_EQ(q[1], 5);
        EXPECT_EQ(q[8], 70);
        // The two layouts use the same bytes differently. Legacy puts the name from byte 1 on,
        // while extended has settings in bytes 1 and 8 and must leave 9 to 19 zero.
        for (int i = 9; i <= 19; ++i) EXPECT_EQ(q[i], 0) << "byte " << i;
        EXPECT_EQ(q[24], 1);
        EXPECT_EQ(device.requestsFor(Cmd::WriteName).size(), 1u);
    } else {
        // "Garage Zolt" is 11 characters long, so it fills bytes 1 to 11.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[1]), 11), "Garage Zolt");
        EXPECT_TRUE(device.requestsFor(Cmd::WriteName).empty());
    }
    EXPECT_EQ(sim::DeviceNameText(device), "Garage Zolt");

    // A second Zolt starts with none of the written values, so whatever it shows must have come
    // from the device.
    Zolt reader;
    connect(reader);
    ASSERT_EQ(ReadName(reader), 0);
    ASSERT_EQ(ReadSettings(reader), 0);
    const ZoltConfig& got = reader.deviceConfig;
    const ZoltConfig& sent = zolt.workingConfig;
    EXPECT_EQ(got.nameText(), "Garage Zolt");
    EXPECT_EQ(got.bassLevel, -20);
    EXPECT_EQ(got.trebleLevel, 7);
    EXPECT_EQ(got.flagsByte(), sent.flagsByte());
    EXPECT_EQ(got.motors, sent.motors);
    EXPECT_EQ(got.startupBrightness, sent.startupBrightness);
    EXPECT_EQ(got.startupVolume, 200);
    // A full comparison works only where the record carries every setting. For legacy, the fields
    // that both layouts share are checked one by one above, and those it lacks must read as 0.
    if (extended()) {
        EXPECT_TRUE(got.settingsEqual(sent));
    } else {
        // The legacy record has no notch mapping and no IR or Bluetooth options.
        EXPECT_EQ(got.notchCount, 0);
        EXPECT_EQ(got.irSensorMode, 0);
        EXPECT_TRUE(device.requestsFor(Cmd::ReadName).empty());
    }
    // ReadName leaves the working copy equal to the device copy.
    EXPECT_EQ(reader.workingConfig.nameText(), "Garage Zolt");
}

INSTANTIATE_TEST_SUITE_P(Generations, SettingsLayoutTest, testing::Values(Version{3, 0x25}, Version{3, 0x37}),
                         [](const testing::TestParamInfo<Version>& info) {
                             // This only picks the test name. The cut at 0x26 is separate from
                             // Icd::ExtendedSettings, which decides what the test expects, so the
                             // two have to be kept in step.
                             return info.param.minor >= 0x26 ? "Extended" : "Legacy";
                         });

TEST_F(SettingsLayoutTest, ServiceModeReadsNothing) {
    sim::SimConfig config;
    config.mode = 'S';
    bus.addDevice(config);
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    zolt.deviceIndex = 0;
    ASSERT_EQ(LoadStatus(zolt), 0);
    // Counted after LoadStatus, whose own requests must not be mistaken for settings traffic.
    size_t before = bus.device(0).requests.size();
    // Result 1 means the call declined before sending anything; an exchange that went wrong gives
    // 2, as in the next test.
    EXPECT_EQ(ReadName(zolt), 1);
    EXPECT_EQ(ReadSettings(zolt), 1);
    EXPECT_EQ(bus.device(0).requests.size(), before);
}

TEST_F(SettingsLayoutTest, AFailedWriteLeavesBothCopies) {
    bus.addDevice();
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    zolt.deviceIndex = 0;
    ASSERT_EQ(LoadStatus(zolt), 0);
    FillSettings(zolt.workingConfig);
    ZoltConfig before;
    CopyConfig(before, zolt.deviceConfig);
    // The fault is switched on only after discovery and LoadStatus have succeeded, so that just
    // the two settings calls meet it.
    bus.device(0).faults.wrongEcho = true;
    EXPECT_EQ(WriteSettings(zolt), 2);
    EXPECT_EQ(ReadSettings(zolt), 2);
    EXPECT_TRUE(zolt.deviceConfig.equals(before));
}

TEST_F(SettingsLayoutTest, RestoreDefaultsResetsSettingsButKeepsNameAndFiles) {
    sim::SimulatedZolt& device = bus.addDevice();
    device.flash.store(3, "kept.bin", test::Pattern(100));
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    zolt.deviceIndex = 0;
    ASSERT_EQ(LoadStatus(zolt), 0);
    FillSettings(zolt.workingConfig);
    ASSERT_EQ(WriteName(zolt), 0);
    ASSERT_EQ(WriteSettings(zolt), 0);

    // The reset is sent as a bare packet that knows nothing of zolt, so deviceConfig still holds
    // the old settings until ReadSettings fetches the new ones.
    CommandPacket reset(0, Cmd::RestoreDefaults);
    reset.append(Guard::RestoreDefaults);
    ASSERT_EQ(Transact(reset), 0);
    ASSERT_EQ(ReadSettings(zolt), 0);
    ZoltConfig factory;
    ApplyFactoryDefaults(factory);
    // The name survives the reset, so the expected configuration takes it over before the
    // comparison.
    factory.name = zolt.deviceConfig.name;
    EXPECT_TRUE(zolt.deviceConfig.settingsEqual(factory));
    EXPECT_EQ(zolt.deviceConfig.motors, ZoltConfig().motors);
    EXPECT_EQ(sim::DeviceNameText(device), "Garage Zolt");
    EXPECT_NE(device.flash.find(3), nullptr);
}

// ---------------------------------------------------------------------------
// Copies, comparison and defaults

TEST(ZoltConfigTest, ConstructionAndFactoryDefaults) {
    ZoltConfig c;
    // 520192 is 127 blocks of 4096 bytes.
    EXPECT_EQ(c.fileCapacity, 520192u);
    for (const MotorConfig& m : c.motors) {
        EXPECT_TRUE(m.powerFunctionsMode);
        EXPECT_FALSE(m.invertDirection);
        EXPECT_EQ(m.midSpeed, 127);
        EXPECT_EQ(m.maxSpeed, 255);
    }
    for (const FileRecord& r : c.files) EXPECT_TRUE(r.empty());
    ApplyFactoryDefaults(c);
    // The terms add up to 0x62.
    EXPECT_EQ(c.flagsByte(), 0x02 | (2 << 4) | 0x40);
    EXPECT_EQ(c.startupVolume, 160);
    EXPECT_EQ(c.startupBrightness[9], 192);
    EXPECT_EQ(c.notchCount, 8);
    EXPECT_EQ(c.speedBoundaries[6], 192);
    // The simulated device's factory state is the same.
    sim::SimSettings device;
    EXPECT_EQ(device.flags, c.flagsByte());
    EXPECT_EQ(device.startupVolume, c.startupVolume);
}

TEST(ZoltConfigTest, CopyKeepsEverythingButTheFileContent) {
    Zolt zolt;
    ZoltConfig& w = zolt.workingConfig;
    FillSettings(w);
    w.actions.at(1, 3).command = 2;
    ASSERT_EQ(w.AddFile(test::MakeRecord("a.wav", test::Wav(11025, 8, 100), 3)), 0);
    ZoltConfig copy;
    CopyConfig(copy, w);
    // equals() looks at the file records but not at their content: the copy has no data for file 0
    // and still counts as equal.
    EXPECT_TRUE(copy.equals(w));
    EXPECT_FALSE(copy.files[0].hasData());
    EXPECT_TRUE(w.files[0].hasData());

    // Every area takes part in the comparison.
    const std::function<void(ZoltConfig&)> edits[] = {
        [](ZoltConfig& c) { c.setName("Other"); },
        [](ZoltConfig& c) { c.trebleLevel = 0; },
        [](ZoltConfig& c) { c.startupBrightness[9] = 1; },
        [](ZoltConfig& c) { c.blePowerConnected = 0; },
        [](ZoltConfig& c) { c.motors[3].deceleration = 0; },
        [](ZoltConfig& c) { c.files[0].setRole(2); },
        [](ZoltConfig& c) { c.files[0].onDevice = true; },
        [](ZoltConfig& c) { c.files[5].id = 5; },
        [](ZoltConfig& c) { c.actions.at(0, 0).command = 1; },
    };
    // Each edit gets a fresh copy, so a field that equals() ignores cannot hide behind an earlier
    // edit. A new edit must set a value that differs from the one in w, or the copies stay equal
    // and the check fails.
    for (const auto& edit : edits) {
        ZoltConfig edited;
        CopyConfig(edited, w);
        edit(edited);
        EXPECT_FALSE(edited.equals(w));
    }
}

TEST(ZoltConfigTest, FileRecordOperations) {
    Zolt zolt;
    ZoltConfig& c = zolt.workingConfig;
    for (int i = 0; i < MaxFiles; ++i)
        ASSERT_EQ(c.AddFile(test::MakeRecord("f" + std::to_string(i), test::Pattern(10, i))), i);
    // With all 60 ids taken, AddFile reports EmptyFileId instead of an id.
    EXPECT_EQ(c.AddFile(test::MakeRecord("one too many", test::Pattern(10))), EmptyFileId);
    EXPECT_FALSE(c.files[59].onDevice);

    c.files[7].attributes = 0x1234;
    c.files[7].onDevice = true;
    // Replacing keeps the slot's id and attributes, takes size, name and content from the new
    // record, and clears onDevice because the device still holds the old content.
    c.ReplaceFile(7, test::MakeRecord("replacement", test::Pattern(9000, 9), 0x0003));
    EXPECT_EQ(c.files[7].id, 7);
    EXPECT_EQ(c.files[7].attributes, 0x1234);
    EXPECT_EQ(c.files[7].size, 9000u);
    EXPECT_EQ(c.files[7].nameText(), "replacement");
    EXPECT_FALSE(c.files[7].onDevice);
    // Each file occupies whole 4096-byte blocks. The 59 files of 10 bytes take one block each, and
    // the 9000 bytes of file 7 take three, or 12288, which makes 253952 in total.
    EXPECT_EQ(c.MemoryUsed(), 59u * 4096 + 12288);

    c.actions.at(0, 2).setSoundAction(1);
    c.actions.at(0, 2).soundFile = 4;
    // Removing a file also clears the sound action that plays it, so no action is left pointing at
    // a free id.
    c.RemoveFile(4);
    EXPECT_TRUE(c.files[4].empty());
    EXPECT_FALSE(c.files[4].hasData());
    EXPECT_EQ(c.actions.at(0, 2).soundAction, 0);
    // The freed id is the next one given out.
    EXPECT_EQ(c.AddFile(test::MakeRecord("again", test::Pattern(1))), 4);

    EXPECT_EQ(c.FindFileByName(L"f1"), 1);
    // Names match as a whole: "f" is only the beginning of the stored names and finds nothing.
    EXPECT_EQ(c.FindFileByName(L"f"), -1);
    EXPECT_EQ(c.FindFileByName(L""), -1);
    EXPECT_EQ(c.FindFileByName(L"f59"), 59);
    c.files[10].setName(std::string(32, 'x'));
    EXPECT_EQ(c.FindFileByName(std::wstring(32, L'x')), 10);
    // A search text of 33 characters must not match on its first 32.
    EXPECT_EQ(c.FindFileByName(std::wstring(33, L'x')), -1);

    // This takes the Zolt rather than the configuration because it also sets filesChanged.
    RemoveAllFiles(zolt);
    EXPECT_TRUE(zolt.filesChanged);
    EXPECT_EQ(c.MemoryUsed(), 0u);
    for (const FileRecord& r : c.files) EXPECT_FALSE(r.hasData());
}

}  // namespace
