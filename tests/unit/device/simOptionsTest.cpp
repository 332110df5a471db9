// The --simulate option text.
#include <gtest/gtest.h>

#include "simulator/simOptions.h"

namespace {

// For texts that must be accepted. The devices and preload lists run in parallel: preload[i] says
// what content devices[i] starts with, so their sizes have to agree.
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
    // 16 MB less one 4096-byte block: 16777216 - 4096 = 16773120.
    EXPECT_EQ(o.devices[0].fileCapacity, 16773120u);
    EXPECT_EQ(o.devices[0].mode, 0);
    EXPECT_EQ(o.devices[0].icdMinor, 0x37);
    EXPECT_TRUE(o.preload[0].files);
    EXPECT_TRUE(o.preload[0].actions);
    EXPECT_TRUE(o.stateFile.empty());
}

TEST(SimulateOptions, NoneGivesAnEmptyBus) {
    EXPECT_TRUE(parse("none").devices.empty());
    // Even with no device on the bus, the state file is still taken from the text.
    sim::SimulateOptions o = parse("none,state=/tmp/s");
    EXPECT_TRUE(o.devices.empty());
    EXPECT_EQ(o.stateFile, "/tmp/s");
}

TEST(SimulateOptions, DeviceItems) {
    // A comma separates the options of one device and a plus sign starts the next device; the two
    // literals join into a single text. Product codes are hexadecimal with or without 0x, so 2701
    // means 0x2701.
    sim::SimulateOptions o = parse(
        "product=0x2208,name=Workshop,serial=CAFE0001,firmware=3.0A.0200,fallback-id,empty"
        "+product=2701,service+product=0x1200,incompatible,capacity=65536,no-actions");
    ASSERT_EQ(o.devices.size(), 3u);
    const sim::SimConfig& a = o.devices[0];
    EXPECT_EQ(a.productCode, 0x2208);
    EXPECT_EQ(a.productName, "Qel Zolt IR 8 MB");
    // Product name and capacity follow from the product code when the text does not give them.
    EXPECT_EQ(a.fileCapacity, 8384512u);
    EXPECT_EQ(a.deviceName, "Workshop");
    EXPECT_EQ(a.serialNumber, 0xCAFE0001u);
    EXPECT_EQ(a.firmwareMajor, 3);
    // Firmware parts are read as hexadecimal: 3.0A.0200 gives minor 0x0A and build 0x0200.
    EXPECT_EQ(a.firmwareMinor, 0x0A);
    EXPECT_EQ(a.firmwareBuild, 0x0200);
    EXPECT_EQ(a.usbProductId, 0x00F8);
    EXPECT_FALSE(o.preload[0].files);
    EXPECT_FALSE(o.preload[0].actions);

    EXPECT_EQ(o.devices[1].productCode, 0x2701);
    EXPECT_EQ(o.devices[1].mode, 'S');
    EXPECT_EQ(o.devices[1].usbProductId, 0xEF74);

    const sim::SimConfig& c = o.devices[2];
    EXPECT_EQ(c.productCode, 0x1200);
    // Capacity is decimal, unlike the product code and the serial number.
    EXPECT_EQ(c.fileCapacity, 65536u);
    EXPECT_TRUE(c.icdMajor > 3 || c.icdMinor > 0x37) << "an incompatible device must be newer than 3.37";
    EXPECT_TRUE(o.preload[2].files);
    // The option no-actions drops the actions alone, whereas empty on the first device drops the
    // files as well.
    EXPECT_FALSE(o.preload[2].actions);
}

TEST(SimulateOptions, RepeatedDevicesStayDistinguishable) {
    sim::SimulateOptions o = parse("count=3");
    ASSERT_EQ(o.devices.size(), 3u);
    EXPECT_NE(o.devices[0].serialNumber, o.devices[1].serialNumber);
    EXPECT_NE(o.devices[1].serialNumber, o.devices[2].serialNumber);
    EXPECT_NE(o.devices[0].serialString(), o.devices[2].serialString());
    EXPECT_NE(o.devices[0].deviceName, o.devices[1].deviceName);

    // The serial number is hexadecimal and counts up within a repeated item: 100 with count=2
    // gives 0x100 and 0x101. The item after the plus sign starts from its own number.
    o = parse("serial=100,count=2+serial=200");
    ASSERT_EQ(o.devices.size(), 3u);
    EXPECT_EQ(o.devices[0].serialNumber, 0x100u);
    EXPECT_EQ(o.devices[1].serialNumber, 0x101u);
    EXPECT_EQ(o.devices[2].serialNumber, 0x200u);
}

TEST(SimulateOptions, StateFileTakesTheRestOfTheText) {
    // Everything after state= belongs to the path, including commas, plus signs and spaces, so it
    // has to be the last option.
    sim::SimulateOptions o = parse("service,state=/tmp/a,b+c/zolt state");
    ASSERT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.devices[0].mode, 'S');
    EXPECT_EQ(o.stateFile, "/tmp/a,b+c/zolt state");

    o = parse("state=relative.state");
    // A text without any device option still gives the one default device.
    EXPECT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.stateFile, "relative.state");
}

// Several entries sit just past a limit: 0x12345 needs more than 16 bits, 1FF more than a byte,
// and the name has 25 characters. The count limit applies to the whole bus, so 5 and 4 are refused
// together just as a single 9 is.
TEST(SimulateOptions, RejectsWhatItDoesNotUnderstand) {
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
        // The message has to name the option, so that a user can tell which argument was wrong.
        EXPECT_NE(error.find("--simulate"), std::string::npos) << text << ": " << error;
    }
}

}  // namespace
