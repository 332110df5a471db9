// The undo history over every kind of step the window makes: undo brings back
// exactly the state before the step, redo exactly the one after, and file
// contents are shared by the states rather than copied.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/undoHistory.h"
#include "model/zoltConfig.h"
#include "support/fileRecordData.h"
#include "support/zoltConfigs.h"

namespace {

// A configuration as a load leaves it: settings, two actions and three files
// on the device, one of them with its content in memory.
ZoltConfig Loaded() {
    ZoltConfig c;
    test::FillSettings(c);
    // These two actions give the later edits something to act on: clearing the action at (0, 0) or
    // at (2, 3) would change nothing if it were already empty.
    c.actions.at(0, 0).setSoundAction(1);
    c.actions.at(0, 0).soundFile = 1;
    c.actions.at(2, 3).setMotorAction(2);
    for (int i = 0; i < 3; ++i) {
        FileRecord r =
            test::MakeRecord("file" + std::to_string(i) + ".wav", test::Wav(22050, 16, 500, i + 1));
        c.AddFile(r);
        c.files[i].onDevice = true;
        // File 1 has to keep its content, because one of the "Replace File" rows dereferences
        // files[1].data. Files 0 and 2 cover records whose content is not in memory.
        if (i != 1) c.files[i].releaseData();
    }
    return c;
}

// One row of the step table. The edit works in place on the configuration and on the flag that
// travels with it. Only the row that removes all files touches the flag.
struct StepCase {
    const wchar_t* name;
    std::function<void(ZoltConfig&, bool& filesChanged)> edit;
};

// The order matters, because one test applies all rows to the same configuration in turn. Each row
// must change the state both from Loaded() and after the rows before it. Removing all files comes
// last, since earlier rows index files 0 to 2.
const StepCase Steps[] = {
    {L"Edit Action", [](ZoltConfig& c, bool&) { c.actions.at(1, 4).setLightEffect(3); }},
    {L"Clear Action", [](ZoltConfig& c, bool&) { c.actions.at(0, 0).reset(); }},
    {L"Swap Actions",
     [](ZoltConfig& c, bool&) {
         // Trades row 0 with row 2 slot by slot. From Loaded() the sound action moves from (0, 0)
         // to (2, 0) and the motor action from (2, 3) to (0, 3), so both rows change.
         for (int slot = 0; slot < RemoteEvents; ++slot)
             std::swap(c.actions.at(0, slot), c.actions.at(2, slot));
     }},
    {L"Quick Configuration",
     [](ZoltConfig& c, bool&) {
         // Actions and a motor setting change within one step, so a single undo has to bring back
         // both.
         c.actions.reset();
         c.actions.at(0, 1).setMotorAction(1);
         c.motors[0].maxSpeed = 200;
     }},
    {L"Add File",
     [](ZoltConfig& c, bool&) { c.AddFile(test::MakeRecord("new.wav", test::Pattern(9000, 4))); }},
    {L"Replace File",
     [](ZoltConfig& c, bool&) { c.ReplaceFile(0, test::MakeRecord("file0.wav", test::Pattern(700, 5))); }},
    {L"Replace File",  // same name and size, other bytes: only the content differs
     [](ZoltConfig& c, bool&) {
         // Works on a copy of the vector, since recorded states share the content and a change in
         // place would show up in them too. XOR with 0xFF flips every bit, so the byte surely
         // differs, whatever it was. The content must be at least 101 bytes long.
         std::vector<uint8_t> bytes = *c.files[1].data;
         bytes[100] ^= 0xFF;
         c.files[1].SetFileData(bytes.data(), bytes.size());
     }},
    {L"Remove File",
     [](ZoltConfig& c, bool&) {
         // The record and the actions' references to it go in one step, so undo must restore them
         // together.
         c.RemoveFile(1);
         c.actions.clearFileReferences(1);
     }},
    {L"File Attributes", [](ZoltConfig& c, bool&) { c.files[2].setRole(5); }},
    {L"Motor Settings",
     [](ZoltConfig& c, bool&) {
         // Negated rather than set, so that it is a change whatever the starting value is.
         c.motors[1].invertDirection = !c.motors[1].invertDirection;
         c.motors[1].acceleration = 9;
     }},
    {L"Settings",
     [](ZoltConfig& c, bool&) {
         c.bassLevel = 4;
         c.statusLedOn = false;
     }},
    {L"IR Settings",
     [](ZoltConfig& c, bool&) {
         c.irLockoutMode = 0;
         c.irSensorMode = 1;
     }},
    {L"Bluetooth Settings",
     [](ZoltConfig& c, bool&) {
         c.bleRadioMode = 1;
         c.blePowerConnected = 2;
     }},
    {L"Startup Brightness", [](ZoltConfig& c, bool&) { c.startupBrightness[3] = 99; }},
    {L"Remove All Files",
     [](ZoltConfig& c, bool& filesChanged) {
         // The flag is part of the compared state, so undo has to return it to false along with
         // the files.
         c.RemoveAllFiles();
         filesChanged = true;
     }},
};

// Compares the flag as well as the configuration, so a state with the right files but the wrong
// flag does not pass.
bool Same(const WorkingState& s, const ZoltConfig& c, bool filesChanged) {
    return SameWorkingState(s.config, s.filesChanged, c, filesChanged);
}

// Each row gets its own history and a fresh configuration, so a failure points to that row alone
// and not to what an earlier one left behind.
TEST(UndoHistoryTest, EveryKindOfStepUndoesAndRedoesExactly) {
    for (const StepCase& step : Steps) {
        // Builds a narrow string by converting the wide characters one at a time, which holds as
        // long as the step names are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(step.name, step.name + wcslen(step.name)));
        const ZoltConfig before = Loaded();
        UndoHistory history;
        // The history needs a starting state first: record() refuses a step until reset() has
        // supplied one.
        history.reset(before, false);
        ZoltConfig working = before;
        bool filesChanged = false;
        step.edit(working, filesChanged);
        // Guards the table itself. A row without effect would record no step, and the comparisons
        // below would prove nothing.
        ASSERT_FALSE(SameWorkingState(before, false, working, filesChanged)) << "the edit changes nothing";
        ASSERT_TRUE(history.record(step.name, working, filesChanged));
        EXPECT_EQ(history.undoName(), step.name);
        EXPECT_FALSE(history.canRedo());

        // undo() returns the state to go back to, the one before the step, and null when there is
        // none.
        const WorkingState* undone = history.undo();
        ASSERT_NE(undone, nullptr);
        EXPECT_TRUE(Same(*undone, before, false));
        // The undone step keeps its name on the redo side. As it was the only step, nothing is
        // left to undo.
        EXPECT_EQ(history.redoName(), step.name);
        EXPECT_FALSE(history.canUndo());
        const WorkingState* redone = history.redo();
        ASSERT_NE(redone, nullptr);
        EXPECT_TRUE(Same(*redone, working, filesChanged));
        // The history is at its newest state again, so another redo has nothing to return.
        EXPECT_EQ(history.redo(), nullptr);
    }
}

TEST(UndoHistoryTest, AllStepsInARowWalkBackToTheStartAndForwardToTheEnd) {
    UndoHistory history;
    ZoltConfig working = Loaded();
    bool filesChanged = false;
    history.reset(working, filesChanged);
    // Holds one entry more than there are steps: states[0] is the start and states[k + 1] is the
    // state after Steps[k]. Both loops below rely on this offset.
    std::vector<WorkingState> states{{working, filesChanged}};
    for (const StepCase& step : Steps) {
        step.edit(working, filesChanged);
        history.record(step.name, working, filesChanged);
        states.push_back({working, filesChanged});
    }
    // Stops here if a row recorded nothing, because names and states would no longer line up by
    // index.
    ASSERT_EQ(history.stepCount(), std::size(Steps));
    // Testing before decrementing lets the unsigned index reach 0 without wrapping. With 15 rows
    // the first pass has k = 14: it undoes "Remove All Files" and expects states[14], the state
    // just before it.
    for (size_t k = std::size(Steps); k-- > 0;) {
        EXPECT_EQ(history.undoName(), Steps[k].name) << k;
        const WorkingState* s = history.undo();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(Same(*s, states[k].config, states[k].filesChanged)) << k;
    }
    EXPECT_FALSE(history.canUndo());
    for (size_t k = 0; k < std::size(Steps); ++k) {
        const WorkingState* s = history.redo();
        ASSERT_NE(s, nullptr);
        // Redoing Steps[k] leads to the state after it, hence k + 1 where the undo loop used k.
        EXPECT_TRUE(Same(*s, states[k + 1].config, states[k + 1].filesChanged)) << k;
    }
}

TEST(UndoHistoryTest, ContentsAreSharedNotCopied) {
    ZoltConfig working = Loaded();
    working.AddFile(test::MakeRecord("big.wav", test::Pattern(1 << 20)));
    // Loaded() fills indexes 0 to 2, so the file added after it sits at 3.
    const int big = 3;
    // Holding a reference here keeps the address valid for the comparison and gives access to the
    // use count.
    const FileContent content = working.files[big].data;
    UndoHistory history;
    history.reset(working, false);
    // Neighbouring values of i % 10 always differ, so each pass after the first is a new state.
    // The first may equal the loaded value and then records nothing.
    for (int i = 0; i < 50; ++i) {
        working.bassLevel = i % 10;
        history.record(L"Settings", working, false);
    }
    // The history's states and the working copy all hold the same bytes.
    const WorkingState* s = history.undo();
    ASSERT_NE(s, nullptr);
    // Compares addresses and not bytes: an equal copy elsewhere in memory would fail.
    EXPECT_EQ(s->config.files[big].data.get(), content.get());
    // A lower bound, not an exact count, as the number of references depends on how many states
    // the history keeps.
    EXPECT_GE(content.use_count(), 40);
}

TEST(UndoHistoryTest, NewStepDropsRedoAndUnchangedStatesRecordNothing) {
    ZoltConfig working = Loaded();
    UndoHistory history;
    EXPECT_FALSE(history.record(L"Settings", working, false)) << "no history yet";
    history.reset(working, false);
    // The state equals the one given to reset(), so no step is made, although the caller supplied
    // a name.
    EXPECT_FALSE(history.record(L"Settings", working, false));
    EXPECT_FALSE(history.canUndo());

    working.bassLevel = 1;
    history.record(L"Settings", working, false);
    working.actions.at(0, 2).setSoundAction(2);
    history.record(L"Edit Action", working, false);
    // Goes back over "Edit Action" only, which leaves one step to undo and one to redo.
    ASSERT_NE(history.undo(), nullptr);
    EXPECT_TRUE(history.canRedo());
    // Branches off from the state the undo arrived at, with bassLevel 1 but without the edited
    // action.
    ZoltConfig other = history.current()->config;
    other.RemoveFile(0);
    EXPECT_TRUE(history.record(L"Remove File", other, false));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoName(), L"Remove File");
    // "Settings" and "Remove File" remain. "Edit Action" was dropped when the new step was
    // recorded.
    EXPECT_EQ(history.stepCount(), 2u);

