// Commands the device carries out at once, outside a save: a remote button
// pressed from the window, an action or a file tried out, a script run or
// stopped. Each builds its request from the decoded values and sends it to
// the Zolt's command interface.
#pragma once

#include <cstdint>

#include "base/result.h"

struct Action;
class Zolt;

// Execute action (0x13): the device performs the action now, as its 16-byte
// record.
ResultCode ExecuteActionNow(const Zolt& zolt, const Action& action);

// Plays a file of the device once, restarting, at the file's own volume:
// the action "Play Once" on that file id, executed now.
ResultCode PlayFileNow(const Zolt& zolt, int fileId);

// Remote button (0x15): the device acts as if the remote button with this
// click code (the code OR'd with the channel 0..3) had been pressed.
ResultCode PressRemoteButton(const Zolt& zolt, uint8_t clickCode);

// Runs a script file, or stops the script that runs: reads the run state
// (0x06) and sends Run Script (0x4B) with 0xFF (stop) when a script runs,
// with the file id otherwise. `started` tells which of the two was sent.
ResultCode ToggleScript(const Zolt& zolt, int fileId, bool& started);
