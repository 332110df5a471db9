// The Edit Action dialog: each section shows the controls its action needs,
// parameters get the control of their kind, and the test button sends the
// encoded action to the Zolt.
#include <wx/checklst.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "appTestSupport.h"
#include "audioFiles.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "model/vocabulary.h"
#include "ui/addAudioFileDialog.h"
#include "ui/editActionDialog.h"
#include "ui/motorIndexSettingsDialog.h"

namespace {

using test::ExpectMessage;
using test::SeenMessage;

// Reads the boxes in array order, so position i of the result belongs to box i and a whole row can
// be compared with an expected vector in one EXPECT_EQ.
std::vector<bool> Checked(const std::array<wxCheckBox*, 8>& boxes) {
    std::vector<bool> states;
    for (wxCheckBox* box : boxes) states.push_back(box->GetValue());
    return states;
}

// A Zolt as the dialog sees it: a model, an interface version and files.
struct ZoltFixture {
    // Open() takes it by reference, so one fixture can serve several dialogs in turn: files added
    // between two of them appear in the lists of the second.
    Zolt zolt;
    // The defaults give a model with motor, light and sound sections and the lowest minor version
    // tested here that offers Run Script. 0x36 drops that command; product codes 0x2701 and 0x1701
    // drop the motor and sound sections.
    explicit ZoltFixture(int productCode = 0xA216, int icdMinor = 0x37) {
        zolt.status.productCode = productCode;
        zolt.status.icdMajor = 3;
        zolt.status.icdMinor = icdMinor;
        zolt.status.flags = ZoltFlag::Ready;
    }
    // Fills the record at index `id` and gives it the same number as its id, so `id` has to be a
    // valid index into the file records, and a second call with the same id overwrites the first.
    // The attributes are written only for a script; a sound keeps those the record already had.
    void addFile(int id, const char* name, bool script) {
        FileRecord& r = zolt.workingConfig.files[id];
        r.id = id;
        r.setName(name);
        r.size = 4096;
        if (script) r.attributes = 0x1080;
    }
};

// Opens the dialog on a bare Zolt, without main window or device. The dialog is never run modally:
// tests work its controls directly and read the result with GetAction(), so one dialog can be
// taken through many states.
class EditActionDialogTest : public ::testing::Test {
  protected:
    // Destroy() on a top-level window only schedules the deletion, so the events are processed
    // afterwards to have it really gone before the next test starts. Nothing is destroyed when a
    // test has already closed its dialog and set the pointer to null.
    ~EditActionDialogTest() override {
        if (dialog) dialog->Destroy();
        test::ProcessPendingEvents(1);
    }

    // Replaces the pointer without closing the dialog it held, so a test that opens a second one
    // destroys the first beforehand. InitDialog() is called by hand because it normally comes from
    // ShowModal(), which these tests do not use.
    EditActionDialog& Open(const Action& action, Zolt& zolt) {
        dialog = new EditActionDialog(nullptr, zolt, action, "Left Button");
        dialog->InitDialog();
        return *dialog;
    }

    // The dialog the destructor still has to close, or null for none. A test that destroys its
    // dialog sets this to null or opens another at once, so that the same window is not destroyed
    // twice.
    EditActionDialog* dialog = nullptr;

