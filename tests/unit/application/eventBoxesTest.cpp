// The action boxes without their controls: the row of an event's slot and the
// lines a box shows of a summary, and the speed fields' ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/eventBoxes.h"
#include "application/speedRanges.h"

namespace {

TEST(EventBoxes, RowsFollowTheChannelOfTheEventsRemote) {
    const struct { int event, row; } cases[] = {{0, 2}, {6, 2}, {7, 3}, {13, 3}, {14, 0}, {15, 0}, {22, 0}};
    for (const auto& c : cases) EXPECT_EQ(RowOfEvent(c.event, 2, 3), c.row) << c.event;
}

TEST(EventBoxes, SummaryLinesShareTheLastLineBeyondTheRoom) {
    using Lines = std::vector<std::wstring>;
    const struct {
        const wchar_t* summary;
        size_t room;
        Lines lines;
    } cases[] = {
        {L"", 3, {}},
        {L"No Action", 2, {L"No Action"}},
        {L"Motor\nLight\nSound", 3, {L"Motor", L"Light", L"Sound"}},
        {L"Motor\nLight\nSound", 2, {L"Motor", L"Light; Sound"}},
        {L"A\nB\nC\nD", 2, {L"A", L"B; C; D"}},
        {L"A\n", 3, {L"A", L""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SummaryLines(c.summary, c.room), c.lines) << c.room;
    EXPECT_EQ(SummaryLineRoom(6), 3u);
    EXPECT_EQ(SummaryLineRoom(15), 2u);
}

TEST(SpeedRanges, KeepMinimumBelowMidpointBelowMaximum) {
    EXPECT_EQ(MinimumSpeedRange(100), (SpeedRange{0, 99}));
    EXPECT_EQ(MidpointSpeedRange(20, 200), (SpeedRange{21, 199}));
    EXPECT_EQ(MaximumSpeedRange(100), (SpeedRange{101, 255}));
    // Values out of order shrink a range to the nearest byte that fits.
    EXPECT_EQ(MinimumSpeedRange(0), (SpeedRange{0, 0}));
    EXPECT_EQ(MidpointSpeedRange(200, 100), (SpeedRange{99, 99}));
    EXPECT_EQ(MaximumSpeedRange(255), (SpeedRange{255, 255}));
}

}  // namespace
