// The Files page's list without its control: the texts of a record's row and
// the name a file dragged out of the list gets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/fileRecord.h"

// Name, Size, Duration, Sample Rate, Resolution, Attributes, App, Qel.
constexpr int FileListColumns = 8;
using FileListRow = std::array<std::wstring, FileListColumns>;

FileListRow FileListRowTexts(const FileRecord& record);

// Column widths for a list `room` pixels wide. Each column has the width it
// prefers while they all fit; otherwise the first (the file's name) gives up
// its width first, down to its least, and then the others, each in proportion
// to what it can give, down to theirs. Columns that cannot fit even at their
// least keep their least. Both lists have one entry per column.
std::vector<int> FitColumnWidths(const std::vector<int>& preferred, const std::vector<int>& least, int room);

// The row to select after the files listed changed from `before` to `after`
// (their ids, in the list's order) by an undo or redo: the first file that
// came back (or in), else the row of the file `selected` if it is still
// listed, else -1.
int FileRowAfterChange(const std::vector<int>& before, const std::vector<int>& after, int selected);

// How long a sound of `size` bytes plays: "0 s" without a rate or sample
// width, "%d msec" below a second, "<n> sec" below a minute, "mm:ss" above.
std::wstring DurationText(uint32_t size, int sampleRate, int bits);

// The file name a file dragged out of the list gets inside the program's own
// folder: the record's name with every character that could leave the folder
// replaced, ".wav" added for audio and ".txt" for a script.
std::string DragOutFileName(const std::string& name, FileKind kind);
