// The main window: owns the connected Zolts, shows the selected one, polls it,
// guards unsaved edits and saves the edited configuration.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "application/editHistory.h"
#include "application/filesPage.h"
#include "application/motorPage.h"
#include "application/remotePage.h"
#include "application/settingsPage.h"
#include "application/startupPage.h"
#include "device/commandChannel.h"
#include "device/zolt.h"
#include "ui/appFrameTemplate.h"
#include "ui/progressUI.h"

// Process-wide state of the application shell.
extern bool OfflineMode;         // the virtual Zolts of offline mode are shown
extern bool ApplicationClosing;  // the main window is really closing
extern bool KeepDebugMenu;       // "qel --debug": the Debug menu stays on the menu bar

// The main window's messages to the user.
enum class UiMessageCode {
    CouldNotProcessAudio,
    Incompatible,
    NoZoltConnected,
    ServiceMode,
    EmptyName,
    RemoveAllFiles,
    NotEnoughSpace,
};

// Id of the status timer.
constexpr int StatusTimerId = 1;
constexpr int StatusTimerPeriodMs = 1500;

class QELUIApp : public AppFrameTemplate {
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
    // Imports a configuration file into the Zolt on show, as File > Import
    // does once the file is chosen; the pages are not refreshed.
    void ImportConfigurationFile(const wxString& path);
    // Imports the file named on the command line, once the window is shown.
    void ImportFileAtStart(const wxString& path);
    // The Zolt on show's working configuration to every page, the file list
    // with `fileRow` selected (see RefreshFileList).
    void ShowConfiguration(int fileRow = 0);
    // Tells what went wrong while Zolts were let go, if anything did.
    void ShowReleaseProblem();
    // A signal or the end of the desktop session: the copy of the unsaved
    // work is written now and the window closes without asking, as Quit does
    // when the user keeps unsaved changes for later (a device operation under
    // way ends first; an open dialog is ended).
    void CloseKeepingWork();
    bool ClosingKeepingWork() const { return keepWorkOnClose_; }

    // Texts and pictures of the main window.
    static wxString UiMessage(UiMessageCode code);
    static wxBitmap ProductPicture(int productCode);
    static const char* ProductPictureName(int productCode);  // nullptr: no picture

    // The pages, each owning its controls; the window keeps the device panel,
    // the device list, the notebook and the menus.
    // A page's object exists once its page is built; these build it first.
    RemotePage& Remote() { return *remotePage_; }
    StartupPage& Startup() {
        BuildPage(m_startupPage);
        return *startupPage_;
    }
    FilesPage& Files() {
        BuildPage(m_filesPage);
        return *filesPage_;
    }
    MotorPage& Motor() {
        BuildPage(m_motorPage);
        return *motorPage_;
    }
    SettingsPage& Settings() {
        BuildPage(m_settingsPage);
        return *settingsPage_;
    }
    // Undo, Redo and the unsaved mark of the title.
    EditHistory& History() { return *editHistory_; }

    // Page refreshes and stores for the current Zolt, called by UpdateView,
    // CheckUnsavedChanges and SaveChanges.
    void AdaptToModel();
    void RefreshActionSummaries();
    // The file list with `row` selected (a row outside the list selects the
    // last one), and the free memory on the device panel and Settings page.
    void RefreshFileList(int row);
    void ShowMotor(bool checkIdentical);
    void ShowSettings();
    void StoreMotor();
    void StoreSettings();
    // Puts text into the Settings page's firmware text, wrapped to its column.
    void SetFirmwareText(const wxString& text);

    Zolt& CurrentZolt() { return zolts_[currentZolt_]; }
    Zolt& ZoltAt(int index) { return zolts_[index]; }
    unsigned ZoltCount() const { return zoltCount_; }
    int CurrentZoltIndex() const { return currentZolt_; }
    ViewState CurrentViewState() const { return viewState_; }
    // A Zolt's configuration is on the pages (connected or offline).
    bool ShowsZolt() const;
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

    // Keyboard focus: where it goes when the control that had it is gone (the
    // page on show, or the device column while no page is), and putting it
    // there (at start-up).
    wxWindow* FocusFallback();
    void FocusFirstControl();