    // The pending erase alone is a change too.
    EXPECT_TRUE(history.record(L"Remove All Files", other, true));
}

TEST(UndoHistoryTest, MergedStepsMakeOneAndReturningToTheStartLeavesNone) {
    ZoltConfig working = Loaded();
    const ZoltConfig start = working;
    UndoHistory history;
    history.reset(working, false);
    // The last argument allows a step to merge with the one before it. Five records under one name
    // therefore leave a single step that ends at 5.
    for (int v = 1; v <= 5; ++v) {
        working.trebleLevel = v;
        history.record(L"Settings", working, false, true);
    }
    EXPECT_EQ(history.stepCount(), 1u);
    // Closes the current step, so the next record starts a new one even though its name and its
    // merge argument are the same.
    history.seal();
    working.trebleLevel = 9;
    history.record(L"Settings", working, false, true);
    EXPECT_EQ(history.stepCount(), 2u);
    // Moving back to where the merged step began takes the step away.
    working.trebleLevel = 5;
    // The loop ended at 5, so the second step now ends where it began and the count falls from 2
    // to 1.
    history.record(L"Settings", working, false, true);
    EXPECT_EQ(history.stepCount(), 1u);
    // The remaining step spans the whole loop, so one undo skips the values in between and lands
    // on the start.
    const WorkingState* s = history.undo();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Same(*s, start, false));
}

