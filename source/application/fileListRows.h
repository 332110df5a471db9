// The Files page's list without its control: the texts of a record's row and
// the name a file dragged out of the list gets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/fileRecord.h"

// Name, Size, Duration, Sample Rate, Resolution, Attributes, App, Qel.
constexpr int FileListColumns = 8;
using FileListRow = std::array<std::wstring, FileListColumns>;

FileListRow FileListRowTexts(const FileRecord& record);

// How long a sound of `size` bytes plays: "0 s" without a rate or sample
// width, "%d msec" below a second, "<n> sec" below a minute, "mm:ss" above.
std::wstring DurationText(uint32_t size, int sampleRate, int bits);

// The file name a file dragged out of the list gets inside the program's own
// folder: the record's name with every character that could leave the folder
// replaced, ".wav" added for audio and ".txt" for a script.
std::string DragOutFileName(const std::string& name, FileKind kind);
