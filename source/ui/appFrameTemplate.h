// Layout of the main window: every control, sizer and menu, their ids and labels,
// and one virtual handler per kind of event. The handlers here only let the event
// go on; the main window controller derives from this class and overrides them.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

#include "ui/fileListCtrl.h"
#include "ui/nameListBox.h"

// Window and menu ids of the main window. Controls not listed here use wxID_ANY.
enum AppFrameId {
    ID_DEVICE_NAME = 1000,
    ID_SPEED_CHANNEL_1 = 1001,  // to ID_SPEED_CHANNEL_1 + 3
    ID_EDIT_LEFT_WHEEL_INCREMENT = 1006,
    ID_EDIT_LEFT_WHEEL_DECREMENT = 1007,
    ID_EDIT_LEFT_BUTTON = 1008,
    ID_GRID_LEFT_SPACER = 1009,
    ID_REMOTE_PICTURE_PANEL = 1010,
    ID_EDIT_LEFT_RIGHT_BUTTON = 1011,
    ID_GRID_MIDDLE_SPACER = 1012,
    ID_EDIT_RIGHT_WHEEL_INCREMENT = 1013,
    ID_EDIT_RIGHT_WHEEL_DECREMENT = 1014,
    ID_EDIT_RIGHT_BUTTON = 1015,
    ID_GRID_RIGHT_SPACER = 1016,
    ID_SPEED_CLEAR_ACTIONS = 1017,
    ID_SPEED_SWAP_WITH = 1018,
    ID_JOYSTICK_CHANNEL_1 = 1019,  // to ID_JOYSTICK_CHANNEL_1 + 3
    ID_EDIT_LEFT_JOYSTICK_FORWARD = 1023,
    ID_EDIT_LEFT_JOYSTICK_CENTER = 1024,
    ID_EDIT_LEFT_JOYSTICK_REVERSE = 1025,
    ID_EDIT_BEACON_BUTTON = 1026,
    ID_EDIT_RIGHT_JOYSTICK_FORWARD = 1027,
    ID_EDIT_RIGHT_JOYSTICK_CENTER = 1028,
    ID_EDIT_RIGHT_JOYSTICK_REVERSE = 1029,
    ID_JOYSTICK_CLEAR_ACTIONS = 1030,
    ID_JOYSTICK_SWAP_WITH = 1031,
    ID_EDIT_STARTUP_1 = 1033,  // to ID_EDIT_STARTUP_1 + 7
    ID_STARTUP_CLEAR_ACTIONS = 1041,
    ID_FILE_LIST = 1042,
    ID_MOTOR_A = 1043,
    ID_MOTOR_B = 1044,
    ID_IDENTICAL_MOTORS = 1045,
    ID_INVERT_DIRECTION = 1046,
    ID_TORQUE_COMPENSATION = 1047,
    ID_PF_COMPATIBILITY = 1048,
    ID_ACCELERATION = 1049,
    ID_DECELERATION = 1050,
    ID_MIN_SPEED = 1051,
    ID_MID_SPEED = 1052,
    ID_MAX_SPEED = 1053,
    ID_SETTINGS_NAME = 1054,
    ID_BASS = 1055,
    ID_TREBLE = 1056,
    ID_IMPORT_CONFIGURATION = 1057,
    ID_EXPORT_CONFIGURATION = 1058,
    ID_CLEAR_ALL_ACTIONS = 1059,
    ID_OFFLINE_MODE = 1060,
    ID_CHECK_SOFTWARE_UPDATES = 1061,
    ID_CHECK_FIRMWARE_UPDATES = 1062,
    ID_RESTORE_DEFAULTS = 1063,
    ID_QUICK_REFERENCE = 1064,
    ID_REBOOT = 1065,
    ID_INFO = 1066,
    ID_RAW_COMMAND = 1067,
    ID_LOG_WINDOW = 1068,
    ID_SAVE_CHANGES_ITEM = 1069,  // File > Save Changes (Ctrl+S)
};

class AppFrameTemplate : public wxFrame {
  public:
    // One action box on the remote and start-up pages: a titled box with the
    // summary of its action and an "Edit..." button.
    struct EventBox {
        int editId = 0;
        wxStaticBoxSizer* box = nullptr;
        wxStaticText* summary = nullptr;
        wxButton* edit = nullptr;
    };
    static constexpr int EventBoxCount = 22;