  private:
    // As a member it lives from before the test body until after the destructor's body, so it also
    // covers the closing of the dialog.
    test::WxAssertsFail wxAsserts_;
};

TEST_F(EditActionDialogTest, TitleNamesTheEventAndListsHoldTheVocabulary) {
    ZoltFixture z;
    EditActionDialog& d = Open(Action(), z.zolt);
    EXPECT_EQ(d.GetTitle(), "Edit Action - Left Button");
    // Counts include the entry at index 0, which stands for no action: of 17 motor entries the
    // last is index 16, of 14 sound entries the last is index 13. Other tests choose by these
    // indexes, so a new entry in the middle of a list would shift them.
    EXPECT_EQ(d.m_motorActionChoice->GetCount(), 17u);
    EXPECT_EQ(d.m_motorOutputChoice->GetString(2), "Motors A and B");
    EXPECT_EQ(d.m_lightActionChoice->GetCount(), 3u);
    EXPECT_EQ(d.m_activationChoice->GetString(3), "Turn On for Duration");
    EXPECT_EQ(d.m_durationChoice->GetString(11), "45 sec");
    EXPECT_EQ(d.m_soundActionChoice->GetCount(), 14u);
    EXPECT_EQ(d.m_commandChoice->GetString(d.m_commandChoice->GetCount() - 1), "Run Script");
    // An empty action shows only the four action choices.
    EXPECT_FALSE(d.m_applyToLabel->IsShown());
    EXPECT_FALSE(d.m_effectChoice->IsShown());
    EXPECT_FALSE(d.m_activationChoice->IsShown());
    EXPECT_FALSE(d.m_audioFileChoice->IsShown());
    EXPECT_FALSE(d.m_scriptFileChoice->IsShown());
    // Walks the ids themselves, so it covers the motor and sound places and whatever ids lie
    // between them. ParameterControlAt() gives null for a place that has no control at the moment.
    for (int id = ID_MOTOR_PARAM_1; id <= ID_SOUND_PARAM_5; ++id)
        EXPECT_EQ(d.ParameterControlAt(id), nullptr) << id;
}

TEST_F(EditActionDialogTest, SpecialCommandClearsAndDisablesTheParts) {
    ZoltFixture z;
    Action a;
    // All three parts are filled in, so that the command chosen below has something to clear in
    // each.
    a.setMotorAction(3);
    a.lightAction = LightIndividual;
    a.setLightEffect(5);
    a.lights[0] = 1;
    a.setSoundAction(1);
    EditActionDialog& d = Open(a, z.zolt);
    // Proves that a parameter control was there to begin with; without this the null checks after
    // the command would also pass for a dialog that never made any.
    ASSERT_NE(d.ParameterControlAt(ID_MOTOR_PARAM_1), nullptr);

    // The index in the list is also the command code: choosing entry 4 gives command 4.
    test::Choose(d.m_commandChoice, 4);  // Lights Off
    EXPECT_EQ(d.GetAction().command, 4);
    EXPECT_EQ(d.GetAction().motorAction, 0);
    EXPECT_EQ(d.GetAction().lightAction, 0);
    EXPECT_EQ(d.GetAction().soundAction, 0);
    EXPECT_FALSE(d.m_motorActionChoice->IsEnabled());
    EXPECT_FALSE(d.m_lightActionChoice->IsEnabled());
    EXPECT_FALSE(d.m_soundActionChoice->IsEnabled());
    EXPECT_EQ(d.m_commandDescription->GetLabel(), "Turn all lights off.");
    for (int id : {ID_MOTOR_PARAM_1, ID_LIGHT_PARAM_1, ID_SOUND_PARAM_1, ID_SOUND_PARAM_2})
        EXPECT_EQ(d.ParameterControlAt(id), nullptr) << id;

    // Entry 0 takes the command away again. The part choices become usable, but what the command
    // cleared stays cleared, so the action is now entirely empty.
    test::Choose(d.m_commandChoice, 0);
    EXPECT_TRUE(d.m_motorActionChoice->IsEnabled());
    EXPECT_TRUE(d.m_lightActionChoice->IsEnabled());
    EXPECT_TRUE(d.m_soundActionChoice->IsEnabled());
    EXPECT_TRUE(d.GetAction().isEmpty()) << "the parts do not come back";

    // The constant serves as a list index here, which works because index and code agree and the
    // fixture's version lists this command.
    test::Choose(d.m_commandChoice, RunScriptCommand);
    EXPECT_TRUE(d.m_scriptFileChoice->IsShown());
    EXPECT_TRUE(d.m_addScriptButton->IsShown());
}

TEST_F(EditActionDialogTest, IndividualToCombinationGivesLinearSweepWithDisabledBoxes) {
    ZoltFixture z;
    Action a;
    a.lightAction = LightIndividual;
    a.setLightEffect(0);
    a.lights[1] = 1;
    EditActionDialog& d = Open(a, z.zolt);
    EXPECT_TRUE(d.m_allLightsCheck->IsShown());
    EXPECT_TRUE(d.m_motorLightChecks[0]->IsShown());
    EXPECT_TRUE(d.m_activationChoice->IsShown()) << "On/Off carries the activation word";

    test::Choose(d.m_lightActionChoice, LightCombination);
    // A reference to the dialog's own action, so the checks below see the edited state and not a
    // copy taken earlier.
    const Action& edited = d.GetAction();
    EXPECT_EQ(d.CurrentEffectList(), EditActionDialog::CombinationEffects);
    EXPECT_EQ(d.m_effectChoice->GetStringSelection(), "Linear Sweep");
    EXPECT_EQ(edited.lightEffect, 20);
    // Each row is a parameter kind and the value it starts with when the effect is chosen. For
    // these kinds the value is also the index selected in the choice, so {FadeFactor, 6} means
    // both a stored 6 and entry 6 selected.
    const int expected[4][2] = {{Period, 2}, {FadeFactor, 6}, {Size, 0}, {SweepStyle, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(edited.lightParams[i].kind, expected[i][0]) << i;
        EXPECT_EQ(edited.lightParams[i].value, expected[i][1]) << i;
        // The ids of the light parameters follow one another, so parameter i is found at
        // ID_LIGHT_PARAM_1 + i. The cast also checks the type of control: it yields null for a
        // slider or spin control as well as for an empty place.
        auto* choice = dynamic_cast<wxChoice*>(d.ParameterControlAt(ID_LIGHT_PARAM_1 + i));
        ASSERT_NE(choice, nullptr) << i;
        EXPECT_EQ(choice->GetSelection(), expected[i][1]) << i;
        EXPECT_EQ(d.m_lightParamLabels[i]->GetLabel(), wxString(parameterLabel(expected[i][0])));
    }
    // The boxes stay visible to show which lights the sweep uses, but the user cannot change them:
    // its Size parameter decides, as the size preset test shows.
    for (wxCheckBox* box : d.m_lightChecks) {
        EXPECT_TRUE(box->IsShown());
        EXPECT_FALSE(box->IsEnabled());
    }
    EXPECT_FALSE(d.m_allLightsCheck->IsShown());
    EXPECT_FALSE(d.m_motorLightChecks[0]->IsShown());
    EXPECT_FALSE(d.m_activationChoice->IsShown());
}

TEST_F(EditActionDialogTest, SetBrightnessShowsASliderAndNoActivation) {
    ZoltFixture z;
    Action a;
    a.lightAction = LightIndividual;
    a.setLightEffect(3);
    a.lights[0] = 1;
    EditActionDialog& d = Open(a, z.zolt);
    // In the list of individual effects the index is the effect code itself, unlike the
    // combination list, which starts at code 20.
    test::Choose(d.m_effectChoice, 19);
    auto* slider = dynamic_cast<wxSlider*>(d.ParameterControlAt(ID_LIGHT_PARAM_1));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 255);
    // 127 is the value a newly chosen effect starts with, about the middle of 0 to 255; the action
    // loaded above had another effect and so no brightness to show.
    EXPECT_EQ(slider->GetValue(), 127);
    EXPECT_FALSE(d.m_activationChoice->IsShown());
    EXPECT_FALSE(d.m_durationChoice->IsShown());
    EXPECT_EQ(d.m_effectDescription->GetLabel(), "Set brightness to specefied level.");

    // The action has to follow the slider at once, without OK or updateActionFromUI().
    test::Slide(slider, 200);
    EXPECT_EQ(d.GetAction().lightParams[0].value, 200);
}

TEST_F(EditActionDialogTest, ActivationAndDurationEditTheActivationWord) {
    ZoltFixture z;
    Action a;
    a.lightAction = LightIndividual;
    // For this effect the activation word sits in the fourth parameter, lightParams[3]. Its low
    // four bits hold the activation and the next four the duration index.
    a.setLightEffect(8);
    a.lights[0] = 1;
    EditActionDialog& d = Open(a, z.zolt);
    EXPECT_FALSE(d.m_durationChoice->IsShown());

    // Activation 3, "Turn On for Duration", is what brings up the duration choice. It starts at
    // entry 0, so the word is 0 << 4 | 3 = 0x03; entry 5 then makes it 5 << 4 | 3 = 0x53.
    test::Choose(d.m_activationChoice, 3);
    EXPECT_TRUE(d.m_durationChoice->IsShown());
    EXPECT_EQ(d.m_durationChoice->GetStringSelection(), "0.5 sec");
    EXPECT_EQ(d.GetAction().lightParams[3].value, 0x03);
    test::Choose(d.m_durationChoice, 5);
    EXPECT_EQ(d.GetAction().lightParams[3].value, 0x53);

    // Leaving activation 3 clears the duration too: the word becomes 0 and not 0x50, so no unseen
    // duration stays behind in the action.
    test::Choose(d.m_activationChoice, 0);
    EXPECT_FALSE(d.m_durationChoice->IsShown());
    EXPECT_EQ(d.GetAction().lightParams[3].value, 0);

    // Alternating Flashers keeps the word in parameter 5; a loaded word shows
    // its activation and duration.
    Action flashers;
    flashers.lightAction = LightCombination;
    flashers.setLightEffect(AlternatingFlashersEffect);
    // 0x73 is duration index 7 and activation 3. Choosing duration 2 below replaces the upper four
    // bits only, 2 << 4 | 3 = 0x23.
    flashers.lightParams[4].value = 0x73;
    // Open() is about to overwrite the pointer, so the first dialog is closed here; `d` must not
    // be used from this point on.
    dialog->Destroy();
    EditActionDialog& f = Open(flashers, z.zolt);
    EXPECT_EQ(f.m_activationChoice->GetSelection(), 3);
    EXPECT_EQ(f.m_durationChoice->GetSelection(), 7);
    EXPECT_TRUE(f.m_lightChecks[0]->IsEnabled()) << "effect 30 carries its lights";
    test::Choose(f.m_durationChoice, 2);
    EXPECT_EQ(f.GetAction().lightParams[4].value, 0x23);
}

TEST_F(EditActionDialogTest, SizePresetsAndStyleEffectsSetTheLightBoxes) {
    ZoltFixture z;
    Action a;
    a.lightAction = LightCombination;
    a.setLightEffect(20);
    EditActionDialog& d = Open(a, z.zolt);
    // The index is not the number of lights: in these rows entry n lights the first 8 - n boxes,
    // so entry 3 gives 5 and entry 4 gives 4. Entry 0, all eight, comes in the middle to show that
    // boxes turned off by one size are turned on again by the next.
    const struct {
        int size;
        std::vector<bool> lit;
    } sizes[] = {
        {3, {true, true, true, true, true, false, false, false}},  // "5 lights"
        {0, {true, true, true, true, true, true, true, true}},
        {4, {true, true, true, true, false, false, false, false}},
    };
    // Size is the third parameter of this effect, hence the offset of 2.
    auto* size = dynamic_cast<wxChoice*>(d.ParameterControlAt(ID_LIGHT_PARAM_1 + 2));
    ASSERT_NE(size, nullptr);
    for (const auto& c : sizes) {
        test::Choose(size, c.size);
        EXPECT_EQ(Checked(d.m_lightChecks), c.lit) << size->GetStringSelection();
        EXPECT_EQ(d.GetAction().lightParams[2].value, c.size);
    }
    EXPECT_EQ(size->GetString(3), "5 lights");

    // The combination list begins with effect code 20, so code 28 is at index 8. The last size
    // above left only four boxes checked; all eight being checked now shows that the effect itself
    // sets them.
    test::Choose(d.m_effectChoice, 28 - 20);  // Traffic Lights
    EXPECT_EQ(Checked(d.m_lightChecks), std::vector<bool>(8, true));
    for (wxCheckBox* box : d.m_lightChecks) EXPECT_FALSE(box->IsEnabled());
}

TEST_F(EditActionDialogTest, AllBoxFollowsAndSetsTheLights) {
    ZoltFixture z;
    Action a;
    a.lightAction = LightIndividual;
    a.setLightEffect(1);
    // With all lights set in the loaded action, the All box opens checked. That is the only way
    // besides a click on it that this test finds it checked.
    a.lights.fill(1);
    EditActionDialog& d = Open(a, z.zolt);
    EXPECT_TRUE(d.m_allLightsCheck->GetValue());
    test::Check(d.m_lightChecks[4], false);
    EXPECT_FALSE(d.m_allLightsCheck->GetValue());
    test::Check(d.m_lightChecks[4], true);
    EXPECT_FALSE(d.m_allLightsCheck->GetValue()) << "checking a box never checks All";
    // All works in both directions. Four of the steps here matter in order: box 4 is checked again
    // first, so every light is on while All is off, and only then is All set off and on.
    test::Check(d.m_allLightsCheck, false);
    EXPECT_EQ(Checked(d.m_lightChecks), std::vector<bool>(8, false));
    test::Check(d.m_allLightsCheck, true);
    EXPECT_EQ(Checked(d.m_lightChecks), std::vector<bool>(8, true));
}

TEST_F(EditActionDialogTest, CommandListDependsOnTheInterfaceVersion) {
    // The major version is 3 in each case, so the minor alone decides. 0x36 and 0x37 are the two
    // sides of the limit, and 0x20 shows that a much older version gets the same nine commands as
    // 0x36.
    const struct {
        int icdMinor;
        unsigned count;
        const char* last;
    } cases[] = {{0x36, 9, "Exit Lockout"}, {0x37, 10, "Run Script"}, {0x20, 9, "Exit Lockout"}};
    for (const auto& c : cases) {
        ZoltFixture z(0xA216, c.icdMinor);
        EditActionDialog& d = Open(Action(), z.zolt);
        EXPECT_EQ(d.m_commandChoice->GetCount(), c.count) << c.icdMinor;
        EXPECT_EQ(d.m_commandChoice->GetString(d.m_commandChoice->GetCount() - 1), c.last);
        // Each round needs a dialog of its own because the version differs. The pointer is set to
        // null so that neither the next Open() nor the destructor deals with a window already on
        // its way out.
        dialog->Destroy();
        dialog = nullptr;
    }
    // A loaded script action on a device that cannot run scripts selects no
    // command and keeps it.
    ZoltFixture old(0xA216, 0x36);
    Action script;
    script.command = RunScriptCommand;
    script.scriptFile = 3;
    EditActionDialog& d = Open(script, old.zolt);
    // With nothing selected, reading the controls back must leave the command as it is. Treating
    // wxNOT_FOUND as a code, or as entry 0, would lose the script action merely by opening and
    // closing the dialog.
    EXPECT_EQ(d.m_commandChoice->GetSelection(), wxNOT_FOUND);
    d.updateActionFromUI();
    EXPECT_EQ(d.GetAction().command, RunScriptCommand);
}

TEST_F(EditActionDialogTest, LightOnlyModelsHideMotorAndAudio) {
    for (int product : {0x2701, 0x1701}) {
        ZoltFixture z(product);
        Action a;
        a.lightAction = LightIndividual;
        a.setLightEffect(0);
        a.lights[0] = 1;
        EditActionDialog& d = Open(a, z.zolt);
        // Shown and laid out for real, so that the checks also hold after the first layout and not
        // just after InitDialog().
        d.Show();
        test::ProcessPendingEvents();
        EXPECT_FALSE(d.m_motorPanel->IsShown()) << product;
        EXPECT_FALSE(d.m_motorLine->IsShown());
        EXPECT_FALSE(d.m_audioPanel->IsShown());
        EXPECT_FALSE(d.m_audioLine->IsShown());
        EXPECT_FALSE(d.m_motorLightChecks[0]->IsShown());
        EXPECT_FALSE(d.m_motorLightChecks[1]->IsShown());
        EXPECT_TRUE(d.m_allLightsCheck->IsShown());
        // Reading the controls back must skip the hidden motor section; a selection left in its
        // output choice would otherwise end up in an action for a Zolt without motors.
        d.updateActionFromUI();
        EXPECT_EQ(d.GetAction().motorOutput, 0);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(EditActionDialogTest, FileChoicesListTheirKindAndKeepTheIdWhenEmpty) {
    ZoltFixture z;
    Action a;
    a.setSoundAction(1);
    // No file has this id. While the list is empty there is nothing to select, so reading the
    // controls back has to keep 17 and not replace it with a default.
    a.soundFile = 17;
    {
        EditActionDialog& d = Open(a, z.zolt);
        EXPECT_EQ(d.m_audioFileChoice->GetCount(), 0u);
        d.updateActionFromUI();
        EXPECT_EQ(d.GetAction().soundFile, 17);
        dialog->Destroy();
        dialog = nullptr;
    }
    z.addFile(0, "Horn", false);
    z.addFile(3, "Blink", true);
    z.addFile(5, "Engine", false);
    EditActionDialog& d = Open(a, z.zolt);
    // Ids 0 and 5 are sounds and id 3 is a script, so each list holds only its own kind and
    // positions differ from ids: "Engine" is at position 1 with id 5.
    ASSERT_EQ(d.m_audioFileChoice->GetCount(), 2u);
    EXPECT_EQ(d.m_audioFileChoice->GetString(1), "Engine");
    EXPECT_EQ(d.m_audioFileChoice->GetSelection(), 0) << "an id no file holds selects the first";
    ASSERT_EQ(d.m_scriptFileChoice->GetCount(), 1u);
    EXPECT_EQ(d.m_scriptFileChoice->GetString(0), "Blink");

    // SetSelection() sends no event, so the action does not learn of "Engine" yet; only the later
    // updateActionFromUI() reads it.
    d.m_audioFileChoice->SetSelection(1);
    test::Choose(d.m_soundActionChoice, 3);  // Play Multiple Times
    EXPECT_EQ(d.GetAction().soundFile, 0) << "a new sound action starts without a file";
    auto* repeat = dynamic_cast<wxSpinCtrl*>(d.ParameterControlAt(ID_SOUND_PARAM_1));
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->GetMin(), 1);
    EXPECT_EQ(repeat->GetMax(), 100);
    d.updateActionFromUI();
    // Position 1 is turned back into file id 5. The script list is read in the same pass, which is
    // why the script id becomes 3 although no script command is chosen.
    EXPECT_EQ(d.GetAction().soundFile, 5) << "the selected file is taken again";
    EXPECT_EQ(d.GetAction().scriptFile, 3);
}

TEST_F(EditActionDialogTest, ParameterControlsFollowTheirKinds) {
    ZoltFixture z;
    EditActionDialog& d = Open(Action(), z.zolt);

    test::Choose(d.m_soundActionChoice, 8);  // Motor Indexed Playback
    EXPECT_TRUE(d.m_indexSettingsButton->IsShown());
    EXPECT_FALSE(d.m_audioFileChoice->IsShown());
    // The place of a control and the kind of parameter expected there, in the order the sound
    // action uses its five parameters. The number of entries is compared with the vocabulary for
    // that kind, so a control made for a wrong kind shows up by its length.
    const struct {
        int place;
        int kind;
    } places[] = {{ID_SOUND_PARAM_1, Motor},
                  {ID_SOUND_PARAM_2, VolumeModulation},
                  {ID_SOUND_PARAM_3, IndexSpeed},
                  {ID_SOUND_PARAM_4, StartupShutdown},
                  {ID_SOUND_PARAM_5, StartupOverride}};
    for (const auto& p : places) {
        auto* choice = dynamic_cast<wxChoice*>(d.ParameterControlAt(p.place));
        ASSERT_NE(choice, nullptr) << p.place;
        EXPECT_EQ(choice->GetCount(), parameterValues(p.kind).texts.size()) << p.place;
    }
    test::Choose(dynamic_cast<wxChoice*>(d.ParameterControlAt(ID_SOUND_PARAM_3)), 1);
    EXPECT_EQ(d.GetAction().soundParams[2].value, 1) << "place 1080 edits parameter 3";

    // Going from five parameters to two has to remove the controls left over, which the null check
    // on the third place covers.
    test::Choose(d.m_soundActionChoice, 5);  // Speed Modulated Amplitude: Motor, Gain
    auto* gain = dynamic_cast<wxSpinCtrl*>(d.ParameterControlAt(ID_SOUND_PARAM_2));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetMin(), -100);
    EXPECT_EQ(gain->GetValue(), 50);
    EXPECT_EQ(d.ParameterControlAt(ID_SOUND_PARAM_3), nullptr);
    // The range starts at -100, so the value has to reach the action with its sign.
    test::Type(gain, -30);
    EXPECT_EQ(d.GetAction().soundParams[1].value, -30);

    test::Choose(d.m_soundActionChoice, 13);  // Set Volume
    // The volume is the second parameter of this action, so its slider is looked up at the second
    // place, not the first.
    auto* volume = dynamic_cast<wxSlider*>(d.ParameterControlAt(ID_SOUND_PARAM_2));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetValue(), 127);