    // --- Window commands (windowCommands.cpp): name, offline mode, factory
    // defaults, About, configuration files, Debug menu.
    void ApplyZoltName(int id);
    void ToggleOfflineMode();
    // Offline mode ends or the window closes: for each virtual Zolt with
    // unsaved edits, asks whether to export them first (Export... / Discard /
    // Cancel). False when the user cancelled.
    bool ConfirmOfflineWork();
    void RestoreDefaults();
    void CreateQuickReference();
    void OpenLogWindow();
    static wxString AboutText();
    wxWindow* LogWindow() const { return logDialog_; }
    // A path from a file dialog as the bytes the file system takes; a path
    // the file-name encoding cannot hold becomes empty, which no file has.
    static std::string FileSystemPath(const wxString& path);
    // Asks where to export a configuration: a name typed without extension
    // gets the configuration files' one (and is asked about when it exists).
    // False when the user cancelled.
    bool ChooseExportFile(std::string& path);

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
    void OnPageBuilt(wxWindow* page) override;
    void OnCheckSoftwareUpdates(wxCommandEvent& event) override;
    void OnStatusTimer(wxTimerEvent& event);
    void OnExit(wxCommandEvent& event);

    // The layout's handlers of the pages' controls go on to the page that
    // owns them.
    void OnFileSelectionChanged(wxListEvent& event);
    void OnChannelSelected(wxCommandEvent& event) override;
    void OnEditAction(wxCommandEvent& event) override;
    void OnClearActions(wxCommandEvent& event) override;
    void OnSwapWith(wxCommandEvent& event) override;
    void OnAddAudio(wxCommandEvent& event) override;
    void OnAddScript(wxCommandEvent& event) override;
    void OnReplaceFile(wxCommandEvent& event) override;
    void OnRemoveFile(wxCommandEvent& event) override;
    void OnFileAttributes(wxCommandEvent& event) override;
    void OnTestFile(wxCommandEvent& event) override;
    void OnRemoveAllFiles(wxCommandEvent& event) override;
    void OnMotorSelected(wxCommandEvent& event) override;
    void OnMotorCheckBox(wxCommandEvent& event) override;
    void OnSpeedSpin(wxCommandEvent& event) override;
    void OnSpeedSpinEnter(wxCommandEvent& event) override;
    void OnToneScroll(wxScrollEvent& event) override;
    void OnIRSettings(wxCommandEvent& event) override;
    void OnBluetoothSettings(wxCommandEvent& event) override;
    void OnStartupBrightness(wxCommandEvent& event) override;

    // "&Clear All Actions...": every remote event of every row and the
    // start-up actions.
    void ClearAllActions();

    // Firmware update flow (firmwareFlow.cpp).
  public:
    // Transfers the image file at path to the current Zolt, restarts it and
    // finds it again.
    void InstallFirmware(const wxString& path);

  protected:
    void OnCheckFirmwareUpdate(wxCommandEvent& event) override;
    void OnUpdateFirmwareFromFile(wxCommandEvent& event) override;

  private:
    // Device access: Zolts the user may not open or another program has open.
    bool AccessBlocked(int index) const;
    wxString DeviceListText(int index);
    bool RetryBlockedZolt();  // true when the view was rebuilt

    void SelectZolt(int index);
    void ShowDevicePanels(const Zolt& zolt);

    std::array<Zolt, MaxDevices> zolts_;
    unsigned zoltCount_ = 0;
    int currentZolt_ = 0;
    wxWindow* logDialog_ = nullptr;  // the open command log window, owned by wx
    ProgressUI progress_;
    std::unique_ptr<RemotePage> remotePage_;
    std::unique_ptr<StartupPage> startupPage_;
    std::unique_ptr<FilesPage> filesPage_;
    std::unique_ptr<MotorPage> motorPage_;
    std::unique_ptr<SettingsPage> settingsPage_;
    std::unique_ptr<EditHistory> editHistory_;
    wxTimer statusTimer_;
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
    bool keepWorkOnClose_ = false;  // CloseKeepingWork: close without asking
    wxTimer closeRetry_;            // waits for a device operation or a question to end
    void FinishCloseKeepingWork();

    wxDECLARE_EVENT_TABLE();
};
