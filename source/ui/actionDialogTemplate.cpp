/*
 * Builds the dialog's controls and stacks the sections from top to bottom in one vertical sizer,
 * with a line after each of the first three. The constructor passes that sizer to one Create
 * method per section, which stores its controls in the members and appends its part, so the call
 * order sets both the screen order and the tab order. NameControls and ConnectEvents use those
 * members unchecked and therefore run after the last Create call. The lists start empty and the
 * parameter places are bare panels, to be filled by the code that uses the dialog.
 */
#include "ui/actionDialogTemplate.h"

#include "ui/accessible.h"
#include "ui/dialogButtons.h"

namespace {

// Border in pixels around labels, controls and whole sections. The separator lines and the bottom
// buttons use 5 instead.
constexpr int Gap = 3;

// A label in front of a control, vertically centred.
wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text) {
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    sizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    return label;
}

// A placeholder panel that holds the value control of one parameter.
wxPanel* AddPlace(wxWindow* parent, wxSizer* sizer, int id) {
    // The panel gets its own sizer at once, so a value control can be added later without touching
    // the grid around it. It has no border of its own, and its id tells the places apart.
    auto* place = new wxPanel(parent, id);
    place->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    sizer->Add(place, 0, wxALIGN_CENTER_VERTICAL);
    return place;
}

// Two label-and-control pairs per row.
wxFlexGridSizer* ParameterGrid() {
    // The 4 is the number of columns; rows are added as items arrive, filling each row from left
    // to right. Each label must therefore be followed by exactly one item, or all later pairs
    // shift by a cell. The gaps are 0 because the labels and controls bring their own borders.
    auto* grid = new wxFlexGridSizer(4, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    return grid;
}

}  // namespace