    // Status Indicator: two check lists whose items are the value's bits.
    test::Choose(d.m_lightActionChoice, LightIndividual);
    test::Choose(d.m_effectChoice, 16);
    auto* source = dynamic_cast<wxCheckListBox*>(d.ParameterControlAt(ID_LIGHT_PARAM_1));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsChecked(0));
    EXPECT_FALSE(source->IsChecked(1));
    // Check() changes the box without sending an event, so the event a click would cause is built
    // by hand and names item 5. Bit 0 was already set, which gives 1 | 1 << 5 = 33.
    source->Check(5);
    wxCommandEvent toggled(wxEVT_CHECKLISTBOX, source->GetId());
    toggled.SetInt(5);
    toggled.SetEventObject(source);
    source->HandleWindowEvent(toggled);
    EXPECT_EQ(d.GetAction().lightParams[0].value, 1 | 1 << 5);
    EXPECT_NE(dynamic_cast<wxCheckListBox*>(d.ParameterControlAt(ID_LIGHT_PARAM_1 + 1)), nullptr);

    // Motor parameters: Oscillate has three, Set Servo Position one.
    test::Choose(d.m_motorActionChoice, 11);
    EXPECT_TRUE(d.m_applyToLabel->IsShown());
    for (int i = 0; i < 3; ++i) EXPECT_NE(d.ParameterControlAt(ID_MOTOR_PARAM_1 + i), nullptr) << i;
    EXPECT_EQ(d.m_motorParamLabels[2]->GetLabel(), "Motor Off Period:");
    // From three parameters to one: the second control has to go and its label has to be hidden,
    // or the text would stand beside an empty place.
    test::Choose(d.m_motorActionChoice, 16);
    EXPECT_EQ(d.m_motorParamLabels[0]->GetLabel(), "Position:");
    EXPECT_EQ(d.ParameterControlAt(ID_MOTOR_PARAM_1 + 1), nullptr);
    EXPECT_FALSE(d.m_motorParamLabels[1]->IsShown());

    // Clear has to empty every part and remove the controls of the motor, light and sound actions
    // chosen above, not only reset their values.
    test::Click(d.m_clearButton);
    EXPECT_TRUE(d.GetAction().isEmpty());
    for (int id = ID_MOTOR_PARAM_1; id <= ID_SOUND_PARAM_5; ++id)
        EXPECT_EQ(d.ParameterControlAt(id), nullptr) << id;
}