    explicit AppFrameTemplate(wxWindow* parent = nullptr, wxWindowID id = wxID_ANY,
                              const wxString& title = wxS("Qel"), const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxSize(900, 600),
                              long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~AppFrameTemplate() override;

    // Takes the "&Debug" menu off the menu bar (the controller does this before the
    // window is first shown). Its items keep their ids and handlers; the menu object
    // stays alive (m_debugMenu) until the frame is destroyed. Safe to call twice.
    void RemoveDebugMenu();
    bool IsDebugMenuShown() const;

    // The pages' controls are made the first time a page is shown: until then
    // a page is an empty panel and the members of its controls are null. The
    // Speed Remote page is built with the window.
    bool IsPageBuilt(const wxWindow* page) const;
    // Makes the page's controls, if they are not made yet, and tells the
    // controller (OnPageBuilt). Does nothing for a window that is no page.
    void BuildPage(wxWindow* page);
    void BuildAllPages();

    // The action box whose "Edit..." button has this id, or nullptr.
    EventBox* FindEventBox(int editId);

    // The grid column rule of the remote pages, applied to one grid panel: event
    // columns of (width - picture width) / 2, at least 200 pixels, the picture column
    // in between. Returns false when the panel lacks the spacers or the picture panel.
    static bool ArrangeRemoteGrid(wxWindow* grid);

    // --- Controls, in creation order -------------------------------------------------
    wxMenuBar* m_menubar = nullptr;
    wxMenu* m_fileMenu = nullptr;
    wxMenuItem* m_importItem = nullptr;
    wxMenuItem* m_exportItem = nullptr;
    wxMenuItem* m_saveChangesItem = nullptr;
    wxMenuItem* m_exitItem = nullptr;
    wxMenu* m_toolsMenu = nullptr;
    wxMenuItem* m_clearAllActionsItem = nullptr;
    wxMenuItem* m_offlineModeItem = nullptr;
    wxMenuItem* m_checkSoftwareUpdatesItem = nullptr;
    wxMenuItem* m_checkFirmwareUpdatesItem = nullptr;
    wxMenuItem* m_updateFirmwareFromFileItem = nullptr;
    wxMenuItem* m_restoreDefaultsItem = nullptr;
    wxMenuItem* m_aboutItem = nullptr;
    wxMenu* m_debugMenu = nullptr;
    wxMenuItem* m_quickReferenceItem = nullptr;
    wxMenuItem* m_rebootItem = nullptr;
    wxMenuItem* m_infoItem = nullptr;
    wxMenuItem* m_rawCommandItem = nullptr;
    wxMenuItem* m_logWindowItem = nullptr;

    wxBoxSizer* m_mainSizer = nullptr;

    // Device column.
    wxBoxSizer* m_deviceColumn = nullptr;
    wxStaticText* m_deviceListLabel = nullptr;
    NameListBox* m_deviceList = nullptr;
    wxButton* m_refreshButton = nullptr;
    wxPanel* m_devicePanel = nullptr;
    wxStaticLine* m_deviceLine1 = nullptr;
    wxStaticText* m_modelName = nullptr;
    wxStaticBitmap* m_productPicture = nullptr;
    wxTextCtrl* m_nameField = nullptr;
    wxPanel* m_capacityPanel = nullptr;
    wxStaticText* m_capacityLabel = nullptr;
    wxStaticText* m_capacityValue = nullptr;
    wxPanel* m_availablePanel = nullptr;
    wxStaticText* m_availableLabel = nullptr;
    wxStaticText* m_availableValue = nullptr;
    wxStaticLine* m_deviceLine2 = nullptr;
    wxButton* m_saveChangesButton = nullptr;

    // Content column.
    wxBoxSizer* m_contentColumn = nullptr;
    wxPanel* m_messagePanel = nullptr;
    wxStaticText* m_messageText = nullptr;
    wxStaticBitmap* m_messagePicture = nullptr;
    wxButton* m_offlineModeButton = nullptr;
    wxNotebook* m_notebook = nullptr;

    // Page 0: Speed Remote.
    wxPanel* m_speedRemotePage = nullptr;
    wxStaticText* m_speedChannelLabel = nullptr;
    std::array<wxRadioButton*, 4> m_speedChannel{};
    wxPanel* m_speedRemoteGrid = nullptr;
    wxStaticText* m_speedLeftSpacer = nullptr;
    wxPanel* m_speedPicturePanel = nullptr;
    wxStaticText* m_speedMiddleSpacer = nullptr;
    wxStaticText* m_speedRightSpacer = nullptr;
    wxStaticLine* m_speedLine = nullptr;
    wxButton* m_speedClearButton = nullptr;
    wxButton* m_speedSwapButton = nullptr;

    // Page 1: Dual Joystick.
    wxPanel* m_joystickPage = nullptr;
    wxStaticText* m_joystickChannelLabel = nullptr;
    std::array<wxRadioButton*, 4> m_joystickChannel{};
    wxPanel* m_joystickRemoteGrid = nullptr;
    wxStaticText* m_joystickLeftSpacer = nullptr;
    wxPanel* m_joystickPicturePanel = nullptr;
    wxStaticText* m_joystickMiddleSpacer = nullptr;
    wxStaticText* m_joystickRightSpacer = nullptr;
    wxStaticLine* m_joystickLine = nullptr;
    wxButton* m_joystickClearButton = nullptr;
    wxButton* m_joystickSwapButton = nullptr;

    // Page 2: Startup.
    wxPanel* m_startupPage = nullptr;
    wxStaticText* m_startupText = nullptr;
    wxStaticLine* m_startupLine = nullptr;
    wxButton* m_startupClearButton = nullptr;

    // The 22 action boxes (each empty until its page is built): Speed Remote (edit ids 1006, 1007, 1008,
    // 1011, 1013, 1014, 1015), Dual Joystick (1023 to 1029), Startup (1033 to 1040).
    std::array<EventBox, EventBoxCount> m_eventBoxes{};

    // Page 3: Files.
    wxPanel* m_filesPage = nullptr;
    FileListCtrl* m_fileList = nullptr;
    wxButton* m_addAudioButton = nullptr;
    wxButton* m_addScriptButton = nullptr;
    wxButton* m_replaceFileButton = nullptr;
    wxButton* m_removeFileButton = nullptr;
    wxButton* m_fileAttributesButton = nullptr;
    wxButton* m_testFileButton = nullptr;
    wxButton* m_removeAllFilesButton = nullptr;
    wxBoxSizer* m_gaugeSizer = nullptr;
    wxPanel* m_memoryGaugePlaceholder = nullptr;
    wxStaticText* m_gaugeLabel = nullptr;

    // Page 4: Motor Configuration.
    wxPanel* m_motorPage = nullptr;
    wxStaticText* m_motorLabel = nullptr;
    wxRadioButton* m_motorARadio = nullptr;
    wxRadioButton* m_motorBRadio = nullptr;
    wxCheckBox* m_identicalMotorsCheck = nullptr;
    wxStaticLine* m_motorLine = nullptr;
    wxCheckBox* m_invertDirectionCheck = nullptr;
    wxCheckBox* m_torqueCompensationCheck = nullptr;
    wxCheckBox* m_pfCompatibilityCheck = nullptr;
    wxStaticText* m_accelerationLabel = nullptr;
    wxSpinCtrl* m_accelerationSpin = nullptr;
    wxStaticText* m_decelerationLabel = nullptr;
    wxSpinCtrl* m_decelerationSpin = nullptr;
    wxStaticText* m_minSpeedLabel = nullptr;
    wxSpinCtrl* m_minSpeedSpin = nullptr;
    wxStaticText* m_midSpeedLabel = nullptr;
    wxSpinCtrl* m_midSpeedSpin = nullptr;
    wxStaticText* m_maxSpeedLabel = nullptr;
    wxSpinCtrl* m_maxSpeedSpin = nullptr;
    wxBoxSizer* m_speedCurveSizer = nullptr;
    wxStaticText* m_speedCurveLabel = nullptr;
    wxPanel* m_speedCurvePlaceholder = nullptr;

    // Page 5: Settings.
    wxPanel* m_settingsPage = nullptr;
    wxStaticText* m_settingsModelName = nullptr;
    wxStaticBitmap* m_settingsProductPicture = nullptr;
    wxTextCtrl* m_settingsNameField = nullptr;
    wxStaticText* m_settingsCapacityLabel = nullptr;
    wxStaticText* m_settingsCapacityValue = nullptr;
    wxStaticText* m_settingsAvailableLabel = nullptr;
    wxStaticText* m_settingsAvailableValue = nullptr;
    wxStaticText* m_serialNumberLabel = nullptr;
    wxStaticText* m_serialNumberValue = nullptr;
    wxStaticText* m_firmwareVersionLabel = nullptr;
    wxStaticText* m_firmwareText = nullptr;
    wxButton* m_checkForUpdateButton = nullptr;
    wxButton* m_restoreDefaultsButton = nullptr;
    wxStaticText* m_settingsHeading = nullptr;
    wxRadioButton* m_statusLedOnRadio = nullptr;
    wxRadioButton* m_statusLedOffRadio = nullptr;
    wxButton* m_irSettingsButton = nullptr;
    wxButton* m_bluetoothSettingsButton = nullptr;
    wxRadioButton* m_powerSaveNoneRadio = nullptr;
    wxStaticText* m_powerDownLabel = nullptr;
    wxRadioButton* m_powerSave30Radio = nullptr;
    wxRadioButton* m_powerSave60Radio = nullptr;
    wxRadioButton* m_powerSave180Radio = nullptr;
    wxButton* m_startupBrightnessButton = nullptr;
    wxStaticText* m_settingsSpacer1 = nullptr;
    wxStaticText* m_audioHeading = nullptr;
    wxPanel* m_audioPanel = nullptr;
    wxCheckBox* m_autoLevelCheck = nullptr;
    wxCheckBox* m_volumeBeepCheck = nullptr;
    wxStaticText* m_volumeLabel = nullptr;
    wxSlider* m_volumeSlider = nullptr;
    wxPanel* m_tonePanel = nullptr;
    wxStaticText* m_bassLabel = nullptr;
    wxSlider* m_bassSlider = nullptr;
    wxStaticText* m_bassValue = nullptr;
    wxStaticText* m_trebleLabel = nullptr;
    wxSlider* m_trebleSlider = nullptr;
    wxStaticText* m_trebleValue = nullptr;
    wxStaticText* m_settingsSpacer2 = nullptr;

  protected:
    // Event handlers, in slot order. Each default lets the event go on, except
    // OnRemoteGridSize, which arranges the grid columns (see ArrangeRemoteGrid).
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnDeviceSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRefresh(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNameKillFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnNameEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSaveChanges(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOfflineMode(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageChanged(wxNotebookEvent& event) { event.Skip(); }
    // A page's controls were just made; the controller takes them from here.
    virtual void OnPageBuilt(wxWindow* page) { (void)page; }
    virtual void OnChannelSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemoteGridSize(wxSizeEvent& event);
    virtual void OnEditAction(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClearActions(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSwapWith(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddAudio(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddScript(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReplaceFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemoveFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFileAttributes(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTestFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemoveAllFiles(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMotorSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMotorCheckBox(wxCommandEvent& event) { event.Skip(); }
    // Both speed handlers take the command event (a wxSpinEvent for value changes)
    // so that a controller can route them to one function.
    virtual void OnSpeedSpin(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSpeedSpinEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckFirmwareUpdate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRestoreDefaults(wxCommandEvent& event) { event.Skip(); }
    virtual void OnIRSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBluetoothSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnStartupBrightness(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToneScroll(wxScrollEvent& event) { event.Skip(); }
    virtual void OnImportConfiguration(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExportConfiguration(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckSoftwareUpdates(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateFirmwareFromFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDebugCommand(wxCommandEvent& event) { event.Skip(); }

  private:
    void CreateMenus();
    // Ctrl+PageDown / Ctrl+PageUp and Ctrl+Tab / Ctrl+Shift+Tab turn the
    // notebook's page wherever the focus is, before the focused control sees
    // them (a number field would take them as its minimum and maximum).
    void OnPageKeys(wxKeyEvent& event);
    // Whether Save Changes can be pressed: shown and enabled.
    bool CanSaveChanges() const;
    void CreateDeviceColumn();
    void CreateContentColumn();
    void BuildRemotePage(bool joystick);
    void BuildStartupPage();
    void BuildFilesPage();
    void BuildMotorPage();
    void BuildSettingsPage();
    void OnPageChanging(wxBookCtrlEvent& event);
    void AddEventBox(int slot, wxWindow* parent, wxSizer* sizer, const wxString& title, int editId);
    void ConnectEvents();

    bool m_debugMenuDetached = false;
};
