// Names for files on the device taken from what the user picks or types.
#pragma once

#include <string>

// The name with every control character (C0, DEL and C1) replaced by '_',
// so that no line break or escape reaches the Zolt's file table.
std::wstring WithoutControlCharacters(std::wstring name);

// A name taken from a file's name: control characters replaced as above and
// leading and trailing spaces dropped; "_" when nothing remains.
std::wstring NameFromFileName(const std::wstring& name);
