// Where recovery copies live: $XDG_STATE_HOME/qel/ (~/.local/state/qel/ when
// the variable is unset or not an absolute path), a folder only the user can
// enter, one file of mode 0600 per serial number, each written whole into a
// new file and renamed into place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/recoveryCopy.h"

namespace RecoveryStore {

// The folder; "" when there is no home to put it in.
std::string Folder();
std::string PathFor(int32_t serial);

// Writes the copy, creating the folder when missing. False with `why` set.
bool Write(int32_t serial, std::span<const uint8_t> bytes, std::string* why = nullptr);
bool Exists(int32_t serial);
// Reads and decodes the copy of this Zolt. `found` tells whether there was
// one at all; a copy that cannot be read gives its problem.
RecoveryProblem Load(int32_t serial, uint32_t fileCapacity, RecoveryCopy& copy, bool& found);
// Deletes the copy; true when none is left.
bool Remove(int32_t serial);
// Renames an unusable copy aside (".unusable-<time>" added) so that it is
// never offered again but can still be looked at; returns the new path, or
// "" when it could not be moved.
std::string SetAside(int32_t serial);

}  // namespace RecoveryStore
