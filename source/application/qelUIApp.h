// The main window: owns the connected Zolts, shows the selected one, polls it,
// guards unsaved edits and saves the edited configuration.
#pragma once

#include <wx/generic/statbmpg.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "base/privateFolder.h"
#include "device/commandChannel.h"
#include "device/zolt.h"
#include "ui/appFrameTemplate.h"
#include "ui/progressUI.h"
#include "ui/speedCurve.h"

class MultiMemoryGauge;

// Process-wide state of the application shell.
extern bool OfflineMode;         // the virtual Zolts of offline mode are shown
extern bool ApplicationClosing;  // the main window is really closing
extern bool KeepDebugMenu;       // "qel --debug": the Debug menu stays on the menu bar
// The wheel or joystick the quick configuration popup was opened for: 0 left
// wheel, 1 right wheel, 2 left joystick, 3 right joystick.
extern int QuickConfigureTarget;

// Id of the status timer.
constexpr int StatusTimerId = 1;
constexpr int StatusTimerPeriodMs = 1500;

class QELUIApp : public AppFrameTemplate, public SpeedCurveOwner {
  public:
    QELUIApp(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~QELUIApp() override;

    // What the window shows for the current Zolt.
    enum class ViewState {
        NoDevice,
        ServiceMode,
        Incompatible,
        LoadFailed,
        Connected,
        Offline,
        NoAccess,
        InUse
    };

    void RefreshDevices();
    void UpdateView();
    // True to go on with the action that asked, false to abandon it.
    bool CheckUnsavedChanges();
    // Saves the Zolt on show under the progress title, then refreshes the file
    // list with `row` selected. False when the save failed; the failure has
    // been shown and the devices found again with the edits kept.
    bool SaveChanges(const char* title = "Save Configuration", int row = -1);
    void ShowCommunicationError(ResultCode code);
    // A plain notice: the text in a "Message" box with OK.
    void ShowMessage(const wxString& text);
    // Tells what went wrong while Zolts were let go, if anything did.
    void ShowReleaseProblem();

    // Texts and pictures of the main window.
    static wxString UiMessage(int code);
    static wxBitmap ProductPicture(int productCode);
    static const char* ProductPictureName(int productCode);  // nullptr: no picture

    // Page refreshes and stores, called by UpdateView, CheckUnsavedChanges
    // and SaveChanges.
    void AdaptToModel();
    void RefreshActionSummaries();
    void RefreshFileList(int row);  // a row outside the list selects the last one
    void ShowMotor(bool checkIdentical);
    void ShowSettings();
    void StoreMotor();
    void StoreSettings();
    void OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) override;

    // Actions pages (actionsPage.cpp).
    enum class RemoteCursor { Arrow, Hand, Cross };
    // The event index (0..13, 15..22) of an "Edit..." button id, or -1.
    static int EventOfEditButton(int editId);
    // The table row that holds an event's slot: the page's channel for remote
    // events, row 0 for the start-up actions.
    int RowOfEvent(int event) const;
    int SpeedChannel() const { return speedChannel_; }
    int JoystickChannel() const { return joystickChannel_; }
    // Runs the hit test of the remote pictures for a point of the current
    // page's picture; the zones hit are then in HotZones().
    void HitTestRemote(const wxPoint& point);
    const std::array<bool, 14>& HotZones() const { return hotZones_; }
    RemoteCursor CurrentRemoteCursor() const { return remoteCursor_; }
    wxGenericStaticBitmap* SpeedRemotePicture() const { return speedRemotePicture_; }
    wxGenericStaticBitmap* JoystickRemotePicture() const { return joystickRemotePicture_; }
    // The popup menus of "Swap With..." and of a right click on a wheel or
    // joystick (target 0..3), their commands connected to their handlers.
    wxMenu* CreateSwapMenu(bool joystick);
    wxMenu* CreateQuickConfigureMenu(int target);

