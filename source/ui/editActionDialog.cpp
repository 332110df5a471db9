/*
 * Keeps a working copy of an action in step with the controls that edit it. The constructor fills
 * the lists, OnInitDialog shows the given action through the apply methods, and the choice
 * handlers call those methods with a new code. An apply method updates action_ before it builds
 * parameter controls from it. Parameter handlers write straight into action_, while light boxes,
 * motor output and file ids are collected by updateActionFromUI, which has to run before action_
 * is tested or returned. original_ and shown_ let OnOk tell an untouched dialog from an edited
 * one.
 */
#include "ui/editActionDialog.h"

#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "base/log.h"
#include "device/immediateCommand.h"
#include "device/zolt.h"
#include "model/vocabulary.h"
#include "ui/accessible.h"
#include "ui/addAudioFileDialog.h"
#include "ui/messageBox.h"
#include "ui/motorIndexSettingsDialog.h"
#include "ui/sliderMoves.h"
#include "ui/tabOrder.h"

namespace {

constexpr int MotorPlaces = 0;  // places_[0..2]: motor parameters 1 to 3
constexpr int LightPlaces = 3;  // places_[3..6]: light parameters 1 to 4
constexpr int SoundPlaces = 7;  // places_[7..11]: ids 1079 to 1083

// The sound parameter (0-based) that the place with this id edits: 1079
// parameter 1, 1080 parameter 3, 1081 parameter 2, 1082 parameter 4, 1083
// parameter 5.
int SoundParameterOfPlace(int id) {
    // Id 1080 gives index 1 and so parameters[1] = 2, the third sound parameter. The id must be
    // one of the five sound ids; parameterOf tests that before it calls.
    static const int parameters[5] = {0, 2, 1, 3, 4};
    return parameters[id - ID_SOUND_PARAM_1];
}

wxArrayString Texts(const std::vector<std::wstring>& texts) {
    wxArrayString array;
    for (const std::wstring& text : texts) array.Add(wxString(text));
    return array;
}

// Selects an entry when the choice has it; an entry it lacks selects nothing.
void Select(wxChoice* choice, int index) {
    if (index >= 0 && index < static_cast<int>(choice->GetCount())) {
        // SetSelection sends no choice event, so the apply methods can come here from inside a
        // choice handler without starting it again.
        if (choice->GetSelection() != index) choice->SetSelection(index);
    } else {
        choice->SetSelection(wxNOT_FOUND);
    }
}

// The file entry a file choice has selected, or nullptr.
const AudioFileClientData* SelectedFile(const wxChoice* choice) {
    const int index = choice->GetSelection();
    if (index == wxNOT_FOUND) return nullptr;
    // The cast holds because fillFileChoice attaches an AudioFileClientData to each entry it
    // appends.
    auto* data = static_cast<const AudioFileClientData*>(choice->GetClientObject(index));
    wxASSERT_MSG(data, "audioFileData");
    return data;
}

}  // namespace

