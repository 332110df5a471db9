// The window's own commands: the user renames the Zolt, switches offline mode,
// restores factory defaults, reads the About box, imports and exports
// configurations, and a developer uses the Debug menu tools.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "application/myApp.h"
#include "application/qelUIApp.h"
#include "base/log.h"
#include "base/sleep.h"
#include "base/text.h"
#include "device/firmware.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "model/configFile.h"
#include "model/quickReference.h"
#include "model/zoltConfig.h"
#include "ui/accessible.h"
#include "ui/keepFocus.h"
#include "ui/logDialog.h"
#include "ui/messageBox.h"
#include "ui/rawCommandDialog.h"

bool KeepDebugMenu = false;

namespace {

const wxString ConfigFileFilter = "QEL Files (*.qelconfig)|*.qelconfig|All Files (*.*)|*.*";
const wxString ConfigFileExtension = "qelconfig";

wxString versionText(Version v) {
    return wxString(FormatVersion(v));
}

}  // namespace

// ---------------------------------------------------------------------------
// Name

void QELUIApp::OnNameEnter(wxCommandEvent& event) {
    ApplyZoltName(event.GetId());
}

void QELUIApp::OnNameKillFocus(wxFocusEvent& event) {
    if (!ApplicationClosing) ApplyZoltName(event.GetId());
    event.Skip();
}

void QELUIApp::ApplyZoltName(int id) {
    // Virtual Zolts have no device to take a name, and without a Zolt there is
    // nothing to name (both fields are disabled or hidden then).
    if (zoltCount_ == 0 || OfflineMode) return;
    DeviceOperation operation(*this);

    wxString text;
    if (id == ID_DEVICE_NAME) {
        text = m_nameField->GetValue();
        if (settingsPage_) settingsPage_->ShowName(text);
    } else if (id == ID_SETTINGS_NAME) {
        text = Settings().NameText();
        m_nameField->ChangeValue(text);
    }

    Zolt& zolt = CurrentZolt();
    wxString stored =
        zolt.status.ready() ? wxString(zolt.workingConfig.displayName()) : wxString(zolt.status.productName);
    if (text.empty()) {
        m_nameField->ChangeValue(stored);
        if (settingsPage_) settingsPage_->ShowName(stored);
        ShowMessage(UiMessage(UiMessageCode::EmptyName));
        return;
    }
    if (text == stored) return;

    m_nameField->ChangeValue(text);
    if (settingsPage_) settingsPage_->ShowName(text);
    // Only the name reaches the Zolt. The settings record goes with it (a
    // legacy device takes the name there) holding the Zolt's own settings as
    // last loaded or saved: unsaved edits of the pages stay unsaved, and
    // undoable.
    StoreMotor();
    StoreSettings();
    ZoltConfig edited;
    edited.copySettingsFrom(zolt.workingConfig);
    const auto editedMotors = zolt.workingConfig.motors;
    zolt.workingConfig.copySettingsFrom(zolt.deviceConfig);
    zolt.workingConfig.motors = zolt.deviceConfig.motors;
    zolt.workingConfig.setName(ToNarrow(text.ToStdWstring()));
    const auto newName = zolt.workingConfig.name;
    ResultCode result = WriteName(zolt);
    if (result == Result::Success) result = WriteSettings(zolt);
    if (result == Result::Success) {
        zolt.deviceConfig.motors = zolt.workingConfig.motors;
        zolt.deviceConfig.name = newName;
    }
    // The edits come back, under the new name when the Zolt took it.
    zolt.workingConfig.copySettingsFrom(edited);
    zolt.workingConfig.motors = editedMotors;
    if (result == Result::Success) zolt.workingConfig.name = newName;
    if (result != Result::Success) {
        ShowCommunicationError(result);
        return;
    }
    m_deviceList->SetString(static_cast<unsigned>(currentZolt_), text);
    SetTitle(WindowTitle(text));
    // The device took the name at once: no undo or redo takes it back, and
    // the other steps stay.
    History().NameTaken(newName);
}

// ---------------------------------------------------------------------------
// Offline mode

void QELUIApp::OnOfflineMode(wxCommandEvent&) {
    ToggleOfflineMode();
}

bool QELUIApp::ConfirmOfflineWork() {
    if (!OfflineMode) return true;
    if (viewState_ == ViewState::Offline) {
        StoreMotor();
        StoreSettings();
    }
    for (unsigned i = 0; i < zoltCount_; ++i) {
        Zolt& zolt = zolts_[i];
        if (ConfigsEqual(zolt.workingConfig, zolt.deviceConfig)) continue;
        for (;;) {
            wxMessageDialog question(
                this,
                wxString::Format("You have made changes to the virtual %s that are not in a configuration "
                                 "file.\n\nDo you wish to export them to a configuration file first?",
                                 wxString(zolt.status.productName)),
                "Unsaved Changes", wxYES_NO | wxCANCEL | wxICON_QUESTION);
            question.SetYesNoCancelLabels("Export...", "Discard", "Cancel");
            const int answer = question.ShowModal();
            if (answer == wxID_CANCEL) {
                if (viewState_ == ViewState::Offline) ShowConfiguration();
                return false;
            }
            if (answer == wxID_NO) break;
            // Export...: the work is given up only once it is in a file.
            std::string path;
            if (!ChooseExportFile(path)) continue;
            const ExportStatus status = ExportConfiguration(zolt, path);
            if (status == ExportStatus::Written) break;
            ShowMessage(wxString(ExportStatusMessage(status)));
        }
        History().DiscardOfflineRecovery(zolt.status.productCode);
        CopyConfig(zolt.workingConfig, zolt.deviceConfig);
        zolt.filesChanged = false;
    }
    // The pages show what is left, so that nothing given up comes back
    // from their controls.
    if (viewState_ == ViewState::Offline) ShowConfiguration();
    return true;
}