// A record whose effect code belongs to neither list, decoded over a slot that
// held a combination effect, opens on the first effect instead of failing.
TEST_F(EditActionDialogTest, UnknownLoadedEffectOpensOnTheFirstEffect) {
    ZoltFixture z;
    Action slot;
    // Code 25 is a combination effect. Decoding a record with an unknown code changes the light
    // action but leaves this old code in place, which makes the mismatch the test is after.
    slot.lightAction = LightCombination;
    slot.setLightEffect(25);
    ActionRecord record{};
    record[4] = 0x7F;  // individual, unknown code
    record[5] = 0x01;
    slot.decode(record);
    // These two establish the state under test: an individual light action with effect code 25,
    // which the list of individual effects does not hold. The dialog then falls back to entry 0
    // and stores effect 0.
    ASSERT_EQ(slot.lightAction, LightIndividual);
    ASSERT_EQ(slot.lightEffect, 25);
    EditActionDialog& d = Open(slot, z.zolt);
    EXPECT_EQ(d.m_effectChoice->GetSelection(), 0);
    EXPECT_EQ(d.GetAction().lightEffect, 0);
}

// OK without a change gives the action back as it was given, whatever the
// controls settled in showing it (so the edit leaves no undo step).
TEST_F(EditActionDialogTest, OkWithoutAChangeKeepsTheAction) {
    ZoltFixture z;
    z.addFile(0, "Horn", false);
    z.addFile(1, "Intro", true);
    Action sound;
    sound.setSoundAction(1);
    sound.soundFile = 0;
    Action lights;
    lights.lightAction = LightIndividual;
    lights.setLightEffect(2);
    lights.lights = {1, 0, 1, 0, 0, 0, 0, 1};
    // The hardest case of the four: the test above shows the dialog settling on the first effect
    // for such a code, yet OK without an edit has to return what was loaded.
    Action unknownEffect;
    ActionRecord record{};
    record[4] = 0x7F;  // individual, unknown code
    record[5] = 0x01;
    unknownEffect.decode(record);
    const struct {
        const char* name;
        Action action;
    } actions[] = {
        {"empty", Action()},
        {"sound", sound},
        {"lights", lights},
        {"unknown effect", unknownEffect},
    };
    for (const auto& entry : actions) {
        SCOPED_TRACE(entry.name);
        EditActionDialog& d = Open(entry.action, z.zolt);
        // OK reads the controls back, so this is where a value they settled on by themselves could
        // slip into the action.
        test::Click(d.m_okButton);
        EXPECT_TRUE(d.GetAction() == entry.action);
        d.Destroy();
        dialog = nullptr;
        test::ProcessPendingEvents(1);
    }
    // A change still counts.
    EditActionDialog& d = Open(Action(), z.zolt);
    // SetValue() sends no event, so the dialog hears nothing until OK. The change therefore proves
    // that OK compares the controls themselves and does not rely on having been notified.
    d.m_lightChecks[1]->SetValue(true);
    test::Click(d.m_okButton);
    EXPECT_EQ(d.GetAction().lights[1], 1);
}