TEST(UndoHistoryTest, TheOldestStepsGoPastTheLimit) {
    ZoltConfig working = Loaded();
    UndoHistory history;
    history.reset(working, false);
    const size_t total = UndoHistory::MaxSteps + 20;
    for (size_t i = 1; i <= total; ++i) {
        // The two fields together hold i, so successive states differ even when the volume wraps:
        // 255 gives (255, 0), 256 gives (0, 1) and 257 gives (1, 1).
        working.startupVolume = static_cast<int>(i % 256);
        working.startupBrightnessAll = static_cast<int>(i / 256);
        history.record(L"Settings", working, false);
    }
    EXPECT_EQ(history.stepCount(), UndoHistory::MaxSteps);
    size_t undone = 0;
    while (history.undo()) ++undone;
    EXPECT_EQ(undone, UndoHistory::MaxSteps);
    // With MaxSteps + 20 records and only the last MaxSteps kept, the oldest state within reach is
    // the one after record 20, whose volume is 20 % 256 = 20.
    EXPECT_EQ(history.current()->config.startupVolume, 20);
}

TEST(UndoHistoryTest, ClearedHistoryOffersNothing) {
    UndoHistory history;
    history.reset(Loaded(), false);
    ZoltConfig working = Loaded();
    working.bassLevel = 3;
    history.record(L"Settings", working, false);
    // Unlike reset(), this leaves no state to start from, so the history is inactive and undo()
    // returns null.
    history.clear();
    EXPECT_FALSE(history.active());
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.undo(), nullptr);
    EXPECT_EQ(history.undoName(), L"");
}

}  // namespace