void QELUIApp::ToggleOfflineMode() {
    const bool wasOffline = OfflineMode;
    if (!CheckUnsavedChanges() || !ConfirmOfflineWork()) {
        m_offlineModeItem->Check(wasOffline);
        return;
    }
    OfflineMode = !wasOffline;
    const bool online = !OfflineMode;
    for (wxWindow* w : {static_cast<wxWindow*>(m_refreshButton), static_cast<wxWindow*>(m_saveChangesButton),
                        static_cast<wxWindow*>(m_nameField)})
        w->Enable(online);
    if (settingsPage_) settingsPage_->EnableDeviceControls(online);

    if (OfflineMode) {
        // The real devices are left alone until offline mode ends.
        for (Zolt& zolt : zolts_) zolt.fileStore.CloseDataChannels();
        m_deviceList->Clear();
        int presetCount = 0;
        const ProductInfo* presets = KnownProducts(presetCount);
        zoltCount_ = 0;
        for (int i = 0; i < presetCount && i < MaxDevices; ++i) {
            MakeVirtualZolt(zolts_[i], presets[i]);
            m_deviceList->Append(wxString(presets[i].name));
            ++zoltCount_;
        }
        currentZolt_ = 0;
        m_deviceList->SetSelection(0);
        m_deviceListLabel->SetLabel("Offline Zolts:");
        History().OfflineModeStarted();
        Accessible::SetName(m_deviceList, Accessible::NameOfLabel(m_deviceListLabel->GetLabel()));
        UpdateView();
    } else {
        m_deviceListLabel->SetLabel("Connected Zolts:");
        Accessible::SetName(m_deviceList, Accessible::NameOfLabel(m_deviceListLabel->GetLabel()));
        RefreshDevices();
    }
    m_offlineModeItem->Check(OfflineMode);
}

void QELUIApp::MakeVirtualZolt(Zolt& zolt, const ProductInfo& product) {
    zolt.status = ZoltStatus{};
    zolt.status.flags = ZoltFlag::Ready;
    zolt.status.icdMajor = Icd::Application.major;
    zolt.status.icdMinor = Icd::Application.minor;
    zolt.status.productCode = product.productCode;
    zolt.status.productName = product.name;
    // No device index: whatever a page might send goes nowhere.
    zolt.deviceIndex = -1;
    zolt.usbSerial = 0;
    zolt.filesChanged = false;

    ZoltConfig fresh;
    ApplyFactoryDefaults(fresh);
    fresh.fileCapacity = product.fileCapacity;
    fresh.setName(ToNarrow(product.name));
    for (FileRecord& record : fresh.files) record.reset();
    CopyConfig(zolt.deviceConfig, fresh);
    CopyConfig(zolt.workingConfig, zolt.deviceConfig);
}

// ---------------------------------------------------------------------------
// Factory defaults, About, updates

void QELUIApp::OnRestoreDefaults(wxCommandEvent&) {
    RestoreDefaults();
}

void QELUIApp::RestoreDefaults() {
    if (zoltCount_ == 0 || OfflineMode) return;
    DeviceOperation operation(*this);
    if (!CheckUnsavedChanges()) return;
    int answer = wxMessageBox(
        "This will reset the Qel Zolt configuration to the factory defaults. Are you sure you want to continue?",
        "Restore Factory Defaults", wxYES_NO | wxNO_DEFAULT, this);  // Return must not wipe the Zolt
    if (answer != wxYES) return;
    ResultCode result = RestoreFactoryDefaults(CurrentZolt());
    if (result != Result::Success) {
        ShowMessage(wxString(ResultMessage(result)));
        return;
    }
    History().DiscardRecovery();
    wxBusyCursor busy;
    SleepMs(500);
    UpdateView();
}

wxString QELUIApp::AboutText() {
    return wxString::Format(
        "Take your creations to the next level with the Qel Zolt!\n"
        "\n"
        "Version %s\n"
        "%s\n"
        "\n"
        "Qel prepares the actions, sounds, lights and motors of your Qel Zolt,\n"
        "with or without the device at hand.",
        wxString(QEL_VERSION_STRING), wxGetOsDescription());
}

void QELUIApp::OnAbout(wxCommandEvent&) {
    wxMessageBox(AboutText(), "About Qel", wxOK | wxICON_INFORMATION, this);
}