// Only prepares the lists and places; showing the action is left to OnInitDialog. The Zolt is held
// by reference and must outlive the dialog.
EditActionDialog::EditActionDialog(wxWindow* parent, Zolt& zolt, const Action& action,
                                   const wxString& eventName)
    : ActionDialogTemplate(parent, wxID_ANY, wxS("Edit Action")),
      zolt_(zolt),
      action_(action),
      original_(action) {
    SetTitle(wxString(wxS("Edit Action")) + wxS(" - ") + eventName);

    for (int i = 0; i < 3; ++i)
        places_[MotorPlaces + i] = {ID_MOTOR_PARAM_1 + i, m_motorParamLabels[i], m_motorParamPlaces[i],
                                    nullptr};
    for (int i = 0; i < 4; ++i)
        places_[LightPlaces + i] = {ID_LIGHT_PARAM_1 + i, m_lightParamLabels[i], m_lightParamPlaces[i],
                                    nullptr};
    // The sound ids are read from the panels. SoundParameterOfPlace relies on them being the five
    // consecutive ids from ID_SOUND_PARAM_1.
    for (int i = 0; i < 5; ++i)
        places_[SoundPlaces + i] = {m_soundParamPlaces[i]->GetId(), m_soundParamLabels[i],
                                    m_soundParamPlaces[i], nullptr};
    for (ParameterPlace& place : places_) {
        place.label->Hide();
        place.panel->Hide();
    }

    // On a light-only device the motor and sound choices stay empty. With no output to select,
    // updateActionFromUI keeps the motor output the action came with.
    if (!hasMotorsAndAudio()) {
        m_motorPanel->Hide();
        m_motorLine->Hide();
    } else {
        // Entries are appended in code order from 0, so an entry's index is its action code. The
        // choice handlers pass GetSelection() on as the code; a gap or another order here would
        // store the wrong action.
        for (int code = 0; code <= 16; ++code) m_motorActionChoice->Append(wxString(motorActionName(code)));
        for (int output = 0; output <= 2; ++output)
            m_motorOutputChoice->Append(wxString(motorOutputName(output)));
    }

    for (int code = 0; code <= 2; ++code) m_lightActionChoice->Append(wxString(lightActionName(code)));
    m_activationChoice->Append(Texts(activationNames()));
    m_durationChoice->Append(Texts(activationDurationNames()));

    if (!hasMotorsAndAudio()) {
        m_audioPanel->Hide();
        m_audioLine->Hide();
    } else {
        for (int code = 0; code <= 13; ++code) m_soundActionChoice->Append(wxString(soundActionName(code)));
    }

    // Devices up to interface version 3.36 cannot run scripts.
    const int lastCommand = zolt_.status.runsScripts() ? RunScriptCommand : RunScriptCommand - 1;
    // When the script entry is left out, an action that already holds that command selects nothing
    // here, and updateActionFromUI then leaves the command unchanged.
    for (int code = 0; code <= lastCommand; ++code) m_commandChoice->Append(wxString(commandName(code)));

    m_durationLabel->Hide();
    m_durationChoice->Hide();

    // The parameter controls come and go with the chosen parts.
    KeepTabInTreeOrder(this);
}

bool EditActionDialog::hasMotorsAndAudio() const {
    return !zolt_.status.lightOnly();
}

wxWindow* EditActionDialog::ParameterControlAt(int placeId) const {
    for (const ParameterPlace& place : places_)
        if (place.id == placeId) return place.control;
    return nullptr;
}

EditActionDialog::ParameterPlace* EditActionDialog::findPlace(int id) {
    for (ParameterPlace& place : places_)
        if (place.id == id) return &place;
    return nullptr;
}

// The pointer refers into action_, so a handler writing through it edits the working copy
// directly. Motor and light ids map in order, ID_LIGHT_PARAM_1 + 2 giving lightParams[2]; sound
// ids go through the reordering table.
ActionParameter* EditActionDialog::parameterOf(int placeId) {
    if (placeId >= ID_MOTOR_PARAM_1 && placeId <= ID_MOTOR_PARAM_1 + 2)
        return &action_.motorParams[placeId - ID_MOTOR_PARAM_1];
    if (placeId >= ID_LIGHT_PARAM_1 && placeId <= ID_LIGHT_PARAM_1 + 3)
        return &action_.lightParams[placeId - ID_LIGHT_PARAM_1];
    if (placeId >= ID_SOUND_PARAM_1 && placeId <= ID_SOUND_PARAM_5)
        return &action_.soundParams[SoundParameterOfPlace(placeId)];
    return nullptr;
}

void EditActionDialog::relayout() {
    m_motorPanel->Layout();
    m_audioPanel->Layout();
    Layout();
    // The sections grow with the parameters their action has; the dialog grows
    // with them so that nothing is cut off.
    const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize size = GetSize();
    // The dialog grows here but never shrinks, each direction on its own: needing 500 by 400 at a
    // size of 450 by 420 gives 500 by 420.
    if (needed.x > size.x || needed.y > size.y) {
        SetSize(wxSize(std::max(needed.x, size.x), std::max(needed.y, size.y)));
        Layout();
    }
}

