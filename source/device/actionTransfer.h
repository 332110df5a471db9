// Action transfer: the used slots of an action table read from or written to
// a Zolt, one record per command.
#pragma once

#include "base/result.h"

class ActionTable;

// Reads or writes the 64 used slots in canonical order; stops at the first
// failing command and returns its result.
ResultCode ReadActionTable(ActionTable& table, int deviceIndex);
ResultCode WriteActionTable(const ActionTable& table, int deviceIndex);