// ---------------------------------------------------------------------------
// Configuration files

std::string QELUIApp::FileSystemPath(const wxString& path) {
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

bool QELUIApp::ChooseExportFile(std::string& path) {
    wxFileDialog dialog(this, wxGetTranslation("Export Configuration"), wxEmptyString, wxEmptyString,
                        ConfigFileFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    // A name without extension gets the configuration files' one, so that
    // Import's filter shows the file. The dialog asked about replacing the
    // name as typed; the name now written is asked about here.
    wxFileName name(dialog.GetPath());
    if (!name.HasExt()) {
        name.SetExt(ConfigFileExtension);
        if (name.Exists() &&
            ShowMessageBox(
                wxString::Format("A file named \"%s\" already exists.  Replace file?", name.GetFullName()),
                wxGetTranslation("Export Configuration"), wxYES_NO | wxNO_DEFAULT, this) != wxYES)
            return false;
    }
    path = FileSystemPath(name.GetFullPath());
    return true;
}

void QELUIApp::OnExportConfiguration(wxCommandEvent&) {
    KeepFocus focus([this] { return FocusFallback(); });
    StoreMotor();
    StoreSettings();
    std::string path;
    if (!ChooseExportFile(path)) return;
    DeviceOperation operation(*this);
    ExportStatus status = ExportConfiguration(CurrentZolt(), path);
    if (status != ExportStatus::Written) ShowMessage(wxString(ExportStatusMessage(status)));
}

void QELUIApp::OnImportConfiguration(wxCommandEvent&) {
    // Given back once the pages show the imported configuration.
    KeepFocus focus([this] { return FocusFallback(); });
    // The pages show the imported settings before the step ends.
    EditHistory::Step step(*this, L"Import Configuration");
    wxFileDialog dialog(this, wxGetTranslation("Import Configuration"), wxEmptyString, wxEmptyString,
                        ConfigFileFilter, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) ImportConfigurationFile(dialog.GetPath());
    ShowConfiguration();
}

void QELUIApp::ImportFileAtStart(const wxString& path) {
    if (!m_importItem->IsEnabled()) {
        ShowMessage(wxString::Format("There is no Qel Zolt to import \"%s\" into.", path));
        return;
    }
    if (!CheckUnsavedChanges()) return;
    ImportConfigurationFile(path);
    ShowConfiguration();
}

void QELUIApp::ImportConfigurationFile(const wxString& path) {
    DeviceOperation operation(*this);
    std::wstring warning, problem;
    ResultCode result = ImportConfiguration(FileSystemPath(path), CurrentZolt(), &warning, &problem);
    if (!warning.empty()) ShowMessage(wxString(warning));
    // A refused file names what is wrong with it below the result's message.
    if (result != Result::Success)
        ShowMessage(wxString(ResultMessage(result) + (problem.empty() ? L"" : L"\n\n" + problem)));
}

void QELUIApp::ShowConfiguration(int fileRow) {
    ShowMotor(true);
    ShowSettings();
    RefreshFileList(fileRow);
    RefreshActionSummaries();
}

// ---------------------------------------------------------------------------
// Debug menu

void QELUIApp::OnDebugCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_QUICK_REFERENCE:
            CreateQuickReference();
            break;
        case ID_REBOOT:
            // Only the exchange counts; a Zolt that does not answer is not reported.
            RebootZolt(CurrentZolt());
            break;
        case ID_INFO: {
            const ZoltStatus& s = CurrentZolt().status;
            ShowMessage("Application ICD version: " + versionText(Icd::Application) + "\nZolt ICD version: " +
                        versionText(s.icd()) + "\nFirmware version: " + versionText(s.firmware()) +
                        "\nFirmware build: " + wxString::Format("%i", s.firmwareBuild));
            break;
        }
        case ID_RAW_COMMAND: {
            RawCommandDialog dialog(this);
            dialog.ShowModal();
            // Whatever the commands did, the device did at once.
            History().StartOver();
            break;
        }
        case ID_LOG_WINDOW:
            OpenLogWindow();
            break;
        default:
            event.Skip();
            break;
    }
}

void QELUIApp::CreateQuickReference() {
    wxFileDialog dialog(this, wxGetTranslation("Save Quick Reference"), wxEmptyString, wxEmptyString,
                        "XML Files (*.xml)|*.xml|All Files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    QuickReferenceStatus status =
        WriteQuickReference(FileSystemPath(dialog.GetPath()), CurrentZolt().workingConfig);
    if (status != QuickReferenceStatus::Written) ShowMessage(wxString(QuickReferenceStatusMessage(status)));
}

void QELUIApp::OpenLogWindow() {
    if (logDialog_) {
        Log::CurrentLogger = nullptr;
        logDialog_->Hide();
        logDialog_->Destroy();
        logDialog_ = nullptr;
    }
    auto* dialog = new LogDialog(this);
    dialog->Show();
    logDialog_ = dialog;
    Log::CurrentLogger = dialog;
}
