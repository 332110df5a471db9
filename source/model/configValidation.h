// The rules a Zolt relies on for the files of a configuration: every file
// has an id from 0 to 59 (255 marks an empty record), no two files share an
// id, and a file holds at least one byte and no more than a Zolt can store.
// An import, a save, qelctl push, compose and inspect all check them the same
// way, before anything reaches a device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/fileRecord.h"

enum class FileRule {
    IdRange,    // id 0 to 59, or 255 for an empty record
    UniqueId,   // no other record has the id
    SizeRange,  // 1 byte up to the largest file
};

struct FileProblem {
    int entry = 0;  // index of the record that breaks the rule
    FileRule rule = FileRule::IdRange;
    int64_t value = 0;     // its id, or its size
    int otherEntry = -1;   // UniqueId: the earlier record with the same id
    uint32_t largest = 0;  // SizeRange: the largest size allowed
};

// Ids of non-empty records: in range and unique. One problem per record.
std::vector<FileProblem> CheckFileIds(std::span<const FileRecord> records);
// The size of one non-empty record, `entry` being its index.
std::optional<FileProblem> CheckFileSize(const FileRecord& record, int entry, uint32_t largest = MaxFileSize);
// Every rule for every record, in record order.
std::vector<FileProblem> CheckFileRecords(std::span<const FileRecord> records,
                                          uint32_t largest = MaxFileSize);

// "file entry 3: id 60 is outside 0-59 (255 marks an empty entry)",
// "file entry 5: id 7 is already the id of file entry 2",
// "file entry 4: size 0 is outside 1-16773120 bytes".
std::wstring FileProblemText(const FileProblem& problem);
// The parts of that text, for messages that name the record their own way:
// the field ("id", "size") and what is wrong with its value
// ("60 is outside 0-59 (...)", "7 is already the id of " + otherEntryName).
const wchar_t* FileRuleField(FileRule rule);
std::wstring FileRuleDetail(const FileProblem& problem, const std::wstring& otherEntryName);