// The order of the steps matters. The light boxes are loaded before applyLightEffect, which
// overwrites them for some effects, and applyCommand follows the three parts because a nonzero
// command resets them.
void EditActionDialog::OnInitDialog(wxInitDialogEvent& event) {
    if (m_motorOutputChoice->GetCount() != 0) Select(m_motorOutputChoice, action_.motorOutput);
    applyMotorAction(action_.motorAction);
    applyLightAction(action_.lightAction);

    for (int i = 0; i < 8; ++i) m_lightChecks[i]->SetValue(action_.lights[i] != 0);
    bool all = true;
    for (uint8_t light : action_.lights) all = all && light != 0;
    m_allLightsCheck->SetValue(all);
    for (int i = 0; i < 2; ++i) m_motorLightChecks[i]->SetValue(action_.motorLights[i] != 0);

    // applyLightAction has filled the effect list but left it on the first entry, because the
    // action code did not change. The stored effect is selected and its controls are built here.
    // Combination entries count from FirstCombinationEffect, which is therefore index 0.
    if (action_.lightAction == LightIndividual || action_.lightAction == LightCombination) {
        int selectedIndex = action_.lightAction == LightCombination
                                ? action_.lightEffect - FirstCombinationEffect
                                : action_.lightEffect;
        if (selectedIndex < 0 || selectedIndex >= static_cast<int>(m_effectChoice->GetCount())) {
            // A record with an effect code this program does not know keeps
            // the effect of whatever the slot held before, which may belong to
            // the other light action: the first effect of the list takes its place.
            selectedIndex = 0;
            action_.setLightEffect(action_.lightAction == LightCombination ? FirstCombinationEffect : 0);
        }
        m_effectChoice->SetSelection(selectedIndex);
        applyLightEffect();
    }

    applySoundAction(action_.soundAction);
    applyCommand(action_.command);
    fillFileChoice(m_audioFileChoice, FileKind::Audio, action_.soundFile);
    fillFileChoice(m_scriptFileChoice, FileKind::Script, action_.scriptFile);
    // Only a Zolt on the bus can try an action out; offline mode's are not.
    m_testButton->Enable(zolt_.deviceIndex >= 0);
    relayout();
    // The action as the controls show it before any change: showing may
    // settle what a record left open (a file id, an unknown effect).
    const Action given = action_;
    // This writes into action_, so the result is moved to shown_ and action_ gets its earlier
    // value back. OnOk collects the controls in the same way, which makes its result comparable
    // with shown_.
    updateActionFromUI();
    shown_ = action_;
    action_ = given;
    event.Skip();
}

void EditActionDialog::applyMotorAction(int code) {
    if (m_motorActionChoice->GetCount() != 0) Select(m_motorActionChoice, code);
    m_motorActionDescription->SetLabel(wxString(motorActionDescription(code)));
    // Runs only for a new code, so showing a loaded action keeps its stored parameter values. It
    // has to come before the loop below, which builds the controls from the parameters as they
    // then stand.
    if (code != action_.motorAction) action_.setMotorAction(code);
    m_applyToLabel->Show(code != 0);
    m_motorOutputChoice->Show(code != 0);
    for (int i = 0; i < 3; ++i) buildParameterControl(places_[MotorPlaces + i], action_.motorParams[i]);
    relayout();
}

void EditActionDialog::OnMotorActionChoice(wxCommandEvent& event) {
    if (event.GetSelection() >= 0) applyMotorAction(event.GetSelection());
}

void EditActionDialog::applyLightAction(int code) {
    Select(m_lightActionChoice, code);
    m_lightActionDescription->SetLabel(wxString(lightActionDescription(code)));

    // effectList_ remembers the action the list was filled for, so switching to no light action
    // and back does not fill it again. Clear() also deletes the client data of the old entries,
    // which the choice owns.
    if ((code == LightIndividual || code == LightCombination) && code != effectList_) {
        m_effectChoice->Clear();
        const int first = code == LightIndividual ? 0 : FirstCombinationEffect;
        const int last = code == LightIndividual ? FirstCombinationEffect - 1 : 35;
        for (int effect = first; effect <= last; ++effect)
            m_effectChoice->Append(wxString(lightEffectName(effect)), new LightEffectClientData(effect));
        effectList_ = code;
        m_effectChoice->SetSelection(0);
        // The width measured for the previous texts must not be reused for the new ones.
        m_effectChoice->SetMinSize(wxDefaultSize);
        m_effectChoice->InvalidateBestSize();
    }

    // A real change starts with the first effect of the new list. lightAction is set first because
    // applyLightEffect reads it to decide whether the light boxes are enabled.
    if (code != action_.lightAction) {
        action_.lightAction = code;
        if (code == LightIndividual || code == LightCombination) {
            action_.setLightEffect(code == LightIndividual ? 0 : FirstCombinationEffect);
            m_effectChoice->SetSelection(0);
            applyLightEffect();
        }
    }

    const bool any = code != LightNone;
    m_effectLabel->Show(any);
    m_effectChoice->Show(any);
    m_effectDescription->Show(any);
    m_lightsLabel->Show(any);
    for (wxCheckBox* box : m_lightChecks) box->Show(any);
    m_allLightsCheck->Show(code == LightIndividual);
    for (wxCheckBox* box : m_motorLightChecks) box->Show(code == LightIndividual && hasMotorsAndAudio());

    // applyLightEffect does not run without a light action, so the parameter controls and
    // activation choices it manages are taken down here.
    if (!any) {
        for (int i = 0; i < 4; ++i) {
            places_[LightPlaces + i].label->Hide();
            destroyParameterControl(places_[LightPlaces + i]);
        }
        m_activationLabel->Hide();
        m_activationChoice->Hide();
        m_durationLabel->Hide();
        m_durationChoice->Hide();
    }
    relayout();
}