// At its size every text of the dialog is whole, whatever the sections show.
TEST_F(EditActionDialogTest, NothingIsCutOffForTheLargestActions) {
    ZoltFixture z;
    z.addFile(0, "A rather long file name here", false);
    // Chosen to fill the sections: the first has three motor parameters, an activation with a
    // duration (0x53) and five sound parameters; the second a combination effect with a sound
    // file; the third the two check lists of Status Indicator; the last the script controls.
    std::vector<Action> actions(4);
    actions[0].setMotorAction(11);
    actions[0].lightAction = LightIndividual;
    actions[0].setLightEffect(4);
    actions[0].lights[0] = 1;
    actions[0].lightParams[3].value = 0x53;
    actions[0].setSoundAction(8);
    actions[1].lightAction = LightCombination;
    actions[1].setLightEffect(24);
    actions[1].setSoundAction(3);
    actions[2].lightAction = LightIndividual;
    actions[2].setLightEffect(16);
    actions[2].lights[0] = 1;
    actions[2].setSoundAction(5);
    actions[3].command = RunScriptCommand;
    // The toolkit reports layout trouble on standard error, so that is captured for the whole life
    // of each dialog. Closing it and processing the events belong inside the lambda, so that
    // messages from the teardown are caught as well.
    const std::string output = test::StandardErrorOf([&] {
        for (const Action& a : actions) {
            EditActionDialog& d = Open(a, z.zolt);
            d.Show();
            // The sizes and texts are measured only after the pending events, when the window has
            // been laid out.
            test::ProcessPendingEvents();
            EXPECT_GE(d.GetSize().x, 606);
            EXPECT_GE(d.GetSize().y, 584);
            test::ExpectTextsFit(&d);
            test::ExpectControlsWhole(&d);
            dialog->Destroy();
            dialog = nullptr;
            test::ProcessPendingEvents(1);
        }
    });
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
}

