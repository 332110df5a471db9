// The motor index settings and file attributes dialogs on a Zolt's working
// configuration: even division on a notch count change, the boundary limits,
// writing on OK only, and role bits changed without touching the others.
#include <wx/spinctrl.h>

#include "appTestSupport.h"
#include "device/zolt.h"
#include "dialogDriver.h"
#include "ui/addAudioFileDialog.h"
#include "ui/fileAttributesDialog.h"
#include "ui/motorIndexSettingsDialog.h"

namespace {

// A file named "Engine" with these attributes in the working configuration.
int addFile(Zolt& zolt, uint16_t attributes) {
    // Only the name and the attribute bits are set. The returned id is what the attributes dialog
    // is opened with and what findRecord takes afterwards to read the result.
    FileRecord source;
    source.setName("Engine");
    source.attributes = attributes;
    return zolt.workingConfig.AddFile(source);
}

using test::Click;
using test::DriveDialog;
using test::RunDialog;

using Boundaries = std::array<int, 7>;

class FileDialogs : public ::testing::Test {
  protected:
    // `enter` picks how the new count is committed: true confirms it with the Enter key, false
    // changes it as the arrows do. The dialog has to respread the boundaries either way.
    static void setNotchCount(MotorIndexSettingsDialog& d, int n, bool enter = false) {
        test::Type(d.m_notchCount, n, enter);
    }
    // Drags the slider of row k (1 to 7) to `position`.
    static void drag(MotorIndexSettingsDialog& d, int k, int position) {
        test::Slide(d.m_sliders[k - 1], position);
    }
    // Types `value` into the spin control of row k.
    static void type(MotorIndexSettingsDialog& d, int k, int value) { test::Type(d.m_spins[k - 1], value); }
    // Reads the seven rows from the spin controls and checks on the way that each slider stands at
    // the same value, so a comparison with the result covers both controls of a row.
    static Boundaries shown(const MotorIndexSettingsDialog& d) {
        Boundaries values{};
        for (int i = 0; i < 7; ++i) {
            values[i] = d.m_spins[i]->GetValue();
            EXPECT_EQ(d.m_sliders[i]->GetValue(), values[i]) << "row " << i + 1;
        }
        return values;
    }
    // Row k is the boundary between notch k and notch k + 1, so n notches use the first n - 1
    // rows: 4 notches enable rows 1 to 3, and 1 notch enables none. Slider, spin control and label
    // must change together.
    static void expectRowsEnabled(const MotorIndexSettingsDialog& d, int enabledRows) {
        for (int k = 1; k <= 7; ++k) {
            bool enabled = k <= enabledRows;
            EXPECT_EQ(d.m_sliders[k - 1]->IsEnabled(), enabled) << "row " << k;
            EXPECT_EQ(d.m_spins[k - 1]->IsEnabled(), enabled) << "row " << k;
            EXPECT_EQ(d.m_rowLabels[k - 1]->IsEnabled(), enabled) << "row " << k;
        }
    }

    // Built anew for each test, so a test sets only the configuration values it depends on.
    Zolt zolt;

  private:
    test::WxAssertsFail wxAsserts_;
};

TEST_F(FileDialogs, MotorIndexLayoutAndIds) {
    MotorIndexSettingsDialog d(nullptr, zolt);
    EXPECT_EQ(d.GetTitle(), "Motor Index Settings");
    EXPECT_EQ(d.m_notchCount->GetMin(), 1);
    EXPECT_EQ(d.m_notchCount->GetMax(), 8);
    const char* names[] = {"1-2", "2-3", "3-4", "4-5", "5-6", "6-7", "7-8"};
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(d.m_rowLabels[k - 1]->GetLabel(), names[k - 1]);
        // Slider and spin ids alternate by row: row 1 has 1084 and 1085, row 7 has 1096 and 1097.
        EXPECT_EQ(d.m_sliders[k - 1]->GetId(), 1082 + 2 * k);
        EXPECT_EQ(d.m_spins[k - 1]->GetId(), 1083 + 2 * k);
        EXPECT_EQ(d.m_sliders[k - 1]->GetMax(), 255);
    }
}