    Zolt& CurrentZolt() { return zolts_[currentZolt_]; }
    Zolt& ZoltAt(int index) { return zolts_[index]; }
    unsigned ZoltCount() const { return zoltCount_; }
    int CurrentZoltIndex() const { return currentZolt_; }
    ViewState CurrentViewState() const { return viewState_; }
    wxTimer& StatusTimer() { return statusTimer_; }

    // Held for the whole of a multi-command device operation (load, save,
    // retrieve, export, firmware, rename, import, test): takes the
    // device-access lock, and the status timer leaves the device alone until
    // the last one ends; the operation's own failure path rediscovers.
    class DeviceOperation {
      public:
        explicit DeviceOperation(QELUIApp& window);
        ~DeviceOperation();
        DeviceOperation(const DeviceOperation&) = delete;
        DeviceOperation& operator=(const DeviceOperation&) = delete;

      private:
        QELUIApp& window_;
        std::lock_guard<std::recursive_mutex> lock_;
    };
    bool DeviceOperationRunning() const { return deviceOperations_ > 0; }
    ProgressUI& ProgressReporter() { return progress_; }
    MultiMemoryGauge* MemoryGauge() const { return memoryGauge_; }
    SpeedCurve* SpeedCurveWidget() const { return speedCurve_; }

    // --- Window commands (windowCommands.cpp): name, offline mode, factory
    // defaults, About, configuration files, Debug menu.
    void ApplyZoltName(int id);
    void ToggleOfflineMode();
    void RestoreDefaults();
    void CreateQuickReference();
    void OpenLogWindow();
    static wxString AboutText();
    wxWindow* LogWindow() const { return logDialog_; }
    // A path from a file dialog as the bytes the file system takes; a path
    // the file-name encoding cannot hold becomes empty, which no file has.
    static std::string FileSystemPath(const wxString& path);

  protected:
    void OnNameKillFocus(wxFocusEvent& event) override;
    void OnNameEnter(wxCommandEvent& event) override;
    void OnOfflineMode(wxCommandEvent& event) override;
    void OnRestoreDefaults(wxCommandEvent& event) override;
    void OnImportConfiguration(wxCommandEvent& event) override;
    void OnExportConfiguration(wxCommandEvent& event) override;
    void OnDebugCommand(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event);
    static void MakeVirtualZolt(Zolt& zolt, const ProductInfo& product);
    // --- end of window commands

  protected:
    void OnClose(wxCloseEvent& event) override;
    void OnDeviceSelected(wxCommandEvent& event) override;
    void OnRefresh(wxCommandEvent& event) override;
    void OnSaveChanges(wxCommandEvent& event) override;
    void OnPageChanged(wxNotebookEvent& event) override;
    void OnCheckSoftwareUpdates(wxCommandEvent& event) override;
    void OnStatusTimer(wxTimerEvent& event);
    void OnExit(wxCommandEvent& event);

    // Handlers of this window's own controls, after the layout's.
    virtual void OnFileSelectionChanged(wxListEvent& event);
    virtual void OnRemoteMouseMove(wxMouseEvent& event);  // actionsPage.cpp
    virtual void OnRemoteClick(wxMouseEvent& event);  // actionsPage.cpp
    virtual void OnRemoteRightClick(wxMouseEvent& event);  // actionsPage.cpp
    virtual void OnQuickConfigure(wxCommandEvent& event);  // actionsPage.cpp

    // Actions pages (actionsPage.cpp).
    void OnChannelSelected(wxCommandEvent& event) override;
    void OnEditAction(wxCommandEvent& event) override;
    void OnClearActions(wxCommandEvent& event) override;
    void OnSwapWith(wxCommandEvent& event) override;
    void OnSwapChannel(wxCommandEvent& event);

  public:
    // Files page (filesPage.cpp).
    // Adds one file from the desktop: audio converted, anything else as it is.
    void AddDroppedFile(const wxString& path);
    // The program's own folder for files dragged out of the list ("" until the first drag).
    const std::string& DragOutFolder() const { return dragOutFolder_.path(); }
    // The file name a dragged-out file gets inside that folder.
    static std::string DragOutFileName(const std::string& name, int kind);