void EditActionDialog::OnLightActionChoice(wxCommandEvent& event) {
    if (event.GetSelection() >= 0) applyLightAction(event.GetSelection());
}

void EditActionDialog::OnLightEffectChoice(wxCommandEvent&) {
    const int index = m_effectChoice->GetSelection();
    if (index < 0) return;
    // The code comes from the entry's client data because an index in the Combination list is not
    // the effect code.
    auto* data = static_cast<LightEffectClientData*>(m_effectChoice->GetClientObject(index));
    wxASSERT_MSG(data, "lightEffectData");
    if (!data) return;
    // Choosing the current effect again leaves the parameter values already entered alone.
    if (data->effect == action_.lightEffect) return;
    action_.setLightEffect(data->effect);
    applyLightEffect();
}

void EditActionDialog::applyLightEffect() {
    const int effect = action_.lightEffect;
    m_effectDescription->SetLabel(wxString(lightEffectDescription(effect)));
    for (int i = 0; i < 3; ++i) buildParameterControl(places_[LightPlaces + i], action_.lightParams[i]);

    // An effect with an activation word shows the activation choice in place
    // of a fourth parameter.
    const int activation = action_.activationParameter();
    ParameterPlace& fourth = places_[LightPlaces + 3];
    // A negative index means the effect has no activation word. Otherwise it names the light
    // parameter that holds the word, and setActivationWord writes changes back to that same
    // parameter.
    if (activation < 0) {
        buildParameterControl(fourth, action_.lightParams[3]);
        m_activationLabel->Hide();
        m_activationChoice->Hide();
        m_durationLabel->Hide();
        m_durationChoice->Hide();
    } else {
        fourth.label->Hide();
        destroyParameterControl(fourth);
        showActivation(action_.lightParams[activation].value);
    }

    // Every Individual effect leaves the light boxes editable; of the Combination effects only
    // AlternatingFlashersEffect does.
    const bool selectable = action_.lightAction == LightIndividual || effect == AlternatingFlashersEffect;
    for (wxCheckBox* box : m_lightChecks) box->Enable(selectable);
    // These effects set the boxes instead of reading them. updateActionFromUI copies the boxes
    // later, and that is how the forced lights reach action_.
    if (effect >= 23 && effect <= 28) {
        for (wxCheckBox* box : m_lightChecks) box->SetValue(true);
        for (wxCheckBox* box : m_motorLightChecks) box->SetValue(false);
    }
    relayout();
}

void EditActionDialog::showActivation(int word) {
    m_activationLabel->Show();
    m_activationChoice->Show();
    // Bits 0 and 1 of the word hold the activation entry, bits 4 to 7 the duration entry. In a
    // word of 50 (0x32) these are 2 and 3. The duration is shown only for the timed activation.
    m_activationChoice->SetSelection(word & 3);
    const bool timed = (word & 3) == ActivationTurnOnForDuration;
    m_durationLabel->Show(timed);
    m_durationChoice->Show(timed);
    if (timed) m_durationChoice->SetSelection((word >> 4) & 0x0F);
}

void EditActionDialog::setActivationWord(int word) {
    const int parameter = action_.activationParameter();
    if (parameter >= 0) action_.lightParams[parameter].value = word;
}

