// Simulated Zolt: Read action (0x11) and Write action (0x12).
//
// Both carry the event byte in request byte 1 and the channel byte in byte 2;
// a write carries the 16 record bytes in bytes 3 to 18 and a read answers with
// them in bytes 1 to 16. An address outside the 64 used slots is refused: the
// device answers without the acknowledge bit (byte 0 = the bare command code),
// which the application sees as a failed exchange, and nothing is stored.
#include <algorithm>

#include "device/protocol.h"
#include "simulator/simulatedZolt.h"

namespace sim {

int SimActionMemory::slotOf(uint8_t eventByte, uint8_t channelByte) {
    if (channelByte > 3) return -1;
    if (eventByte <= 13) return channelByte * 14 + eventByte;
    if (eventByte == 0x0F) return 56 + channelByte;
    if (eventByte == 0x10) return 60 + channelByte;
    return -1;
}

SimActionRecord* SimActionMemory::find(uint8_t eventByte, uint8_t channelByte) {
    int slot = slotOf(eventByte, channelByte);
    return slot < 0 ? nullptr : &records[slot];
}

const SimActionRecord* SimActionMemory::find(uint8_t eventByte, uint8_t channelByte) const {
    int slot = slotOf(eventByte, channelByte);
    return slot < 0 ? nullptr : &records[slot];
}

SimActionRecord SimActionMemory::record(uint8_t eventByte, uint8_t channelByte) const {
    const SimActionRecord* found = find(eventByte, channelByte);
    return found ? *found : SimActionRecord{};
}

namespace {

void refuse(const Report& request, Report& answer) {
    answer[0] = static_cast<uint8_t>(request[0] & 0x7F);
}

void readAction(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    const SimActionRecord* record = zolt.actions.find(request[1], request[2]);
    if (!record) return refuse(request, answer);
    std::copy(record->begin(), record->end(), answer.begin() + 1);
}

void writeAction(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    SimActionRecord* record = zolt.actions.find(request[1], request[2]);
    if (!record) return refuse(request, answer);
    std::copy_n(request.begin() + 3, record->size(), record->begin());
}

}  // namespace

void RegisterActionCommands(CommandTable& table) {
    table.add(Cmd::ReadAction, readAction);
    table.add(Cmd::WriteAction, writeAction);
}

}  // namespace sim
