// The Edit Action dialog: edits one action of a Zolt's table (its special
// command, or its motor, light and sound parts with their parameters). Each
// section shows only the controls its action uses; each parameter gets the
// control of its kind when the action changes. The caller takes GetAction()
// after OK.
#pragma once

#include <wx/clntdata.h>

#include <array>

#include "model/actionTable.h"
#include "model/fileRecord.h"
#include "ui/actionDialogTemplate.h"

class Zolt;

// The light effect code of an entry of the effect choice.
class LightEffectClientData : public wxClientData {
  public:
    explicit LightEffectClientData(int effect) : effect(effect) {}
    int effect;
};

// The file id of an entry of the audio or script file choice.
class AudioFileClientData : public wxClientData {
  public:
    explicit AudioFileClientData(int fileId) : fileId(fileId) {}
    int fileId;
};

class EditActionDialog : public ActionDialogTemplate {
  public:
    // The effect choice holds nothing yet, the Individual or the Combination effects.
    enum EffectList { NoEffects = 0, IndividualEffects = 1, CombinationEffects = 2 };

    EditActionDialog(wxWindow* parent, Zolt& zolt, const Action& action, const wxString& eventName);

    const Action& GetAction() const { return action_; }
    int CurrentEffectList() const { return effectList_; }
    // The value control inside the parameter place with this id, or nullptr.
    wxWindow* ParameterControlAt(int placeId) const;

    void applyMotorAction(int code);
    void applyLightAction(int code);
    void applyLightEffect();
    void applySoundAction(int code);
    void applyCommand(int code);
    void updateActionFromUI();

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnMotorActionChoice(wxCommandEvent& event) override;
    void OnLightActionChoice(wxCommandEvent& event) override;
    void OnLightEffectChoice(wxCommandEvent& event) override;
    void OnLightCheck(wxCommandEvent& event) override;
    void OnAllLightsCheck(wxCommandEvent& event) override;
    void OnParameterChoice(wxCommandEvent& event) override;
    void OnSoundActionChoice(wxCommandEvent& event) override;
    void OnAddAudioFile(wxCommandEvent& event) override;
    void OnIndexSettings(wxCommandEvent& event) override;
    void OnSpecialCommandChoice(wxCommandEvent& event) override;
    void OnAddScriptFile(wxCommandEvent& event) override;
    void OnTestAction(wxCommandEvent& event) override;
    void OnClearAction(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;
    virtual void OnParameterSlider(wxScrollEvent& event);
    virtual void OnParameterSpin(wxSpinEvent& event);
    virtual void OnParameterCheckList(wxCommandEvent& event);

  private:
    // One parameter's place: the panel with the control id, the label in front
    // of it and the value control built for the parameter's kind.
    struct ParameterPlace {
        int id = 0;
        wxStaticText* label = nullptr;
        wxPanel* panel = nullptr;
        wxWindow* control = nullptr;
    };

    void buildParameterControl(ParameterPlace& place, const ActionParameter& parameter);
    void destroyParameterControl(ParameterPlace& place);
    ParameterPlace* findPlace(int id);
    // The parameter a place edits, or nullptr.
    ActionParameter* parameterOf(int placeId);
    void fillFileChoice(wxChoice* choice, FileKind kind, int selectedId);
    void addFile(FileKind kind);
    void showActivation(int word);
    void setActivationWord(int word);
    bool hasMotorsAndAudio() const;
    // Lays the dialog out again, growing it when its contents need more room.
    void relayout();

    Zolt& zolt_;
    Action action_;
    const Action original_;  // as the dialog was given it
    Action shown_;           // as the controls showed it before any change
    int effectList_ = NoEffects;
    std::array<ParameterPlace, 12> places_{};
};
