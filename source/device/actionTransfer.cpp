/*
 * Moves an action table to or from a Zolt slot by slot, each command addressed by the slot's event
 * and channel bytes.
 */
#include "device/actionTransfer.h"

#include <algorithm>

#include "device/protocol.h"
#include "model/actionTable.h"

// On failure, the slots read before it are already changed in the table.
ResultCode ReadActionTable(ActionTable& table, int deviceIndex) {
    for (const SlotAddress& slot : CanonicalSlots()) {
        CommandPacket packet(deviceIndex, Cmd::ReadAction);
        packet.append(slot.eventByte);
        packet.append(slot.channelByte);
        if (ResultCode result = Transact(packet); result != Result::Success) return result;
        ActionRecord record;
        // The record begins at the second response byte.
        std::copy_n(packet.response.begin() + 1, record.size(), record.begin());
        table.at(slot.row, slot.slot).decode(record);
    }
    return Result::Success;
}

// Nothing is rolled back: after a failure the Zolt holds the records written so far.
ResultCode WriteActionTable(const ActionTable& table, int deviceIndex) {
    for (const SlotAddress& slot : CanonicalSlots()) {
        CommandPacket packet(deviceIndex, Cmd::WriteAction);
        packet.append(slot.eventByte);
        packet.append(slot.channelByte);
        packet.append(table.at(slot.row, slot.slot).encode());
        if (ResultCode result = Transact(packet); result != Result::Success) return result;
    }
    return Result::Success;
}
