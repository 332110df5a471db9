/*
 * Picks an event's table row and folds an action's summary into the few lines a box has room for.
 */
#include "application/eventBoxes.h"

#include "model/actionTable.h"

int RowOfEvent(int event, int speedChannel, int joystickChannel) {
    if (event >= 0 && event <= 6) return speedChannel;
    if (event >= 7 && event <= 13) return joystickChannel;
    return 0;
}

std::vector<std::wstring> SummaryLines(const std::wstring& summary, size_t maxLines) {
    std::vector<std::wstring> lines;
    if (summary.empty()) return lines;
    size_t start = 0;
    for (;;) {
        const size_t end = summary.find(L'\n', start);
        lines.push_back(summary.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // Folding from the end keeps the parts in order: with maxLines 2, the parts a, b, c become a
    // and "b; c". A maxLines of 0 sets no limit.
    while (maxLines > 0 && lines.size() > maxLines) {
        lines[lines.size() - 2] += L"; " + lines.back();
        lines.pop_back();
    }
    return lines;
}

size_t SummaryLineRoom(int event) {
    return event >= FirstStartupSlot ? 2 : 3;
}
