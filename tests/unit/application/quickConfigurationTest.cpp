// Quick configurations without the popup menu: the presets each target offers,
// the menu ids, and the events each preset writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "application/quickConfiguration.h"
#include "model/vocabulary.h"

namespace {

TEST(QuickConfiguration, MenusOfferThePresetsOfTheTarget) {
    std::vector<int> wheel, joystick;
    for (QuickPreset p : QuickPresetsFor(RemoteTarget::RightWheel)) wheel.push_back(QuickPresetMenuId(p));
    for (QuickPreset p : QuickPresetsFor(RemoteTarget::LeftJoystick))
        joystick.push_back(QuickPresetMenuId(p));
    // The order is the order of the menu, not of the ids: a wheel lists 5 and 6 ahead of 3 and 4.
    // Wheels and joysticks share 1 and 2, and a joystick's own presets are 7 and 8.
    EXPECT_EQ(wheel, (std::vector<int>{1, 2, 5, 6, 3, 4}));
    EXPECT_EQ(joystick, (std::vector<int>{1, 2, 7, 8}));
    EXPECT_STREQ(QuickConfigureTitle(RemoteTarget::RightWheel), "Configure Right Wheel as...");
    EXPECT_STREQ(QuickPresetLabel(QuickPreset::MotorAOneWay), "Motor A Speed Control (one way)");
    // Every id from 1 to 8 must map to a preset and back to itself. The result is dereferenced
    // unchecked here, so the range has to match the ids in use; 0 and 9 below are the nearest ids
    // outside it.
    for (int id = 1; id <= 8; ++id) EXPECT_EQ(QuickPresetMenuId(*QuickPresetOfMenuId(id)), id);
    EXPECT_FALSE(QuickPresetOfMenuId(0));
    EXPECT_FALSE(QuickPresetOfMenuId(9));
}

// A different non-empty action for each slot.
void FillTable(ActionTable& table) {
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot) {
            Action a;
            // The value stays within 1 to 16 and is never 0, so a slot that gets emptied by
            // mistake shows up as a change. Row 1, slot 3 gives 1 + 26 % 16 = 11.
            a.setMotorAction(1 + (row * 23 + slot) % 16);
            table.at(row, slot) = a;
        }
}

TEST(QuickConfiguration, PresetsWriteTheTargetsEventsOnly) {
    using T = RemoteTarget;
    using P = QuickPreset;
    const struct {
        RemoteTarget target;
        QuickPreset preset;
        int row;
        // Slots within the row, paired by index with the summaries, so both lists need the same
        // length. A wheel has two; a joystick has a third, its centre.
        std::vector<int> events;
        std::vector<const wchar_t*> summaries;
    } cases[] = {
        {T::LeftWheel, P::VolumeControl, 2, {3, 4}, {L"Increase Volume", L"Decrease Volume"}},
        {T::RightWheel,
         P::BrightnessControl,
         2,
         {5, 6},
         {L"Light 1,2,3,4,5,6,7,8: Increase Brightness", L"Light 1,2,3,4,5,6,7,8: Decrease Brightness"}},
        {T::LeftWheel, P::MotorAOneWay, 2, {3, 4}, {L"Motor A: Increase Speed", L"Motor A: Decrease Speed"}},
        {T::RightWheel,
         P::MotorBBiDirectional,
         2,
         {5, 6},
         {L"Motor B: Increase Speed (bi-di)", L"Motor B: Decrease Speed (bi-di)"}},
        {T::LeftJoystick,
         P::MotorASetSpeed,
         1,
         {7, 8, 11},
         {L"Motor A: Set Speed", L"Motor A: Set Speed", L"Motor A: Stop"}},
        {T::RightJoystick,
         P::MotorBSetSpeed,
         1,
         {9, 10, 12},
         {L"Motor B: Set Speed", L"Motor B: Set Speed", L"Motor B: Stop"}},
        // A joystick's centre is emptied by the presets without a centre action.
        {T::LeftJoystick,
         P::VolumeControl,
         1,
         {7, 8, 11},
         {L"Increase Volume", L"Decrease Volume", L"No Action"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "target " << static_cast<int>(c.target) << " preset " << QuickPresetMenuId(c.preset));
        ActionTable table;
        FillTable(table);
        // Copied after the fill and before the preset is applied, as the reference for slots that
        // must not change.
        const ActionTable before = table;
        // The last two arguments are the rows for wheels and for joysticks: wheel cases expect row
        // 2, joystick cases row 1. They differ so that swapping them fails the test.
        ApplyQuickConfiguration(table, c.target, c.preset, 2, 1);
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(actionSummary({}, table.at(c.row, c.events[i])), c.summaries[i]) << c.events[i];
        for (int r = 0; r < ActionRows; ++r)
            for (int slot = 0; slot < ActionSlots; ++slot) {
                // Both row and slot must match: slot 3 of another row still has to keep its old
                // action.
                const bool written = r == c.row && std::count(c.events.begin(), c.events.end(), slot) != 0;
                if (!written) {
                    EXPECT_EQ(table.at(r, slot), before.at(r, slot)) << r << "/" << slot;
                }
            }
    }
}

TEST(QuickConfiguration, StepsAndSpeedsKeepTheirKinds) {
    const auto oneWay = QuickConfiguration(QuickPreset::MotorBOneWay);
    EXPECT_EQ(oneWay[0].motorOutput, 1);
    EXPECT_EQ(oneWay[0].motorParams[0].kind, SpeedStep);
    EXPECT_EQ(oneWay[1].motorParams[0].value, 2);
    // The third action is the centre's; a one-way preset leaves it empty.
    EXPECT_TRUE(oneWay[2].isEmpty());
    const auto setSpeed = QuickConfiguration(QuickPreset::MotorASetSpeed);
    EXPECT_EQ(setSpeed[0].motorParams[0].kind, MotorSpeed);
    // The value is a position in the list of speeds, not a percentage, so 0 means full speed
    // forward and not a stop.
    EXPECT_EQ(setSpeed[0].motorParams[0].value, 0);   // 100%
    EXPECT_EQ(setSpeed[1].motorParams[0].value, 14);  // -100%
}

}  // namespace
