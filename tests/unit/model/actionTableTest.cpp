// The action table: its device addressing, configuration file records, and
// the table-wide operations. Its transfer to and from a Zolt is
// tests/unit/device/actionTransferTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "model/actionTable.h"
#include "support/actionTables.h"

namespace {

using test::Address;
using test::AddressOf;
using test::DistinctTable;
using test::FilledWith;

TEST(CanonicalSlots, MatchTheDeviceAddressing) {
    const auto& slots = CanonicalSlots();
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        EXPECT_EQ(slots[i].row, a.row) << i;
        EXPECT_EQ(slots[i].slot, a.slot) << i;
        EXPECT_EQ(slots[i].eventByte, a.event) << i;
        EXPECT_EQ(slots[i].channelByte, a.channel) << i;
    }
    ActionTable table;
    EXPECT_EQ(&table.startup(1), &table.at(0, 15));
    EXPECT_EQ(&table.startup(8), &table.at(0, 22));
}

// ---------------------------------------------------------------------------
// Configuration file records

// The records as they follow a file's 7-byte magic.
class ActionTableFileTest : public testing::Test {
  protected:
    std::vector<uint8_t> file;
    ByteWriter writer{file};
    void SetUp() override { writer.writeBytes("QEL0002", 7); }
    const std::vector<uint8_t>& fileBytes() const { return file; }
};

TEST_F(ActionTableFileTest, WritesSixtyFourRecordsAndReadsThemBack) {
    const ActionTable table = DistinctTable();
    table.writeToFile(writer);
    const std::vector<uint8_t> bytes = fileBytes();
    ASSERT_EQ(bytes.size(), 7u + 64 * 16);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        const ActionRecord record = table.at(a.row, a.slot).encode();
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + 7 + 16 * i)) << "slot " << i;
    }

    ByteReader reader(file);
    uint8_t magic[7];
    ASSERT_EQ(reader.readBytes(magic, 7), 7u);
    ActionTable read = FilledWith(2);
    read.readFromFile(reader);
    for (const SlotAddress& s : CanonicalSlots()) EXPECT_EQ(read.at(s.row, s.slot), table.at(s.row, s.slot));
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST_F(ActionTableFileTest, ShortFileGivesEmptyActions) {
    const ActionTable table = DistinctTable();
    ActionRecord partial = table.at(1, 6).encode();  // slot 20 in canonical order
    for (int i = 0; i < 20; ++i) {
        const Address a = AddressOf(i);
        writer.writeBytes(table.at(a.row, a.slot).encode().data(), 16);
    }
    writer.writeBytes(partial.data(), 5);
    ByteReader reader(file);
    uint8_t magic[7];
    reader.readBytes(magic, 7);
    ActionTable read = FilledWith(2);
    read.readFromFile(reader);

    std::fill(partial.begin() + 5, partial.end(), 0);
    Action expectedPartial = FilledWith(2).at(1, 6);
    expectedPartial.decode(partial);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        const Action& got = read.at(a.row, a.slot);
        if (i < 20)
            EXPECT_EQ(got, table.at(a.row, a.slot)) << i;
        else if (i == 20)
            EXPECT_EQ(got, expectedPartial);
        else
            EXPECT_TRUE(got.isEmpty()) << i;
    }
}

// ---------------------------------------------------------------------------
// Table-wide operations

struct RemoteCase {
    const char* label;
    int row, slot;  // the one slot holding an action
    int remoteKind, channel;
    bool expected;
};

class HasRemoteActionsTest : public testing::TestWithParam<RemoteCase> {};

TEST_P(HasRemoteActionsTest, LooksOnlyAtTheRemoteAndChannel) {
    const RemoteCase& c = GetParam();
    ActionTable table;
    table.at(c.row, c.slot).setSoundAction(11);
    EXPECT_EQ(table.hasRemoteActions(c.remoteKind, c.channel), c.expected);
    EXPECT_FALSE(ActionTable().hasRemoteActions(c.remoteKind, c.channel));
}