void EditActionDialog::applySoundAction(int code) {
    if (m_soundActionChoice->GetCount() != 0) Select(m_soundActionChoice, code);
    m_soundActionDescription->SetLabel(wxString(soundActionDescription(code)));
    if (code != action_.soundAction) action_.setSoundAction(code);
    // Codes 0, 8, 11, 12 and 13 show no file list, and code 8 offers the index settings instead. A
    // new sound code without a file has to be added to this test.
    const bool usesFile = !(code == 0 || code == 8 || code == 11 || code == 12 || code == 13);
    m_audioFileLabel->Show(usesFile);
    m_audioFileChoice->Show(usesFile);
    m_addAudioButton->Show(usesFile);
    m_indexSettingsButton->Show(code == 8);
    // Place and parameter order differ: the second place is built from soundParams[2]. parameterOf
    // uses the same mapping, so an edit returns to the parameter that was shown.
    for (int i = 0; i < 5; ++i) {
        ParameterPlace& place = places_[SoundPlaces + i];
        buildParameterControl(place, action_.soundParams[SoundParameterOfPlace(place.id)]);
    }
    relayout();
}

void EditActionDialog::OnSoundActionChoice(wxCommandEvent& event) {
    if (event.GetSelection() >= 0) applySoundAction(event.GetSelection());
}

void EditActionDialog::applyCommand(int code) {
    Select(m_commandChoice, code);
    m_commandDescription->SetLabel(wxString(commandDescription(code)));
    action_.command = code;
    // A special command excludes the motor, light and sound parts. Resetting them through their
    // apply methods also removes their controls, and their choices then stay disabled until the
    // command is 0 again.
    if (code != 0) {
        applyMotorAction(0);
        applyLightAction(0);
        applySoundAction(0);
    }
    m_motorActionChoice->Enable(code == 0);
    m_lightActionChoice->Enable(code == 0);
    m_soundActionChoice->Enable(code == 0);
    const bool script = code == RunScriptCommand;
    m_scriptFileLabel->Show(script);
    m_scriptFileChoice->Show(script);
    m_addScriptButton->Show(script);
    relayout();
}

void EditActionDialog::OnSpecialCommandChoice(wxCommandEvent& event) {
    if (event.GetSelection() >= 0) applyCommand(event.GetSelection());
}

// Does no harm to a place without a control. The window is detached before it is destroyed so that
// the sizer keeps no item for it, and the cleared pointer tells buildParameterControl to add a
// control next time, not replace one.
void EditActionDialog::destroyParameterControl(ParameterPlace& place) {
    if (place.control) {
        place.panel->GetSizer()->Detach(place.control);
        place.control->Destroy();
        place.control = nullptr;
    }
    place.panel->Hide();
}

