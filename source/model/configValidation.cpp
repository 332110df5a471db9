/*
 * Checks the ids and sizes of file records and words what is wrong. CheckFileRecords joins the id
 * and size checks into one list ordered by entry, and the text functions turn a single problem
 * into a message or its parts. Empty records pass every check.
 */
#include "model/configValidation.h"

#include <algorithm>
#include <array>

namespace {

std::wstring EntryName(int entry) {
    return L"file entry " + std::to_wstring(entry);
}

}  // namespace

std::vector<FileProblem> CheckFileIds(std::span<const FileRecord> records) {
    std::vector<FileProblem> problems;
    std::array<int, MaxFiles> firstWithId;
    firstWithId.fill(-1);
    for (size_t i = 0; i < records.size(); ++i) {
        const FileRecord& record = records[i];
        // Must come before the range check, which would report the empty id 255.
        if (record.empty()) continue;
        const int entry = static_cast<int>(i);
        // The range is tested first because the id then serves as an array index.
        if (record.id < 0 || record.id >= MaxFiles) {
            problems.push_back({entry, FileRule::IdRange, record.id});
        } else if (firstWithId[record.id] >= 0) {
            // The first holder stays recorded: if entries 2, 5 and 8 share id 7, both 5 and 8 name
            // entry 2.
            problems.push_back({entry, FileRule::UniqueId, record.id, firstWithId[record.id]});
        } else {
            firstWithId[record.id] = entry;
        }
    }
    return problems;
}

std::optional<FileProblem> CheckFileSize(const FileRecord& record, int entry, uint32_t largest) {
    if (record.empty() || (record.size >= 1 && record.size <= largest)) return std::nullopt;
    return FileProblem{entry, FileRule::SizeRange, record.size, -1, largest};
}

std::vector<FileProblem> CheckFileRecords(std::span<const FileRecord> records, uint32_t largest) {
    std::vector<FileProblem> problems = CheckFileIds(records);
    for (size_t i = 0; i < records.size(); ++i)
        if (auto problem = CheckFileSize(records[i], static_cast<int>(i), largest))
            problems.push_back(*problem);
    // Stability keeps an entry's id problem ahead of its size problem, as they were added.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const FileProblem& a, const FileProblem& b) { return a.entry < b.entry; });
    return problems;
}

const wchar_t* FileRuleField(FileRule rule) {
    return rule == FileRule::SizeRange ? L"size" : L"id";
}

std::wstring FileRuleDetail(const FileProblem& p, const std::wstring& otherEntryName) {
    const std::wstring value = std::to_wstring(p.value);
    switch (p.rule) {
        case FileRule::IdRange:
            return value + L" is outside 0-" + std::to_wstring(MaxFiles - 1) + L" (" +
                   std::to_wstring(EmptyFileId) + L" marks an empty entry)";
        case FileRule::UniqueId:
            return value + L" is already the id of " + otherEntryName;
        case FileRule::SizeRange:
            return value + L" is outside 1-" + std::to_wstring(p.largest) + L" bytes";
    }
    return value;
}

std::wstring FileProblemText(const FileProblem& p) {
    // For rules other than UniqueId otherEntry is normally -1; the name made from it is then not
    // used.
    return EntryName(p.entry) + L": " + FileRuleField(p.rule) + L" " +
           FileRuleDetail(p, EntryName(p.otherEntry));
}
