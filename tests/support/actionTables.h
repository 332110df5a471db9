// Action tables for the tests: the device address of each used slot, and
// tables whose slots are easy to tell apart.
#pragma once

#include <cstdint>

#include "model/actionTable.h"

namespace test {

// The device address of the i-th used slot, worked out here independently of
// the table: four channels of 14 events, then start-up actions 1..4 at event
// 0x0F and 5..8 at event 0x10.
struct Address {
    uint8_t event, channel;
    int row, slot;
};

inline Address AddressOf(int i) {
    if (i < 56) return {uint8_t(i % 14), uint8_t(i / 14), i / 14, i % 14};
    const int k = i - 55;
    return {uint8_t(k <= 4 ? 0x0F : 0x10), uint8_t(k <= 4 ? k - 1 : k - 5), 0, 14 + k};
}

// A table whose used slots all differ and survive a round trip exactly.
inline ActionTable DistinctTable() {
    ActionTable table;
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        Action& action = table.at(a.row, a.slot);
        action.setMotorAction(1 + 4 * (i % 2));  // SpeedStep actions
        action.motorOutput = i % 3;
        action.motorParams[0].value = i % 11;
        action.lightAction = LightIndividual;
        action.setLightEffect(3);
        for (int bit = 0; bit < 8; ++bit) action.lights[bit] = ((i + 1) >> bit) & 1;
        action.lightParams[0].value = i % 16;
    }
    return table;
}

inline ActionTable FilledWith(int command) {
    ActionTable table;
    for (auto& row : table.actions)
        for (Action& a : row) a.command = command;
    return table;
}

}  // namespace test