// Boundary k of n notches is 256 * k / n rounded down: for 3 notches 85 and 170, for 8 notches
// steps of 32. Rows from n onward hold 255, which is why a single notch gives 255 throughout.
TEST_F(FileDialogs, NotchCountSpreadsTheBoundariesEvenly) {
    const struct {
        int notches;
        Boundaries boundaries;
    } table[] = {
        {4, {64, 128, 192, 255, 255, 255, 255}},
        {8, {32, 64, 96, 128, 160, 192, 224}},
        {1, {255, 255, 255, 255, 255, 255, 255}},
        {3, {85, 170, 255, 255, 255, 255, 255}},
    };
    for (bool enter : {false, true}) {
        for (const auto& row : table) {
            SCOPED_TRACE(testing::Message() << row.notches << (enter ? " by Enter" : " by the arrows"));
            // The Zolt is shared by all passes, and the previous one wrote to it on OK, so the
            // start is set again. Two notches differ from every row of the table, making each pass
            // a real change, and 100 is not the even split of 128, so an old value cannot pass for
            // a new one.
            zolt.workingConfig.notchCount = 2;
            zolt.workingConfig.speedBoundaries = {100, 255, 255, 255, 255, 255, 255};
            MotorIndexSettingsDialog d(nullptr, zolt);
            // The callback runs while the dialog is open and has to end with a click on OK or
            // Cancel, which closes the dialog and supplies the result.
            int result = RunDialog<MotorIndexSettingsDialog>(d, [&](MotorIndexSettingsDialog& dialog) {
                expectRowsEnabled(dialog, 1);
                setNotchCount(dialog, row.notches, enter);
                EXPECT_EQ(shown(dialog), row.boundaries);
                expectRowsEnabled(dialog, row.notches - 1);
                Click(dialog.m_okButton);
            });
            EXPECT_EQ(result, wxID_OK);
            EXPECT_EQ(zolt.workingConfig.notchCount, row.notches);
            // All seven values are stored, including the 255 of the disabled rows.
            EXPECT_EQ(zolt.workingConfig.speedBoundaries, row.boundaries);
        }
    }
}

TEST_F(FileDialogs, BoundariesStayBetweenTheirNeighbours) {
    zolt.workingConfig.notchCount = 3;
    zolt.workingConfig.speedBoundaries = {85, 170, 255, 255, 255, 255, 255};
    MotorIndexSettingsDialog d(nullptr, zolt);
    RunDialog<MotorIndexSettingsDialog>(d, [&](MotorIndexSettingsDialog& dialog) {
        // Neighbours stay at least 1 apart: row 1 may rise to 170 - 1 = 169, and row 2 may fall to
        // 85 + 1 = 86.
        EXPECT_EQ(dialog.m_spins[0]->GetMax(), 169);
        EXPECT_EQ(dialog.m_spins[1]->GetMin(), 86);
        EXPECT_EQ(dialog.m_spins[1]->GetMax(), 255);  // row 3 is disabled and does not limit
        // A slider's own range goes on to 255, so it can be dragged past the neighbour; the dialog
        // then pulls it back to 169 and takes the spin control along. Row 2's minimum follows to
        // 170, exactly its present value.
        drag(dialog, 1, 200);
        EXPECT_EQ(dialog.m_sliders[0]->GetValue(), 169);
        EXPECT_EQ(dialog.m_spins[0]->GetValue(), 169);
        EXPECT_EQ(dialog.m_spins[1]->GetMin(), 170);

        // Row 1 goes back first. With it still at 169, row 2 would stop at 170 instead of 86.
        drag(dialog, 1, 85);
        drag(dialog, 2, 50);
        EXPECT_EQ(dialog.m_sliders[1]->GetValue(), 86);
        EXPECT_EQ(dialog.m_spins[1]->GetValue(), 86);
        EXPECT_EQ(dialog.m_spins[0]->GetMax(), 85);

        // A typed value takes the same path as a drag: the slider follows, and the limit of the
        // row before moves to 120 - 1 = 119.
        type(dialog, 2, 120);
        EXPECT_EQ(dialog.m_sliders[1]->GetValue(), 120);
        EXPECT_EQ(dialog.m_spins[0]->GetMax(), 119);
        Click(dialog.m_cancelButton);
    });
    // Cancel keeps the stored values.
    EXPECT_EQ(zolt.workingConfig.speedBoundaries, (Boundaries{85, 170, 255, 255, 255, 255, 255}));
}

