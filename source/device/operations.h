// Whole-device operations: each runs a fixed sequence of commands on one Zolt,
// reports its progress through the progress reporter, writes a heading into
// the command log and returns one result code.
#pragma once

#include "device/protocol.h"

class Zolt;

// Version query, identify and, in normal mode, the data interfaces.
ResultCode LoadStatus(Zolt& zolt);
// Status, name, settings, files and actions into deviceConfig; ends with
// workingConfig equal to deviceConfig.
ResultCode LoadConfiguration(Zolt& zolt);
// Writes workingConfig to the device (name, settings, file deletions and
// uploads, attributes, actions); ends with deviceConfig equal to it.
ResultCode SaveConfiguration(Zolt& zolt);
// Downloads every workingConfig file that is on the device but not in memory.
ResultCode RetrieveFiles(Zolt& zolt);
// The same for the record at one index (0..59).
ResultCode RetrieveFile(Zolt& zolt, int index);
