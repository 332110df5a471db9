// The action boxes of the remote and start-up pages without their controls:
// which table row an event's slot is in, and the lines a box shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The table row that holds an event's slot: the speed-remote channel for
// events 0 to 6, the joystick channel for events 7 to 13, row 0 for the
// start-up actions.
int RowOfEvent(int event, int speedChannel, int joystickChannel);

// The lines a box shows of an action's summary (one line per part of the
// action): at most maxLines; the parts beyond the last line's room share
// that line, each joined with "; ". An empty summary has no lines.
std::vector<std::wstring> SummaryLines(const std::wstring& summary, size_t maxLines);

// The room a box has: three lines on the remote pages, two on the start-up page.
size_t SummaryLineRoom(int event);
