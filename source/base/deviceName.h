// Names for files on the device taken from what the user picks or types.
#pragma once

#include <string>

// The name with every control character (C0, DEL and C1) replaced by '_',
// so that no line break or escape reaches the Zolt's file table.
std::wstring WithoutControlCharacters(std::wstring name);