// Shows the value without changing it; the handlers bound below do the writing. They find the
// parameter through the event's id, so each control must be created with its place's id. Only the
// place's own panel is laid out here, and callers finish with relayout.
void EditActionDialog::buildParameterControl(ParameterPlace& place, const ActionParameter& parameter) {
    const int kind = parameter.kind;
    place.label->Show(kind != NoParameter);
    place.label->SetLabel(wxString(parameterLabel(kind)));
    const ParameterValues values = parameterValues(kind);
    if (kind == NoParameter || values.control == ParameterControl::NoControl) {
        destroyParameterControl(place);
        return;
    }

    wxWindow* control = nullptr;
    switch (values.control) {
        case ParameterControl::Slider: {
            auto* slider = new wxSlider(place.panel, place.id, parameter.value, values.minimum,
                                        values.maximum, wxDefaultPosition, wxSize(200, -1), wxSL_HORIZONTAL);
            BindSliderMoves(slider, &EditActionDialog::OnParameterSlider, this);
            control = slider;
            break;
        }
        case ParameterControl::SpinControl: {
            auto* spin =
                new wxSpinCtrl(place.panel, place.id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, values.minimum, values.maximum, parameter.value);
            // 100 pixels wide, or wider where the toolkit needs room for the
            // digits and both arrows.
            spin->SetMinSize(wxSize(std::max(100, spin->GetBestSize().x), -1));
            spin->Bind(wxEVT_SPINCTRL, &EditActionDialog::OnParameterSpin, this);
            control = spin;
            break;
        }
        case ParameterControl::CheckList: {
            auto* list = new wxCheckListBox(place.panel, place.id, wxDefaultPosition, wxSize(-1, 110),
                                            Texts(values.texts));
            // Bit i of the value belongs to entry i, so a value of 5 ticks entries 0 and 2.
            // OnParameterCheckList builds the value in the same way.
            for (unsigned i = 0; i < list->GetCount(); ++i) list->Check(i, (parameter.value >> i) & 1);
            list->Bind(wxEVT_CHECKLISTBOX, &EditActionDialog::OnParameterCheckList, this);
            control = list;
            break;
        }
        default: {
            auto* choice =
                new wxChoice(place.panel, place.id, wxDefaultPosition, wxDefaultSize, Texts(values.texts));
            // A stored value outside the list selects nothing and stays in the parameter until an
            // entry is picked.
            Select(choice, parameter.value);
            choice->Bind(wxEVT_CHOICE, &EditActionDialog::OnParameterChoice, this);
            control = choice;
            break;
        }
    }

    wxSizer* sizer = place.panel->GetSizer();
    // Replace gives the new control the old one's position in the sizer but does not delete the
    // old window, so that is destroyed separately.
    if (place.control) {
        sizer->Replace(place.control, control);
        place.control->Destroy();
    } else {
        sizer->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    place.control = control;
    // The label already has the text for the new kind at this point, so the accessible name agrees
    // with what is on screen.
    Accessible::SetName(control, Accessible::NameOfLabel(place.label->GetLabel()));
    place.panel->Show();
    place.panel->InvalidateBestSize();
    place.panel->Layout();
}

void EditActionDialog::OnParameterChoice(wxCommandEvent& event) {
    const int id = event.GetId();
    const int selection = event.GetSelection();
    if (selection < 0) return;
    // The activation and duration choices edit one shared word and have no parameter place of
    // their own, so they are handled before parameterOf is asked.
    if (id == ID_ACTIVATION) {
        // A new activation starts without a duration.
        setActivationWord(selection);
        const bool timed = selection == ActivationTurnOnForDuration;
        m_durationLabel->Show(timed);
        m_durationChoice->Show(timed);
        if (timed) m_durationChoice->SetSelection(0);
        relayout();
        return;
    }
    if (id == ID_ACTIVATION_DURATION) {
        // Duration entry 3 with activation entry 2 gives 3 << 4 | 2 = 50, the layout
        // showActivation reads. A missing selection is -1, which would set every bit of the word,
        // so it counts as 0.
        setActivationWord(selection << 4 | std::max(0, m_activationChoice->GetSelection()));
        return;
    }
    ActionParameter* parameter = parameterOf(id);
    if (!parameter) return;
    parameter->value = selection;
    // Selection 3 ticks boxes 0 to 4 and clears 5 to 7. Only the boxes change here; action_
    // receives the lights in updateActionFromUI.
    if (id >= ID_LIGHT_PARAM_1 && id <= ID_LIGHT_PARAM_1 + 3 && parameter->kind == Size) {
        // Size index s lights the first 8 - s lights.
        for (int i = 0; i < 8; ++i) m_lightChecks[i]->SetValue(i < 8 - selection);
        for (wxCheckBox* box : m_motorLightChecks) box->SetValue(false);
    }
}

void EditActionDialog::OnParameterSlider(wxScrollEvent& event) {
    auto* slider = dynamic_cast<wxSlider*>(event.GetEventObject());
    ActionParameter* parameter = parameterOf(event.GetId());
    if (slider && parameter) parameter->value = slider->GetValue();
    event.Skip();
}

void EditActionDialog::OnParameterSpin(wxSpinEvent& event) {
    if (ActionParameter* parameter = parameterOf(event.GetId())) parameter->value = event.GetPosition();
}

void EditActionDialog::OnParameterCheckList(wxCommandEvent& event) {
    auto* list = dynamic_cast<wxCheckListBox*>(event.GetEventObject());
    const int id = event.GetId();
    // Check lists are accepted from the first two light places only. The whole mask is then summed
    // afresh: entries 0 and 2 ticked give 1 + 4 = 5.
    if (!list || (id != ID_LIGHT_PARAM_1 && id != ID_LIGHT_PARAM_1 + 1)) return;
    int value = 0;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (list->IsChecked(i)) value += 1 << i;
    action_.lightParams[id - ID_LIGHT_PARAM_1].value = value;
}

void EditActionDialog::OnLightCheck(wxCommandEvent& event) {
    // Clearing one light also clears the box for all of them; ticking a light leaves that box as
    // it is.
    if (!event.IsChecked()) m_allLightsCheck->SetValue(false);
}

void EditActionDialog::OnAllLightsCheck(wxCommandEvent&) {
    for (wxCheckBox* box : m_lightChecks) box->SetValue(m_allLightsCheck->GetValue());
}

void EditActionDialog::fillFileChoice(wxChoice* choice, FileKind kind, int selectedId) {
    choice->Clear();
    int selected = 0;
    for (const FileRecord& record : zolt_.workingConfig.files) {
        if (record.empty() || record.kind() != kind) continue;
        // The count before Append is the index the new entry gets. An id that is not in the list
        // leaves the first file selected. With no files there is no selection, and the action
        // keeps its file id.
        if (record.id == selectedId) selected = static_cast<int>(choice->GetCount());
        choice->Append(wxString(record.displayName()), new AudioFileClientData(record.id));
    }
    if (choice->GetCount() != 0) choice->SetSelection(selected);
}

void EditActionDialog::addFile(FileKind kind) {
    AddAudioFileDialog dialog(this, zolt_, kind, EmptyFileId);
    if (dialog.ShowModal() == wxID_OK) {
        // The record enters workingConfig at once, whichever way the action dialog is closed
        // later. Only the list of the added kind is filled again, with the new file selected.
        const int id = zolt_.workingConfig.AddFile(dialog.Record());
        // A full file table leaves the list as it was.
        if (id != EmptyFileId) {
            fillFileChoice(kind == FileKind::Audio ? m_audioFileChoice : m_scriptFileChoice, kind, id);
        }
    }
}

void EditActionDialog::OnAddAudioFile(wxCommandEvent&) {
    addFile(FileKind::Audio);
}

void EditActionDialog::OnAddScriptFile(wxCommandEvent&) {
    addFile(FileKind::Script);
}

void EditActionDialog::OnIndexSettings(wxCommandEvent&) {
    MotorIndexSettingsDialog dialog(this, zolt_);
    dialog.ShowModal();
}

void EditActionDialog::updateActionFromUI() {
    // The part codes, the light effect and the parameters are already in action_, put there by the
    // handlers. A choice without a selection leaves its field as it was.
    if (m_commandChoice->GetSelection() != wxNOT_FOUND) action_.command = m_commandChoice->GetSelection();
    if (m_motorOutputChoice->GetSelection() != wxNOT_FOUND)
        action_.motorOutput = m_motorOutputChoice->GetSelection();
    for (int i = 0; i < 8; ++i) action_.lights[i] = m_lightChecks[i]->GetValue() ? 1 : 0;
    for (int i = 0; i < 2; ++i) action_.motorLights[i] = m_motorLightChecks[i]->GetValue() ? 1 : 0;

    // The ids are taken whatever the action, so an action may carry the id of
    // a file shown in a hidden list.
    if (const AudioFileClientData* data = SelectedFile(m_audioFileChoice)) action_.soundFile = data->fileId;
    if (const AudioFileClientData* data = SelectedFile(m_scriptFileChoice)) action_.scriptFile = data->fileId;

    // Parameters the edited action does not use must not carry the bytes of
    // the record it was loaded from into the new one. An action left as it
    // was keeps its record byte for byte.
    if (!(action_ == original_)) action_.clearUnusedParameters();
}

void EditActionDialog::OnTestAction(wxCommandEvent&) {
    Log::LogHeading("Test Event");
    // Collecting first makes the test run what the controls show. The dialog stays open and
    // action_ keeps the collected values.
    updateActionFromUI();
    const ResultCode result = ExecuteActionNow(zolt_, action_);
    if (result != Result::Success)
        ShowMessageBox(wxString(ResultMessage(result)), wxS("Message"), wxOK | wxCENTRE, this);
}

// Going through the apply methods changes action_ and the controls together. applyCommand(0) also
// enables the three part choices again after a special command.
void EditActionDialog::OnClearAction(wxCommandEvent&) {
    applyMotorAction(0);
    applyLightAction(0);
    applySoundAction(0);
    applyCommand(0);
}

void EditActionDialog::OnOk(wxCommandEvent&) {
    // An action whose file id is not in the list is shown with the first file. If nothing else is
    // touched, the collected action equals shown_, and the caller gets the original with its own
    // id back.
    updateActionFromUI();
    // Nothing changed in the dialog: the action stays as it was given.
    if (action_ == shown_) action_ = original_;
    EndDialog(wxID_OK);
}