namespace {

// NameOfChange() gets only the two states and their flags, so the name has to come from the
// difference between them.
TEST(UndoHistoryTest, ChangesNobodyNamedGetTheNameOfWhatChanged) {
    const ZoltConfig start = Loaded();
    const struct {
        const wchar_t* expected;
        std::function<void(ZoltConfig&, bool&)> edit;
    } cases[] = {
        {L"Add File", [](ZoltConfig& c, bool&) { c.AddFile(test::MakeRecord("x.wav", test::Pattern(10))); }},
        {L"Remove File", [](ZoltConfig& c, bool&) { c.RemoveFile(2); }},
        {L"Remove All Files",
         [](ZoltConfig& c, bool& changed) {
             c.RemoveAllFiles();
             changed = true;
         }},
        {L"Replace File",
         [](ZoltConfig& c, bool&) { c.ReplaceFile(1, test::MakeRecord("y.wav", test::Pattern(10))); }},
        {L"File Attributes", [](ZoltConfig& c, bool&) { c.files[0].setRole(3); }},
        {L"Edit Action", [](ZoltConfig& c, bool&) { c.actions.at(3, 1).setSoundAction(2); }},
        {L"Clear Action", [](ZoltConfig& c, bool&) { c.actions.at(2, 3).reset(); }},
        {L"Edit Actions", [](ZoltConfig& c, bool&) { c.actions.reset(); }},
        // One control: named after it.
        {L"Midpoint Speed", [](ZoltConfig& c, bool&) { c.motors[0].midSpeed = 90; }},
        {L"Volume Change Beep", [](ZoltConfig& c, bool&) { c.volumeBeep = !c.volumeBeep; }},
        {L"Status LED", [](ZoltConfig& c, bool&) { c.statusLedOn = !c.statusLedOn; }},
        {L"Acceleration",
         [](ZoltConfig& c, bool&) {
             c.motors[0].acceleration = 12;
             c.motors[1].acceleration = 12;  // both motors: one control
         }},
        // Several at once (no control does that): one step of the page.
        {L"Motor Settings",
         [](ZoltConfig& c, bool&) {
             c.motors[0].midSpeed = 90;
             c.motors[0].acceleration = 14;
         }},
        {L"Settings",
         [](ZoltConfig& c, bool&) {
             c.bassLevel = 3;
             c.powerDownMode = 1;
         }},
    };
    for (const auto& row : cases) {
        // Every row edits its own copy of the start, so the difference holds that row's change and
        // nothing else.
        ZoltConfig after = start;
        bool changed = false;
        row.edit(after, changed);
        EXPECT_EQ(NameOfChange(start, false, after, changed), row.expected);
    }
}

// Changes of several controls become one step per
// control, in the pages' order, each leading on to the next.
TEST(UndoHistoryTest, ControlStepsSplitAChangeByControl) {
    ZoltConfig before;
    ZoltConfig after = before;
    after.statusLedOn = !before.statusLedOn;
    after.bassLevel = 4;
    after.motors[0].acceleration = 7;
    after.motors[1].acceleration = 7;
    const std::vector<ControlStep> steps = ControlSteps(before, after);
    // Three steps for four changed fields, because the acceleration of both motors belongs to one
    // control. The order is not that of the assignments above, where the status LED came first.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].name, L"Acceleration");
    EXPECT_TRUE(steps[0].continuous);
    EXPECT_EQ(steps[0].after.motors[1].acceleration, 7);
    // Each step's state holds the changes up to that step only: after the first, the bass level is
    // still the old one.
    EXPECT_EQ(steps[0].after.bassLevel, before.bassLevel);
    EXPECT_EQ(steps[1].name, L"Status LED");
    EXPECT_FALSE(steps[1].continuous);
    EXPECT_EQ(steps[2].name, L"Bass Level");
    // The last step must arrive at the full target, or applying the steps in turn would lose part
    // of the change.
    EXPECT_TRUE(steps[2].after.equals(after));
    // Anything else in the change: not the controls' alone.
    ZoltConfig other = after;
    other.irSensorMode = 1;
    // The split is all or nothing: one field outside the controls gives an empty list, not steps
    // for the part that is covered.
    EXPECT_TRUE(ControlSteps(before, other).empty());
    // Checking "Identical Motor Configurations" copies several fields at once.
    ZoltConfig differing = before;
    // Makes motor 1 differ in more than one field, so that copying motor 0 over it could be
    // mistaken for several controls.
    differing.motors[1].acceleration = 5;
    differing.motors[1].invertDirection = true;
    ZoltConfig identical = differing;
    identical.motors[1] = identical.motors[0];
    const std::vector<ControlStep> check = ControlSteps(differing, identical);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].name, L"Identical Motor Configurations");
}

// Steps of one control merge (a drag); a step of another control, or a
// sealed one, does not.
TEST(UndoHistoryTest, OnlyTheSameControlMerges) {
    ZoltConfig c;
    UndoHistory history;
    history.reset(c, false);
    for (int v = 1; v <= 5; ++v) {
        c.bassLevel = v;
        history.record(L"Bass Level", c, false, true);
    }
    EXPECT_EQ(history.stepCount(), 1u);
    // Merging is allowed here as well, but the name differs from the previous step's, so a second
    // step begins.
    c.trebleLevel = 2;
    history.record(L"Treble Level", c, false, true);
    EXPECT_EQ(history.stepCount(), 2u);
    // Name and merge argument stay the same from here on, so it is the seal alone that causes the
    // third step.
    history.seal();
    c.trebleLevel = 3;
    history.record(L"Treble Level", c, false, true);
    EXPECT_EQ(history.stepCount(), 3u);
}

}  // namespace
