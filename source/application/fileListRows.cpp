/*
 * Turns file records and plain numbers into what a file list shows: cell texts, the row to select,
 * column widths, and the name for a dragged file. FileListRowTexts fills one row and takes the
 * duration from DurationText; the other functions stand alone. They work from their arguments and
 * keep no state between calls.
 */
#include "application/fileListRows.h"

#include <algorithm>
#include <cwchar>

#include "base/sizeText.h"
#include "base/text.h"

namespace {

constexpr wchar_t BlackCircle = 0x25CF;
constexpr wchar_t WhiteCircle = 0x25CB;

}  // namespace

// The size counts as one channel of samples: 3969000 bytes at 22050 Hz and 16 bits are 90000 ms,
// shown as 01:30. Fewer than 8 bits count as no sample width.
std::wstring DurationText(uint32_t size, int sampleRate, int bits) {
    const int bytesPerSample = bits / 8;
    if (sampleRate == 0 || bytesPerSample == 0) return L"0 s";
    const double ms = static_cast<double>(size) / bytesPerSample / sampleRate * 1000;
    if (ms < 1000) return FormatWide(L"%d msec", static_cast<int>(ms));
    if (ms < 60000) return FormatSignificant(ms / 1000, 2) + L" sec";
    const long seconds = static_cast<long>(ms / 1000);
    return FormatWide(L"%.2ld:%.2ld", seconds / 60, seconds % 60);
}

FileListRow FileListRowTexts(const FileRecord& record) {
    FileListRow row;
    row[0] = record.displayName();
    // The size is shown in whole blocks, while the duration below needs the exact byte count.
    row[1] = FormatSize(RoundToBlocks(record.size));
    const FileKind kind = record.kind();
    if (kind == FileKind::Audio) {
        row[2] = DurationText(record.size, record.sampleRate, record.bits);
        row[3] = FormatWide(L"%.3f kHz", record.sampleRate / 1000.0);
        row[4] = FormatWide(L"%d bits", record.bits);
        row[5] = RoleName(record.role());
    } else if (kind == FileKind::Script) {
        row[5] = L"Script";
    }
    row[6] = std::wstring(1, record.hasData() ? BlackCircle : WhiteCircle);
    row[7] = std::wstring(1, record.onDevice ? BlackCircle : WhiteCircle);
    return row;
}

std::string DragOutFileName(const std::string& name, FileKind kind) {
    std::string safe;
    for (char c : name) {
        // Unsigned, so that UTF-8 bytes above 0x7F do not pass for control characters where char
        // is signed.
        const auto byte = static_cast<unsigned char>(c);
        safe += c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    // The underscores cannot match again, so the search resumes at the same place: "..." becomes
    // "__.".
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "__");
    if (safe.empty() || safe == ".") safe = "_";
    if (kind == FileKind::Audio) safe += ".wav";
    if (kind == FileKind::Script) safe += ".txt";
    return safe;
}

int FileRowAfterChange(const std::vector<int>& before, const std::vector<int>& after, int selected) {
    for (size_t row = 0; row < after.size(); ++row)
        if (std::find(before.begin(), before.end(), after[row]) == before.end()) return static_cast<int>(row);
    const auto kept = std::find(after.begin(), after.end(), selected);
    return kept == after.end() ? -1 : static_cast<int>(kept - after.begin());
}

std::vector<int> FitColumnWidths(const std::vector<int>& preferred, const std::vector<int>& least, int room) {
    std::vector<int> widths = preferred;
    int excess = -room;
    for (int width : widths) excess += width;
    if (excess <= 0 || widths.empty()) return widths;

    const int firstGives = std::min(excess, std::max(0, widths[0] - least[0]));
    widths[0] -= firstGives;
    excess -= firstGives;
    int canGive = 0;
    for (size_t i = 1; i < widths.size(); ++i) canGive += std::max(0, widths[i] - least[i]);
    // This also keeps canGive, the divisor below, from being zero.
    if (excess <= 0 || canGive == 0) return widths;

    // What the rest give, in proportion; the rounding goes to the last ones.
    const int toGive = std::min(excess, canGive);
    int given = 0, seen = 0;
    for (size_t i = 1; i < widths.size(); ++i) {
        const int can = std::max(0, widths[i] - least[i]);
        seen += can;
        // Each share is the rounded running total less what was already given, so the shares add
        // up to toGive exactly: to give 10, three columns that can give 5 each give 3, 3 and 4.
        const int share = static_cast<int>(static_cast<int64_t>(toGive) * seen / canGive) - given;
        widths[i] -= share;
        given += share;
    }
    return widths;
}
