// The Files page's rows without the list: the texts of each column for a
// record, the duration rule, and the names files dragged out of the list get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/fileListRows.h"
#include "base/sizeText.h"

namespace {

struct DurationCase {
    uint32_t size;
    int sampleRate, bits;
    const wchar_t* text;
};

TEST(FileListRows, DurationText) {
    const DurationCase cases[] = {
        {10000, 22050, 16, L"226 msec"}, {441000, 22050, 16, L"10 sec"}, {3969000, 22050, 16, L"01:30"},
        {0, 22050, 16, L"0 msec"},       {100, 0, 16, L"0 s"},           {100, 22050, 7, L"0 s"},
        {22049, 11025, 8, L"2 sec"},     {22050, 22050, 8, L"1 sec"},    {2646000, 22050, 16, L"01:00"},
        {2645999, 22050, 16, L"59 sec"},
    };
    for (const DurationCase& c : cases)
        EXPECT_EQ(DurationText(c.size, c.sampleRate, c.bits), c.text)
            << c.size << " bytes, " << c.sampleRate << " Hz, " << c.bits << " bits";
}

FileRecord Record(const char* name, uint32_t size, uint16_t attributes, int sampleRate = 0, int bits = 0) {
    FileRecord r;
    r.id = 3;
    r.setName(name);
    r.size = size;
    r.attributes = attributes;
    r.sampleRate = sampleRate;
    r.bits = bits;
    return r;
}

TEST(FileListRows, ColumnsFollowTheFileKind) {
    const std::wstring black(1, 0x25CF), white(1, 0x25CB);
    FileRecord audio = Record("Horn", 10000, 0, 22050, 16);
    audio.setRole(1);
    audio.onDevice = true;
    const uint8_t bytes[] = {1, 2, 3};
    FileRecord script = Record("Blink", 5000, FileAttr::Script);
    script.SetFileData(bytes, sizeof bytes);
    script.size = 5000;
    const FileRecord other = Record("data", 4097, FileAttr::WithType(0, 0x20));

    const struct {
        const char* what;
        const FileRecord& record;
        FileListRow row;
    } cases[] = {
        {"audio",
         audio,
         {L"Horn", FormatSize(12288), L"226 msec", L"22.050 kHz", L"16 bits", L"Startup", white, black}},
        {"script", script, {L"Blink", FormatSize(8192), L"", L"", L"", L"Script", black, white}},
        {"other", other, {L"data", FormatSize(8192), L"", L"", L"", L"", white, white}},
    };
    for (const auto& c : cases) {
        const FileListRow row = FileListRowTexts(c.record);
        for (int column = 0; column < FileListColumns; ++column)
            EXPECT_EQ(row[column], c.row[column]) << c.what << ", column " << column;
    }
    // The sample rate shows in kHz with three decimals.
    EXPECT_EQ(FileListRowTexts(Record("Low", 100, 0, 11025, 8))[3], L"11.025 kHz");
}

TEST(FileListRows, DragOutNamesStayInsideTheProgramsFolder) {
    const struct {
        const char* name;
        FileKind kind;
        const char* file;
    } table[] = {
        {"Horn", FileKind::Audio, "Horn.wav"},
        {"Blink", FileKind::Script, "Blink.txt"},
        {"data", FileKind::Other, "data"},
        {"../x", FileKind::Audio, "___x.wav"},
        {"..", FileKind::Other, "__"},
        {"a/b\\c", FileKind::Script, "a_b_c.txt"},
        {"tab\there\x7f", FileKind::Other, "tab_here_"},
        {"", FileKind::Other, "_"},
        {".", FileKind::Audio, "_.wav"},
    };
    for (const auto& row : table) EXPECT_EQ(DragOutFileName(row.name, row.kind), row.file) << row.name;
}

TEST(FileListRows, ColumnsGiveUpWidthNameFirstThenInProportion) {
    const std::vector<int> preferred{225, 75, 100, 28};
    const std::vector<int> least{100, 55, 60, 28};
    const struct {
        int room;
        std::vector<int> widths;
    } table[] = {
        {500, {225, 75, 100, 28}},  // room to spare: as preferred
        {428, {225, 75, 100, 28}},  // exactly enough
        {400, {197, 75, 100, 28}},  // the name alone gives
        {303, {100, 75, 100, 28}},  // the name at its least
        {273, {100, 65, 80, 28}},   // then the others: 30 of the 60 they can give, 20 : 40
        {243, {100, 55, 60, 28}},   // all at their least
        {100, {100, 55, 60, 28}},   // less room than that: the least
    };
    for (const auto& row : table) {
        const std::vector<int> widths = FitColumnWidths(preferred, least, row.room);
        EXPECT_EQ(widths, row.widths) << row.room;
        int sum = 0;
        for (int w : widths) sum += w;
        if (row.room >= 243) EXPECT_LE(sum, row.room) << row.room;
    }
}

// After an undo or redo: the file that came back is selected; otherwise the
// selection stays with its file, wherever it is listed now.
TEST(FileListRows, RowAfterChange) {
    const struct {
        const char* what;
        std::vector<int> before, after;
        int selected, row;
    } table[] = {
        {"a removal undone", {1, 3}, {1, 2, 3}, 3, 1},
        {"the first file back", {2, 3}, {1, 2, 3}, 2, 0},
        {"the last file back", {1, 2}, {1, 2, 3}, 1, 2},
        {"an add redone, nothing selected", {}, {5}, -1, 0},
        {"a change of attributes", {1, 2, 3}, {1, 2, 3}, 2, 1},
        {"the selected file gone, another kept", {1, 2, 3}, {1, 3}, 3, 1},
        {"the selected file gone", {1, 2, 3}, {1, 3}, 2, -1},
        {"nothing selected, nothing new", {1, 2}, {1}, -1, -1},
        {"all gone", {1, 2}, {}, 1, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(FileRowAfterChange(row.before, row.after, row.selected), row.row) << row.what;
}

}  // namespace
