// The action table's transfer to and from a (simulated) Zolt: every used
// slot at its address, in canonical order, and what a failing command leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device/actionTransfer.h"
#include "device/commandChannel.h"
#include "device/protocol.h"
#include "model/actionTable.h"
#include "support/actionTables.h"
#include "support/simFixture.h"

namespace {

using test::Address;
using test::AddressOf;
using test::DistinctTable;
using test::FilledWith;

// Each test starts with one simulated Zolt, discovered as index 0. The pointer gives direct access
// to its stored records, its log of requests and its faults, and it is used on across
// CloseAllDevices and a new discovery.
class ActionTableDeviceTest : public test::SimTest {
  protected:
    void SetUp() override {
        zolt = &bus.addDevice();
        ASSERT_EQ(DiscoverDevices(), 1);
    }
    sim::SimulatedZolt* zolt = nullptr;
};

TEST_F(ActionTableDeviceTest, AllSlotsTravelInCanonicalOrderWithTheirAddresses) {
    const ActionTable table = DistinctTable();
    ASSERT_EQ(WriteActionTable(table, 0), Result::Success);

    // The requests are in the order they were sent. Byte 1 holds the event, byte 2 the channel,
    // and the encoded record starts at byte 3.
    const auto writes = zolt->requestsFor(Cmd::WriteAction);
    ASSERT_EQ(writes.size(), 64u);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        const ActionRecord record = table.at(a.row, a.slot).encode();
        EXPECT_EQ(writes[i].bytes[1], a.event) << "slot " << i;
        EXPECT_EQ(writes[i].bytes[2], a.channel) << "slot " << i;
        EXPECT_TRUE(std::equal(record.begin(), record.end(), writes[i].bytes.begin() + 3)) << "slot " << i;
        EXPECT_EQ(zolt->actions.record(a.event, a.channel), record) << "slot " << i;
    }

    // Filled with command 2 beforehand, so that a slot the read does not touch can be recognised
    // afterwards.
    ActionTable read = FilledWith(2);
    ASSERT_EQ(ReadActionTable(read, 0), Result::Success);
    const auto reads = zolt->requestsFor(Cmd::ReadAction);
    ASSERT_EQ(reads.size(), 64u);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        EXPECT_EQ(reads[i].bytes[1], a.event) << "slot " << i;
        EXPECT_EQ(reads[i].bytes[2], a.channel) << "slot " << i;
        EXPECT_EQ(read.at(a.row, a.slot), table.at(a.row, a.slot)) << "slot " << i;
    }
    // The free slots are never transferred.
    EXPECT_EQ(read.at(1, 14).command, 2);
    EXPECT_EQ(read.at(2, 20).command, 2);
}

TEST_F(ActionTableDeviceTest, ReadFailureStopsAtTheFailingSlot) {
    const ActionTable device = DistinctTable();
    // The first slot, two in between and the last one.
    for (int k : {0, 17, 56, 63}) {
        // The round before ended in a communication error, so each round starts with a new
        // discovery.
        CloseAllDevices();
        ASSERT_EQ(DiscoverDevices(), 1);
        zolt->faults = {};
        ASSERT_EQ(WriteActionTable(device, 0), Result::Success);
        // Set after the table is written, so that those commands do not count. The next k commands
        // succeed and the one after them fails.
        zolt->faults.readErrorAfter = zolt->commandCount + k;

        ActionTable read = FilledWith(2);
        EXPECT_EQ(ReadActionTable(read, 0), Result::CommunicationError) << "k " << k;
        // The failing read reaches the device and is logged too. For k = 17 there are 18 requests;
        // slots 0 to 16 are read, and 17 to 63 keep command 2.
        EXPECT_EQ(zolt->requestsFor(Cmd::ReadAction).size(), size_t(k + 1)) << "no read after the failure";
        for (int i = 0; i < UsedActionSlots; ++i) {
            const Address a = AddressOf(i);
            if (i < k)
                EXPECT_EQ(read.at(a.row, a.slot), device.at(a.row, a.slot)) << "k " << k << " slot " << i;
            else
                EXPECT_EQ(read.at(a.row, a.slot).command, 2) << "k " << k << " slot " << i;
        }
        // The count of reads above relies on a log that holds one round only.
        zolt->requests.clear();
    }
}