// Test Action against a connected Zolt.
class EditActionDialogOnDevice : public test::MainWindowTest {};

TEST_F(EditActionDialogOnDevice, TestActionSendsTheEncodedRecordAndReportsFailure) {
    bus.addDevice();
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    auto* logger = new test::RecordingLogger();
    // Owns the logger for the length of the test, while Log::CurrentLogger merely points to it.
    // That pointer is set back to null further down, before the owner goes out of scope.
    std::unique_ptr<test::RecordingLogger> owned(logger);
    Log::CurrentLogger = logger;

    // A "Set Speed Timed" as loaded from a record, Duration 6 ("5 sec").
    Action timed;
    timed.setMotorAction(4);
    timed.motorOutput = 1;
    timed.setSoundAction(1);
    Action a;
    // Encoding and decoding gives the action the form it has when it comes from a Zolt, so the
    // dialog starts from loaded values.
    a.decode(timed.encode());
    auto* d = new EditActionDialog(&f, f.CurrentZolt(), a, "Left Button");
    d->InitDialog();
    EXPECT_TRUE(d->m_testButton->IsEnabled());
    test::Choose(dynamic_cast<wxChoice*>(d->ParameterControlAt(ID_MOTOR_PARAM_1 + 1)),
                 1);  // Duration "1 sec"
    // Only the difference counts, so requests sent while the window opened do not matter.
    const size_t before = bus.device(0).requestsFor(Cmd::ExecuteAction).size();
    EXPECT_NO_DIALOG(test::Click(d->m_testButton));
    const auto sent = bus.device(0).requestsFor(Cmd::ExecuteAction);
    ASSERT_EQ(sent.size(), before + 1);
    const ActionRecord record = d->GetAction().encode();
    // The request has one byte in front of the encoded action, so the comparison starts at offset
    // 1. Byte 3 of the record, the duration, is therefore byte 4 of the request.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), sent.back().bytes.begin() + 1));
    EXPECT_EQ(sent.back().bytes[1 + 3], 1) << "the edited duration alone";
    ASSERT_FALSE(logger->headings.empty());
    EXPECT_EQ(logger->headings.back(), "Test Event");
    Log::CurrentLogger = nullptr;

    // With the limit set to the number of commands already handled, the Zolt stops answering from
    // the next one on, so the click has to end in an error message.
    bus.device(0).faults.silentAfter = bus.device(0).commandCount;
    SeenMessage seen;
    wxTEST_DIALOG(test::Click(d->m_testButton), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, wxString(ResultMessage(2)));
    EXPECT_TRUE(f.CurrentZolt().workingConfig.actions.at(0, 1).isEmpty()) << "the slot is not changed";
    d->Destroy();
    // Lets the Zolt answer again before the window is closed.
    bus.device(0).faults.silentAfter = -1;
}