INSTANTIATE_TEST_SUITE_P(Cases, HasRemoteActionsTest,
                         testing::Values(RemoteCase{"BeaconAllChannels", 3, 13, 1, 5, true},
                                         RemoteCase{"BeaconOwnChannel", 3, 13, 1, 3, true},
                                         RemoteCase{"BeaconOtherChannel", 3, 13, 1, 2, false},
                                         RemoteCase{"BeaconSpeedRemote", 3, 13, 0, 5, false},
                                         RemoteCase{"UnknownRemoteKind", 0, 0, 2, 0, false},
                                         RemoteCase{"UnknownChannel", 0, 0, 0, 4, false},
                                         RemoteCase{"NegativeChannel", 0, 0, 0, -1, false},
                                         RemoteCase{"SpeedFirstEvent", 0, 0, 0, 0, true},
                                         RemoteCase{"SpeedLastEvent", 2, 6, 0, 2, true},
                                         RemoteCase{"SpeedLastEventIsNotJoystick", 2, 6, 1, 2, false},
                                         RemoteCase{"JoystickFirstEvent", 1, 7, 1, 1, true},
                                         RemoteCase{"FreeSlot", 0, 14, 1, 5, false},
                                         RemoteCase{"Startup", 0, 15, 1, 5, false},
                                         RemoteCase{"StartupSpeed", 0, 22, 0, 0, false}),
                         [](const testing::TestParamInfo<RemoteCase>& info) { return info.param.label; });

TEST(ActionTableEquals, ComparesEveryMemberButTheKinds) {
    const ActionTable base = DistinctTable();
    EXPECT_TRUE(base.equals(base));

    using Change = void (*)(Action&);
    const std::vector<std::pair<const char*, Change>> changes{
        {"command", [](Action& a) { a.command = 4; }},
        {"motorAction", [](Action& a) { a.motorAction = 6; }},
        {"motorOutput", [](Action& a) { a.motorOutput = (a.motorOutput + 1) % 3; }},
        {"unused motor value", [](Action& a) { a.motorParams[2].value = 1; }},
        {"lightAction", [](Action& a) { a.lightAction = LightCombination; }},
        {"lightEffect", [](Action& a) { a.lightEffect = 5; }},
        {"lights", [](Action& a) { a.lights[7] = !a.lights[7]; }},
        {"motorLights", [](Action& a) { a.motorLights[1] = 1; }},
        {"light value", [](Action& a) { a.lightParams[4].value = 1; }},
        {"soundAction", [](Action& a) { a.soundAction = 12; }},
        {"soundFile", [](Action& a) { a.soundFile = 9; }},
        {"scriptFile", [](Action& a) { a.scriptFile = 9; }},
        {"sound value", [](Action& a) { a.soundParams[3].value = 2; }},
    };
    // Every slot counts, also those never transferred.
    for (auto [row, slot] : {std::pair{0, 0}, {3, 13}, {0, 22}, {2, 14}, {3, 20}})
        for (auto [name, change] : changes) {
            ActionTable other = base;
            change(other.at(row, slot));
            EXPECT_FALSE(base.equals(other)) << name << " at " << row << "/" << slot;
            EXPECT_FALSE(other.equals(base)) << name << " at " << row << "/" << slot;
        }

    ActionTable kinds = base;
    kinds.at(1, 1).motorParams[0].kind = Position;
    kinds.at(1, 1).soundParams[4].kind = Gain;
    EXPECT_TRUE(base.equals(kinds));
}

TEST(ActionTableClearFileReferences, RemovesTheSoundPartOfFilePlayers) {
    ActionTable table;
    // Sound action s plays file 7 in speed slot s of row 1; file 8 in row 2; the
    // start-up slot and the free slot use file 7 with Play Once.
    for (int s = 1; s <= 13; ++s) {
        Action& a = table.at(1, s);
        a.setSoundAction(s);
        a.soundFile = 7;
        for (ActionParameter& p : a.soundParams) p.value = 3;
        table.at(2, s).setSoundAction(s);
        table.at(2, s).soundFile = 8;
    }
    table.startup(8).setSoundAction(1);
    table.startup(8).soundFile = 7;
    table.at(3, 14).setSoundAction(1);
    table.at(3, 14).soundFile = 7;
    const ActionTable before = table;

    table.clearFileReferences(7);
    for (int s = 1; s <= 13; ++s) {
        const Action& a = table.at(1, s);
        const bool cleared = (s >= 1 && s <= 7) || s == 10;
        if (cleared) {
            EXPECT_EQ(a.soundAction, 0) << s;
            EXPECT_EQ(a.soundFile, 0) << s;
            for (const ActionParameter& p : a.soundParams) {
                EXPECT_EQ(p.kind, NoParameter) << s;
                EXPECT_EQ(p.value, 3) << s;
            }
        } else {
            EXPECT_EQ(a, before.at(1, s)) << s;
        }
        EXPECT_EQ(table.at(2, s), before.at(2, s)) << s;
    }
    EXPECT_EQ(table.startup(8).soundAction, 0);
    EXPECT_EQ(table.at(3, 14), before.at(3, 14));
}

}  // namespace