TEST_F(ActionTableDeviceTest, WriteFailureLeavesLaterSlotsUnwritten) {
    for (int k : {0, 30, 63}) {
        // Empties the records first. Otherwise slots written in the round before would already
        // hold the expected bytes and look as if they had been written now.
        zolt->restoreDefaults();
        zolt->requests.clear();
        zolt->faults.unplugAfter = zolt->commandCount + k;

        const ActionTable table = DistinctTable();
        EXPECT_NE(WriteActionTable(table, 0), Result::Success) << "k " << k;
        // Here the device is gone before the failing write arrives, so k requests are logged, not
        // k + 1 as with a read error.
        EXPECT_EQ(zolt->requestsFor(Cmd::WriteAction).size(), size_t(k));
        for (int i = 0; i < UsedActionSlots; ++i) {
            const Address a = AddressOf(i);
            const ActionRecord expected = i < k ? table.at(a.row, a.slot).encode() : ActionRecord{};
            EXPECT_EQ(zolt->actions.record(a.event, a.channel), expected) << "k " << k << " slot " << i;
        }
        // Plug the device back in for the next round.
        zolt->plugged = true;
        zolt->faults = {};
        CloseAllDevices();
        ASSERT_EQ(DiscoverDevices(), 1);
    }
}

TEST_F(ActionTableDeviceTest, DeviceRefusesUnusedAddresses) {
    struct Refused {
        uint8_t event, channel;
    };
    // Row by row these are events and channels outside the used slots, each tried with a read and
    // a write.
    for (Refused r : {Refused{14, 0}, Refused{0, 4}, Refused{13, 255}, Refused{0x11, 0}, Refused{0x0F, 4},
                      Refused{0x10, 7}, Refused{0xFF, 0xFF}}) {
        CloseAllDevices();
        ASSERT_EQ(DiscoverDevices(), 1);
        CommandPacket read(0, Cmd::ReadAction);
        read.append(r.event);
        read.append(r.channel);
        EXPECT_EQ(Transact(read), Result::CommunicationError) << int(r.event) << "/" << int(r.channel);

        CommandPacket write(0, Cmd::WriteAction);
        write.append(r.event);
        write.append(r.channel);
        // Bytes other than zero, so that a write stored in spite of the error would show in the
        // records checked at the end.
        for (int i = 0; i < 16; ++i) write.append(0xA5);
        EXPECT_EQ(Transact(write), Result::CommunicationError) << int(r.event) << "/" << int(r.channel);
    }
    // Looks at every record, not just the refused addresses, so a write that landed in another
    // slot is found as well.
    for (const sim::SimActionRecord& record : zolt->actions.records)
        EXPECT_EQ(record, sim::SimActionRecord{});
}

TEST_F(ActionTableDeviceTest, RestoreDefaultsClearsTheRecords) {
    // The records must hold something first, or finding them empty later would prove nothing.
    ASSERT_EQ(WriteActionTable(DistinctTable(), 0), Result::Success);
    CommandPacket restore(0, Cmd::RestoreDefaults);
    restore.append(Guard::RestoreDefaults);
    ASSERT_EQ(Transact(restore), Result::Success);

    // Starting from command 2, a slot can only be empty below if the read really brought back an
    // empty record.
    ActionTable read = FilledWith(2);
    ASSERT_EQ(ReadActionTable(read, 0), Result::Success);
    for (const SlotAddress& s : CanonicalSlots()) EXPECT_TRUE(read.at(s.row, s.slot).isEmpty());
}

}  // namespace