TEST_F(EditActionDialogOnDevice, TestActionIsDisabledOffline) {
    bus.addDevice();
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    {
        // The inner block ends this dialog before the mode changes, so the second one is opened
        // entirely offline and finds the button state for itself.
        EditActionDialog d(&f, f.CurrentZolt(), Action(), "Left Button");
        d.InitDialog();
        EXPECT_TRUE(d.m_testButton->IsEnabled());
    }
    f.ToggleOfflineMode();
    ASSERT_TRUE(OfflineMode);
    EditActionDialog d(&f, f.CurrentZolt(), Action(), "Left Button");
    d.InitDialog();
    EXPECT_FALSE(d.m_testButton->IsEnabled());
}

// The two "&Add..." buttons add a file through the Add File dialog and select
// it; the index settings button opens the motor index settings.
class EditActionDialogFiles : public test::MainWindowTest {};

TEST_F(EditActionDialogFiles, AddButtonsAddAndSelectTheNewFile) {
    bus.addDevice();
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    test::ScratchDirectory folder;
    // The file is listed without its extension: "Lights.txt" becomes "Lights", the name looked up
    // below.
    const std::string path = folder.file("Lights.txt");
    const std::string script = "light 1 on\n";
    test::WriteBytes(path, std::vector<uint8_t>(script.begin(), script.end()));

    Action a;
    a.command = RunScriptCommand;
    auto* d = new EditActionDialog(&f, f.CurrentZolt(), a, "Left Button");
    d->InitDialog();
    ASSERT_EQ(d->m_scriptFileChoice->GetCount(), 0u);
    // Cancelled: nothing added.
    wxTEST_DIALOG(test::Click(d->m_addScriptButton),
                  test::DriveDialog<AddAudioFileDialog>([](AddAudioFileDialog& add) {
                      EXPECT_EQ(add.GetTitle(), "Add Script File");
                      test::Click(add.m_cancelButton);
                  }));
    EXPECT_EQ(d->m_scriptFileChoice->GetCount(), 0u);
    EXPECT_EQ(f.CurrentZolt().workingConfig.MemoryUsed(), 0u);

    wxTEST_DIALOG(test::Click(d->m_addScriptButton),
                  test::DriveDialog<AddAudioFileDialog>([&](AddAudioFileDialog& add) {
                      EXPECT_EQ(add.GetParent(), d);
                      // A dialog within a dialog: this runs inside the script for Add File, so the
                      // file dialog opened by Browse needs its own expectation, which answers with
                      // the path.
                      wxTEST_DIALOG(test::Click(add.m_browseButton), test::ExpectFile(path));
                      test::Click(add.m_okButton);
                  }));
    ASSERT_EQ(d->m_scriptFileChoice->GetCount(), 1u);
    EXPECT_EQ(d->m_scriptFileChoice->GetStringSelection(), "Lights");
    const int id = f.CurrentZolt().workingConfig.FindFileByName(L"Lights");
    ASSERT_GE(id, 0);
    d->updateActionFromUI();
    // The new file has to be selected and not just listed, since reading the controls back takes
    // the id from the selection.
    EXPECT_EQ(d->GetAction().scriptFile, id);

    // With every record taken the list stays as it was.
    ZoltConfig& config = f.CurrentZolt().workingConfig;
    // Fills only the empty records and leaves "Lights" alone. The ids from 100 up mark the
    // fillers, and the loop after the dialog goes by them to empty those records again.
    for (int i = 0; i < MaxFiles; ++i)
        if (config.files[i].empty()) {
            config.files[i].id = 100 + i;       // any id other than 255 takes the record;
            config.files[i].attributes = 0x80;  // scripts, which a refilled list would show
        }
    wxTEST_DIALOG(test::Click(d->m_addScriptButton),
                  test::DriveDialog<AddAudioFileDialog>([&](AddAudioFileDialog& add) {
                      wxTEST_DIALOG(test::Click(add.m_browseButton), test::ExpectFile(path));
                      test::Click(add.m_okButton);
                  }));
    EXPECT_EQ(d->m_scriptFileChoice->GetCount(), 1u);
    EXPECT_EQ(d->m_scriptFileChoice->GetStringSelection(), "Lights");
    for (int i = 0; i < MaxFiles; ++i)
        if (config.files[i].id >= 100) config.files[i].reset();

    // Back to no command first, because a special command disables the choices of the parts.
    test::Choose(d->m_commandChoice, 0);
    test::Choose(d->m_soundActionChoice, 8);
    bool opened = false;
    wxTEST_DIALOG(test::Click(d->m_indexSettingsButton),
                  test::DriveDialog<MotorIndexSettingsDialog>([&](MotorIndexSettingsDialog& index) {
                      opened = true;
                      EXPECT_EQ(index.GetParent(), d);
                      test::Click(index.m_cancelButton);
                  }));
    EXPECT_TRUE(opened);
    d->Destroy();
}