ActionDialogTemplate::ActionDialogTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    // The user can shrink the dialog only to this size, slightly below the default of 606 by 584.
    SetMinSize(wxSize(600, 500));
    auto* top = new wxBoxSizer(wxVERTICAL);
    CreateMotorSection(top);
    m_motorLine = new wxStaticLine(this, wxID_ANY);
    top->Add(m_motorLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    CreateLightSection(top);
    m_lightLine = new wxStaticLine(this, wxID_ANY);
    top->Add(m_lightLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    CreateAudioSection(top);
    m_audioLine = new wxStaticLine(this, wxID_ANY);
    top->Add(m_audioLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    CreateCommandSection(top);
    // Takes up the spare height when the dialog grows, which keeps the button row at the bottom
    // edge and the sections together at the top.
    top->AddStretchSpacer(1);
    CreateButtons(top);
    NameControls();
    SetSizer(top);
    // Arranges the controls within the size the dialog was given; the dialog is not resized to fit
    // its contents.
    Layout();
    Centre(wxBOTH);
    ConnectEvents();
}

// The controls are children of m_motorPanel, not of the dialog, so hiding or disabling the panel
// affects the whole section. The top sizer sees only the panel, and the panel's own sizer places
// what is inside.
void ActionDialogTemplate::CreateMotorSection(wxSizer* top) {
    m_motorPanel = new wxPanel(this, wxID_ANY);
    auto* section = new wxBoxSizer(wxVERTICAL);

    auto* actionRow = new wxBoxSizer(wxHORIZONTAL);
    m_motorActionLabel = AddLabel(m_motorPanel, actionRow, wxS("Motor Action:"));
    m_motorActionChoice = new wxChoice(m_motorPanel, wxID_ANY);
    actionRow->Add(m_motorActionChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_motorActionDescription = new wxStaticText(m_motorPanel, wxID_ANY, wxS("Motor Action Description"));
    actionRow->Add(m_motorActionDescription, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(actionRow, 0, wxEXPAND);

    auto* grid = ParameterGrid();
    m_applyToLabel = AddLabel(m_motorPanel, grid, wxS("Apply to:"));
    m_motorOutputChoice = new wxChoice(m_motorPanel, wxID_ANY);
    grid->Add(m_motorOutputChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    // With "Apply to" as the first pair, the grid gets two rows: "Apply to" and the first
    // parameter, then the second and third. The ids are counted up from ID_MOTOR_PARAM_1, giving
    // 1069 to 1071, so these values must stay consecutive and unused by other controls.
    for (int i = 0; i < 3; ++i) {
        m_motorParamLabels[i] = AddLabel(m_motorPanel, grid, wxS("Motor Param:"));
        m_motorParamPlaces[i] = AddPlace(m_motorPanel, grid, ID_MOTOR_PARAM_1 + i);
    }
    section->Add(grid, 0, wxEXPAND);

    m_motorPanel->SetSizer(section);
    top->Add(m_motorPanel, 0, wxEXPAND | wxALL, Gap);
}

// Unlike the motor and audio sections, this one has no panel: its controls are direct children of
// the dialog, so hiding or disabling the section means handling each control.
void ActionDialogTemplate::CreateLightSection(wxSizer* top) {
    auto* section = new wxBoxSizer(wxVERTICAL);

    auto* actionRow = new wxBoxSizer(wxHORIZONTAL);
    m_lightActionLabel = AddLabel(this, actionRow, wxS("Light Action:"));
    m_lightActionChoice = new wxChoice(this, wxID_ANY);
    actionRow->Add(m_lightActionChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_lightActionDescription = new wxStaticText(this, wxID_ANY, wxS("Light Action Description"));
    actionRow->Add(m_lightActionDescription, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(actionRow, 0, wxEXPAND);

    auto* effectRow = new wxBoxSizer(wxHORIZONTAL);
    m_effectLabel = AddLabel(this, effectRow, wxS("Effect:"));
    m_effectChoice = new wxChoice(this, wxID_ANY);
    effectRow->Add(m_effectChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_effectDescription = new wxStaticText(this, wxID_ANY, wxS("Light Effect Description"));
    effectRow->Add(m_effectDescription, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(effectRow, 0, wxEXPAND);

    auto* lightsRow = new wxBoxSizer(wxHORIZONTAL);
    m_lightsLabel = AddLabel(this, lightsRow, wxS("Lights:"));
    // The index is one less than the number shown: m_lightChecks[0] is the box labelled "1".
    for (int i = 0; i < 8; ++i) {
        m_lightChecks[i] = new wxCheckBox(this, wxID_ANY, wxString::Format("%d", i + 1));
        lightsRow->Add(m_lightChecks[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    }
    m_allLightsCheck = new wxCheckBox(this, ID_ALL_LIGHTS, wxS("All"));
    lightsRow->Add(m_allLightsCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_motorLightChecks[0] = new wxCheckBox(this, wxID_ANY, wxS("A"));
    lightsRow->Add(m_motorLightChecks[0], 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_motorLightChecks[1] = new wxCheckBox(this, wxID_ANY, wxS("B"));
    lightsRow->Add(m_motorLightChecks[1], 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(lightsRow, 0, wxEXPAND);

    // Six pairs make three rows: Param1 and Param2, Param3 and Param4, then Activation and
    // Duration. The places take the ids 1073 to 1076, directly followed by ID_ACTIVATION at 1077,
    // so a fifth place would collide with it.
    auto* grid = ParameterGrid();
    for (int i = 0; i < 4; ++i) {
        m_lightParamLabels[i] = AddLabel(this, grid, wxString::Format("Param%d:", i + 1));
        m_lightParamPlaces[i] = AddPlace(this, grid, ID_LIGHT_PARAM_1 + i);
    }
    m_activationLabel = AddLabel(this, grid, wxS("Activation:"));
    m_activationChoice = new wxChoice(this, ID_ACTIVATION);
    grid->Add(m_activationChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_durationLabel = AddLabel(this, grid, wxS("Duration:"));
    m_durationChoice = new wxChoice(this, ID_ACTIVATION_DURATION);
    grid->Add(m_durationChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(grid, 0, wxEXPAND);

    top->Add(section, 0, wxEXPAND | wxALL, Gap);
}

void ActionDialogTemplate::CreateAudioSection(wxSizer* top) {
    m_audioPanel = new wxPanel(this, wxID_ANY);
    auto* section = new wxBoxSizer(wxVERTICAL);

    auto* actionRow = new wxBoxSizer(wxHORIZONTAL);
    m_soundActionLabel = AddLabel(m_audioPanel, actionRow, wxS("Audio:"));
    m_soundActionChoice = new wxChoice(m_audioPanel, wxID_ANY);
    actionRow->Add(m_soundActionChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_soundActionDescription = new wxStaticText(m_audioPanel, wxID_ANY, wxS("Sound Effect Description"));
    actionRow->Add(m_soundActionDescription, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(actionRow, 0, wxEXPAND);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_audioFileLabel = AddLabel(m_audioPanel, fileRow, wxS("File:"));
    // A fixed initial width of 250 keeps the still empty list from being created very narrow; -1
    // leaves the height to the toolkit.
    m_audioFileChoice = new wxChoice(m_audioPanel, wxID_ANY, wxDefaultPosition, wxSize(250, -1));
    fileRow->Add(m_audioFileChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_addAudioButton = new wxButton(m_audioPanel, wxID_ANY, wxS("&Add..."));
    fileRow->Add(m_addAudioButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(fileRow, 0, wxEXPAND);

    // Both tables follow the grid's filling order, not the parameter numbers. The rows become
    // Param1 and Param3, Param2 and Param4, then Param5 and the button, so the left half reads 1,
    // 2, 5 downwards and the right half 3, 4. An array index is therefore not the parameter number
    // less one: index 1 is Param3 and index 2 is Param2. The two tables must be changed together.
    static const int placeIds[5] = {ID_SOUND_PARAM_1, ID_SOUND_PARAM_3, ID_SOUND_PARAM_2, ID_SOUND_PARAM_4,
                                    ID_SOUND_PARAM_5};
    static const char* const labels[5] = {"Param1:", "Param3:", "Param2:", "Param4:", "Param5:"};
    auto* grid = ParameterGrid();
    for (int i = 0; i < 5; ++i) {
        m_soundParamLabels[i] = AddLabel(m_audioPanel, grid, wxString(labels[i]));
        m_soundParamPlaces[i] = AddPlace(m_audioPanel, grid, placeIds[i]);
    }
    // An empty item fills the label cell, so the button lands in the control column beside Param5.
    grid->AddSpacer(0);
    m_indexSettingsButton = new wxButton(m_audioPanel, wxID_ANY, wxS("Index Settings..."));
    grid->Add(m_indexSettingsButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(grid, 0, wxEXPAND);

    m_audioPanel->SetSizer(section);
    top->Add(m_audioPanel, 0, wxEXPAND | wxALL, Gap);
}

// Like the light section, this one puts its controls directly on the dialog, without a panel.
void ActionDialogTemplate::CreateCommandSection(wxSizer* top) {
    auto* section = new wxBoxSizer(wxVERTICAL);

    auto* commandRow = new wxBoxSizer(wxHORIZONTAL);
    m_commandLabel = AddLabel(this, commandRow, wxS("Special Command:"));
    m_commandChoice = new wxChoice(this, wxID_ANY);
    commandRow->Add(m_commandChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_commandDescription = new wxStaticText(this, wxID_ANY, wxS("Special Command Description"));
    commandRow->Add(m_commandDescription, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(commandRow, 0, wxEXPAND);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_scriptFileLabel = AddLabel(this, fileRow, wxS("File:"));
    m_scriptFileChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(250, -1));
    fileRow->Add(m_scriptFileChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    m_addScriptButton = new wxButton(this, wxID_ANY, wxS("&Add..."));
    fileRow->Add(m_addScriptButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, Gap);
    section->Add(fileRow, 0, wxEXPAND);

    top->Add(section, 0, wxEXPAND | wxALL, Gap);
}

void ActionDialogTemplate::NameControls() {
    // Lists named by the label in front of them.
    const std::pair<wxWindow*, wxStaticText*> labelled[] = {
        {m_motorActionChoice, m_motorActionLabel}, {m_motorOutputChoice, m_applyToLabel},
        {m_lightActionChoice, m_lightActionLabel}, {m_effectChoice, m_effectLabel},
        {m_activationChoice, m_activationLabel},   {m_durationChoice, m_durationLabel},
        {m_soundActionChoice, m_soundActionLabel}, {m_commandChoice, m_commandLabel},
    };
    // The name is taken from the label's text at this moment, so "Motor Action:" gives "Motor
    // Action". A label changed later does not rename its control; SetName has to be called again.
    for (const auto& [control, label] : labelled)
        Accessible::SetName(control, Accessible::NameOfLabel(label->GetLabel()));
    // Two lists share the label "File:".
    Accessible::SetName(m_audioFileChoice, wxS("Audio file"));
    Accessible::SetName(m_scriptFileChoice, wxS("Script file"));
    // Both buttons show the same "Add..." text, so the names say which kind of file each one adds.
    Accessible::SetName(m_addAudioButton, wxS("Add audio file"));
    Accessible::SetName(m_addScriptButton, wxS("Add script file"));
    // The light check boxes say only "1" to "8", "A" and "B".
    for (int i = 0; i < 8; ++i) Accessible::SetName(m_lightChecks[i], wxString::Format("Light %d", i + 1));
    Accessible::SetName(m_allLightsCheck, wxS("All lights"));
    Accessible::SetName(m_motorLightChecks[0], wxS("Light A"));
    Accessible::SetName(m_motorLightChecks[1], wxS("Light B"));
}

void ActionDialogTemplate::CreateButtons(wxSizer* top) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_testButton = new wxButton(this, wxID_ANY, wxS("Test Action"));
    row->Add(m_testButton, 0, wxALL, 5);
    m_clearButton = new wxButton(this, wxID_ANY, wxS("Clear Action"));
    row->Add(m_clearButton, 0, wxALL, 5);
    // Pushes OK and Cancel to the right edge, away from Test and Clear on the left.
    row->AddStretchSpacer(1);
    m_okButton = new wxButton(this, wxID_OK, wxS("OK"));
    m_okButton->SetDefault();
    PressDefaultOnReturn(this);
    KeepPageKeys(this);
    row->Add(m_okButton, 0, wxALL, 5);
    m_cancelButton = new wxButton(this, wxID_CANCEL, wxS("Cancel"));
    row->Add(m_cancelButton, 0, wxALL, 5);
    top->Add(row, 0, wxEXPAND | wxALL, Gap);
}

// The handlers are bound through pointers to virtual methods, so an event reaches the override in
// the derived class even though the binding happens in this base constructor. Setting a selection
// or a check mark from code sends none of the choice or check box events bound here; code that
// does so must update dependent controls itself.
void ActionDialogTemplate::ConnectEvents() {
    // An override that does not skip this event also suppresses the toolkit's default step of
    // transferring data to the controls.
    Bind(wxEVT_INIT_DIALOG, &ActionDialogTemplate::OnInitDialog, this);
    m_motorActionChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnMotorActionChoice, this);
    m_lightActionChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnLightActionChoice, this);
    m_effectChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnLightEffectChoice, this);
    // The eight boxes share one handler, which has to learn from the event which box changed. The
    // "All" box has a handler of its own.
    for (wxCheckBox* box : m_lightChecks)
        box->Bind(wxEVT_CHECKBOX, &ActionDialogTemplate::OnLightCheck, this);
    m_allLightsCheck->Bind(wxEVT_CHECKBOX, &ActionDialogTemplate::OnAllLightsCheck, this);
    // Both lists go to the same handler; their ids, ID_ACTIVATION and ID_ACTIVATION_DURATION, tell
    // them apart.
    m_activationChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnParameterChoice, this);
    m_durationChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnParameterChoice, this);
    m_soundActionChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnSoundActionChoice, this);
    m_addAudioButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnAddAudioFile, this);
    m_indexSettingsButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnIndexSettings, this);
    m_commandChoice->Bind(wxEVT_CHOICE, &ActionDialogTemplate::OnSpecialCommandChoice, this);
    m_addScriptButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnAddScriptFile, this);
    m_testButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnTestAction, this);
    m_clearButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnClearAction, this);
    // The button's handler runs before the dialog's own treatment of wxID_OK. Skipping the event
    // lets the dialog validate and close as usual, while an override that does not skip it keeps
    // the dialog open unless it closes it itself. Cancel needs no binding, since the dialog
    // handles wxID_CANCEL.
    m_okButton->Bind(wxEVT_BUTTON, &ActionDialogTemplate::OnOk, this);
}