  protected:
    void OnAddAudio(wxCommandEvent& event) override;
    void OnAddScript(wxCommandEvent& event) override;
    void OnReplaceFile(wxCommandEvent& event) override;
    void OnRemoveFile(wxCommandEvent& event) override;
    void OnFileAttributes(wxCommandEvent& event) override;
    void OnTestFile(wxCommandEvent& event) override;
    void OnRemoveAllFiles(wxCommandEvent& event) override;
    void OnFileBeginDrag(wxListEvent& event);
    void OnFilesDropped(wxDropFilesEvent& event);

    // Motor Configuration and Settings pages, firmware update flow.
  public:
    void LimitSpeedRanges();
    void ShowSpeedsOnCurve();  // the three speed fields' values on the curve
    // Transfers the image file at path to the current Zolt, restarts it and
    // finds it again.
    void InstallFirmware(const wxString& path);
    int CurrentMotor() const { return currentMotor_; }
    // Puts text into the Settings page's firmware text, wrapped to its column.
    void SetFirmwareText(const wxString& text);

  protected:
    void OnMotorSelected(wxCommandEvent& event) override;
    void OnMotorCheckBox(wxCommandEvent& event) override;
    void OnSpeedSpin(wxCommandEvent& event) override;
    void OnSpeedSpinEnter(wxCommandEvent& event) override;
    void OnToneScroll(wxScrollEvent& event) override;
    void OnIRSettings(wxCommandEvent& event) override;
    void OnBluetoothSettings(wxCommandEvent& event) override;
    void OnStartupBrightness(wxCommandEvent& event) override;
    void OnCheckFirmwareUpdate(wxCommandEvent& event) override;
    void OnUpdateFirmwareFromFile(wxCommandEvent& event) override;

  private:
    int SelectedFileRow() const;  // -1: none
    FileRecord* SelectedFileRecord();
    void AddFileWithDialog(int kind);
    void AddDroppedFiles(const wxArrayString& paths);
    bool dragging_ = false;
    PrivateFolder dragOutFolder_;
    // End of the Files page.

  private:
    // Device access: Zolts the user may not open or another program has open.
    bool AccessBlocked(int index) const;
    wxString DeviceListText(int index);
    bool RetryBlockedZolt();  // true when the view was rebuilt

    void SelectZolt(int index);
    void ShowDevicePanels(const Zolt& zolt);

    int speedChannel_ = 0;
    int joystickChannel_ = 0;
    int currentMotor_ = 0;
    std::array<Zolt, MaxDevices> zolts_;
    unsigned zoltCount_ = 0;
    int currentZolt_ = 0;
    wxWindow* logDialog_ = nullptr;  // the open command log window, owned by wx
    ProgressUI progress_;
    MultiMemoryGauge* memoryGauge_ = nullptr;
    SpeedCurve* speedCurve_ = nullptr;
    wxGenericStaticBitmap* speedRemotePicture_ = nullptr;
    wxGenericStaticBitmap* joystickRemotePicture_ = nullptr;
    wxTimer statusTimer_;
    std::array<bool, 14> hotZones_{};
    RemoteCursor remoteCursor_ = RemoteCursor::Arrow;
    int currentPage_ = 0;
    int deviceOperations_ = 0;  // DeviceOperation scopes now open
    ViewState viewState_ = ViewState::NoDevice;

    // Saving and losing a device: the unsaved work of a Zolt survives the
    // rediscovery after a failed operation or a lost device, and comes back
    // when the Zolt with its serial number loads again.
    struct KeptWork {
        int32_t usbSerial = 0;
        ZoltConfig working;
        bool filesChanged = false;
    };
    void KeepUnsavedWork();
    void RediscoverKeepingWork();
    bool RestoreKeptWork(Zolt& zolt);
    std::vector<KeptWork> keptWork_;

    wxDECLARE_EVENT_TABLE();
};