// One part chosen after the dialog opened on an empty action.
struct ChosenPart {
    const char* name;
    // Run after the dialog is shown, so the parameter controls it brings up are created later than
    // their neighbours. Creation order alone would then put them last in the Tab order.
    std::function<void(EditActionDialog&)> choose;
};

// Tab visits every control the dialog shows, once, in reading order, also the
// parameter controls of a part chosen after it opened.
TEST_F(EditActionDialogTest, TabReachesEveryShownControlInReadingOrder) {
    ZoltFixture z;
    z.addFile(0, "Horn", false);
    z.addFile(1, "Lights", true);
    const ChosenPart parts[] = {
        {"motor Oscillate", [](EditActionDialog& d) { test::Choose(d.m_motorActionChoice, 11); }},
        {"light Status Indicator",
         [](EditActionDialog& d) {
             test::Choose(d.m_lightActionChoice, LightIndividual);
             test::Choose(d.m_effectChoice, 16);
         }},
        {"light with activation",
         [](EditActionDialog& d) {
             test::Choose(d.m_lightActionChoice, LightIndividual);
             test::Choose(d.m_effectChoice, 4);
         }},
        {"light Combination",
         [](EditActionDialog& d) { test::Choose(d.m_lightActionChoice, LightCombination); }},
        {"sound Motor Indexed Playback", [](EditActionDialog& d) { test::Choose(d.m_soundActionChoice, 8); }},
        {"sound Speed Modulated Amplitude",
         [](EditActionDialog& d) { test::Choose(d.m_soundActionChoice, 5); }},
        {"sound Set Volume", [](EditActionDialog& d) { test::Choose(d.m_soundActionChoice, 13); }},
        {"sound with a file", [](EditActionDialog& d) { test::Choose(d.m_soundActionChoice, 3); }},
        {"all three parts",
         [](EditActionDialog& d) {
             test::Choose(d.m_motorActionChoice, 16);
             test::Choose(d.m_lightActionChoice, LightIndividual);
             test::Choose(d.m_soundActionChoice, 5);
         }},
        {"Run Script", [](EditActionDialog& d) { test::Choose(d.m_commandChoice, RunScriptCommand); }},
    };
    for (const ChosenPart& part : parts) {
        SCOPED_TRACE(part.name);
        EditActionDialog& d = Open(Action(), z.zolt);
        d.Show();
        test::ProcessPendingEvents();
        // Events are processed before and after this step, so the dialog is on screen when the
        // part is chosen and laid out again before its controls are collected.
        part.choose(d);
        test::ProcessPendingEvents();
        std::vector<wxWindow*> expected;
        test::CollectWorkable(&d, expected);
        // The walk starts at the command choice, which need not be the first control in reading
        // order; the rotation below makes up for that.
        const std::vector<wxWindow*> walk = test::TabWalk(d.m_commandChoice);
        std::string seen;
        for (wxWindow* stop : walk) seen += test::Describe(stop).ToStdString() + "; ";
        for (wxWindow* control : expected)
            EXPECT_EQ(std::count(walk.begin(), walk.end(), control), 1) << test::Describe(control) << "\n"
                                                                        << seen;
        // The loop above finds controls that are skipped or visited twice; this one finds stops
        // that should not be there, such as a hidden or disabled control.
        for (wxWindow* stop : walk)
            EXPECT_NE(std::find(expected.begin(), expected.end(), stop), expected.end())
                << "stray stop: " << test::Describe(stop);
        // From the first control of the dialog to the last, in reading order.
        std::vector<wxWindow*> order(walk);
        const auto first = std::find(order.begin(), order.end(), expected.front());
        // Turns the round so that it begins with the first control: a walk of C, D, A, B becomes
        // A, B, C, D. If that control was never reached the order stays as walked, and the count
        // above has already reported it.
        std::rotate(order.begin(), first == order.end() ? order.begin() : first, order.end());
        for (size_t i = 1; i < order.size(); ++i)
            EXPECT_TRUE(test::ReadsAfter(order[i - 1], order[i]))
                << test::Describe(order[i]) << " after " << test::Describe(order[i - 1]);
        // Shift+Tab goes back, from the first control round to the last.
        expected.front()->SetFocus();
        // Lets the focus arrive before the key is sent; the simulated key goes to whatever has the
        // focus at that moment.
        test::ProcessPendingEvents();
        wxUIActionSimulator().Char(WXK_TAB, wxMOD_SHIFT);
        test::ProcessPendingEvents();
        EXPECT_EQ(wxWindow::FindFocus(), expected.back()) << test::Describe(expected.back());
        dialog->Destroy();
        dialog = nullptr;
        test::ProcessPendingEvents(1);
    }
}

}  // namespace