// The last pair is uneven: row 7 may come down to row 6's own value, while row 6 must stay one
// below row 7. The drags build on each other, so their order decides the numbers: row 7 stops at
// 192, which then holds row 6 at 191.
TEST_F(FileDialogs, SeventhBoundaryMayEqualTheSixth) {
    zolt.workingConfig.notchCount = 8;
    zolt.workingConfig.speedBoundaries = {32, 64, 96, 128, 160, 192, 224};
    MotorIndexSettingsDialog d(nullptr, zolt);
    RunDialog<MotorIndexSettingsDialog>(d, [&](MotorIndexSettingsDialog& dialog) {
        drag(dialog, 7, 100);
        EXPECT_EQ(dialog.m_spins[6]->GetValue(), 192);  // equal to the sixth
        drag(dialog, 6, 250);
        EXPECT_EQ(dialog.m_spins[5]->GetValue(), 191);  // one below the seventh
        drag(dialog, 5, 10);
        EXPECT_EQ(dialog.m_spins[4]->GetValue(), 129);  // one above the fourth
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(zolt.workingConfig.speedBoundaries, (Boundaries{32, 64, 96, 128, 129, 191, 192}));
}

TEST_F(FileDialogs, UnchangedOkWritesTheStoredValuesBack) {
    // Deliberately uneven, with 40, 41 and 229, 230 as close as neighbours normally get. Opening
    // the dialog must neither spread them evenly nor push them apart; only a change of the notch
    // count does that.
    const Boundaries stored{40, 41, 200, 210, 220, 229, 230};
    zolt.workingConfig.notchCount = 8;
    zolt.workingConfig.speedBoundaries = stored;
    MotorIndexSettingsDialog d(nullptr, zolt);
    RunDialog<MotorIndexSettingsDialog>(d,
                                        [](MotorIndexSettingsDialog& dialog) { Click(dialog.m_okButton); });
    EXPECT_EQ(zolt.workingConfig.notchCount, 8);
    EXPECT_EQ(zolt.workingConfig.speedBoundaries, stored);
}

TEST_F(FileDialogs, DialogsShowTheirTextsAndButtonsWhole) {
    int id = addFile(zolt, 0);
    // Shows the dialog without a modal loop, so nothing waits for an answer, and handles the
    // pending events before measuring so that the layout has taken effect.
    auto check = [](wxDialog& d) {
        SCOPED_TRACE(d.GetTitle().ToStdString());
        d.Show();
        test::ProcessPendingEvents();
        test::ExpectTextsFit(&d);
        test::ExpectControlsWhole(&d);
        d.Hide();
    };
    MotorIndexSettingsDialog motor(nullptr, zolt);
    // InitDialog sends the event on which wx dialogs fill their controls, so the texts are
    // measured with their values in place.
    motor.InitDialog();
    check(motor);
    FileAttributesDialog attributes(nullptr, zolt, id);
    check(attributes);
    AddAudioFileDialog add(nullptr, zolt, FileKind::Audio, EmptyFileId);
    add.InitDialog();
    check(add);
}

// File attributes.

TEST_F(FileDialogs, AttributesListEveryRoleAndSelectTheFilesOwn) {
    int id = addFile(zolt, AttributesWithRole(0, 5));
    FileAttributesDialog d(nullptr, zolt, id);
    EXPECT_EQ(d.GetTitle(), "File Attributes");
    // A blank entry for no role, then 28 roles. The blank takes index 0, so the role number given
    // to AttributesWithRole is also the index selected here.
    ASSERT_EQ(d.m_roleChoice->GetCount(), 29u);
    EXPECT_EQ(d.m_roleChoice->GetString(0), " ");
    EXPECT_EQ(d.m_roleChoice->GetString(1), "Startup");
    EXPECT_EQ(d.m_roleChoice->GetString(28), "Gated 4 Loop");
    EXPECT_EQ(d.m_roleChoice->GetSelection(), 5);

    // With no record under the id, the dialog still opens and falls back to the blank entry.
    FileAttributesDialog missing(nullptr, zolt, 59);
    EXPECT_EQ(missing.m_roleChoice->GetSelection(), 0);
}

TEST_F(FileDialogs, OkChangesOnlyTheRoleBits) {
    // Bits outside the role field, set in every row of the table so that a write touching more
    // than the role shows up.
    const uint16_t others = FileAttr::Rate11025 | FileAttr::Bits8 | FileAttr::Script | 0x1000;
    const struct {
        const char* what;
        uint16_t before;
        int openedWith, chosen;
        uint16_t after;
    } table[] = {
        {"Startup on a plain file", others, 0, 1, static_cast<uint16_t>(others | 23 << 2)},
        {"unknown role bits clear", static_cast<uint16_t>(others | 2 << 2), 0, 0, others},
        {"Decel 8-7 replaces Notch 2 Loop", static_cast<uint16_t>(others | 9 << 2), 4, 24,
         static_cast<uint16_t>(others | 30 << 2)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        Zolt z;
        int id = addFile(z, row.before);
        FileAttributesDialog d(nullptr, z, id);
        int result = RunDialog<FileAttributesDialog>(d, [&](FileAttributesDialog& dialog) {
            EXPECT_EQ(dialog.m_roleChoice->GetSelection(), row.openedWith);
            dialog.m_roleChoice->SetSelection(row.chosen);
            Click(dialog.m_okButton);
        });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(z.workingConfig.findRecord(id)->attributes, row.after);
    }
}

// The index settings write to the working configuration on their own OK, so cancelling the outer
// dialog drops the chosen role but does not take the new notch count back.
TEST_F(FileDialogs, IndexSettingsKeepTheirOwnOkWhenAttributesAreCancelled) {
    int id = addFile(zolt, 0);
    zolt.workingConfig.notchCount = 2;
    FileAttributesDialog d(nullptr, zolt, id);
    int result = RunDialog<FileAttributesDialog>(d, [&](FileAttributesDialog& dialog) {
        dialog.m_roleChoice->SetSelection(3);
        // The click opens a second modal dialog and returns only once that has closed, so the
        // inner OK comes before the outer Cancel.
        wxTEST_DIALOG(Click(dialog.m_indexSettingsButton),
                      DriveDialog<MotorIndexSettingsDialog>([&](MotorIndexSettingsDialog& settings) {
                          EXPECT_EQ(settings.GetParent(), &dialog);
                          setNotchCount(settings, 4);
                          Click(settings.m_okButton);
                      }));
        Click(dialog.m_cancelButton);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(zolt.workingConfig.notchCount, 4);
    EXPECT_EQ(zolt.workingConfig.speedBoundaries, (Boundaries{64, 128, 192, 255, 255, 255, 255}));
    EXPECT_EQ(zolt.workingConfig.findRecord(id)->attributes, 0);
}

}  // namespace
