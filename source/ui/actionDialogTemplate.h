// Layout of the Edit Action dialog: the motor, light, audio and special command
// sections with their choices, descriptions and parameter places, and one
// virtual handler per kind of event. The handlers here only let the event go
// on; EditActionDialog derives from this class and overrides them.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <array>

// Window ids of the dialog. Controls not listed here use wxID_ANY; OK and
// Cancel use wxID_OK and wxID_CANCEL.
enum ActionDialogId {
    ID_MOTOR_PARAM_1 = 1069,  // to 1071
    ID_ALL_LIGHTS = 1072,
    ID_LIGHT_PARAM_1 = 1073,  // to 1076
    ID_ACTIVATION = 1077,
    ID_ACTIVATION_DURATION = 1078,
    ID_SOUND_PARAM_1 = 1079,
    ID_SOUND_PARAM_3 = 1080,
    ID_SOUND_PARAM_2 = 1081,
    ID_SOUND_PARAM_4 = 1082,
    ID_SOUND_PARAM_5 = 1083,
};

class ActionDialogTemplate : public wxDialog {
  public:
    explicit ActionDialogTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                                  const wxString& title = wxS("Edit Action"),
                                  const wxPoint& pos = wxDefaultPosition,
                                  const wxSize& size = wxSize(606, 584),
                                  long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    // --- Controls, in creation order ---------------------------------------------
    // Motor section.
    wxPanel* m_motorPanel = nullptr;
    wxStaticText* m_motorActionLabel = nullptr;
    wxChoice* m_motorActionChoice = nullptr;
    wxStaticText* m_motorActionDescription = nullptr;
    wxStaticText* m_applyToLabel = nullptr;
    wxChoice* m_motorOutputChoice = nullptr;
    std::array<wxStaticText*, 3> m_motorParamLabels{};
    std::array<wxPanel*, 3> m_motorParamPlaces{};  // ids 1069 to 1071
    wxStaticLine* m_motorLine = nullptr;

    // Light section.
    wxStaticText* m_lightActionLabel = nullptr;
    wxChoice* m_lightActionChoice = nullptr;
    wxStaticText* m_lightActionDescription = nullptr;
    wxStaticText* m_effectLabel = nullptr;
    wxChoice* m_effectChoice = nullptr;
    wxStaticText* m_effectDescription = nullptr;
    wxStaticText* m_lightsLabel = nullptr;
    std::array<wxCheckBox*, 8> m_lightChecks{};
    wxCheckBox* m_allLightsCheck = nullptr;
    std::array<wxCheckBox*, 2> m_motorLightChecks{};  // "A", "B"
    std::array<wxStaticText*, 4> m_lightParamLabels{};
    std::array<wxPanel*, 4> m_lightParamPlaces{};  // ids 1073 to 1076
    wxStaticText* m_activationLabel = nullptr;
    wxChoice* m_activationChoice = nullptr;
    wxStaticText* m_durationLabel = nullptr;
    wxChoice* m_durationChoice = nullptr;
    wxStaticLine* m_lightLine = nullptr;

    // Audio section.
    wxPanel* m_audioPanel = nullptr;
    wxStaticText* m_soundActionLabel = nullptr;
    wxChoice* m_soundActionChoice = nullptr;
    wxStaticText* m_soundActionDescription = nullptr;
    wxStaticText* m_audioFileLabel = nullptr;
    wxChoice* m_audioFileChoice = nullptr;
    wxButton* m_addAudioButton = nullptr;
    // In the order of the layout: Param1, Param3, Param2, Param4, Param5
    // (ids 1079 to 1083).
    std::array<wxStaticText*, 5> m_soundParamLabels{};
    std::array<wxPanel*, 5> m_soundParamPlaces{};
    wxButton* m_indexSettingsButton = nullptr;
    wxStaticLine* m_audioLine = nullptr;

    // Special command section.
    wxStaticText* m_commandLabel = nullptr;
    wxChoice* m_commandChoice = nullptr;
    wxStaticText* m_commandDescription = nullptr;
    wxStaticText* m_scriptFileLabel = nullptr;
    wxChoice* m_scriptFileChoice = nullptr;
    wxButton* m_addScriptButton = nullptr;

    // Buttons.
    wxButton* m_testButton = nullptr;
    wxButton* m_clearButton = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    // Event handlers, in slot order; each lets the event go on.
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnMotorActionChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLightActionChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLightEffectChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLightCheck(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAllLightsCheck(wxCommandEvent& event) { event.Skip(); }
    virtual void OnParameterChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSoundActionChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddAudioFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnIndexSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSpecialCommandChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddScriptFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTestAction(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClearAction(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }

  private:
    void CreateMotorSection(wxSizer* top);
    void CreateLightSection(wxSizer* top);
    void CreateAudioSection(wxSizer* top);
    void CreateCommandSection(wxSizer* top);
    void CreateButtons(wxSizer* top);
    // Names for assistive technologies where the label is elsewhere or says
    // too little.
    void NameControls();
    void ConnectEvents();
};
