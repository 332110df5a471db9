// Settings transfer: a Zolt's name and settings block, read from the device
// into its device configuration and written from its working configuration,
// in the layout the device's interface version implies.
#pragma once

#include "base/result.h"

class Zolt;

// Device settings operations of a Zolt.
ResultCode ReadName(Zolt& zolt);
ResultCode ReadSettings(Zolt& zolt);
ResultCode WriteName(Zolt& zolt);
ResultCode WriteSettings(Zolt& zolt);
