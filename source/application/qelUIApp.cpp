#include "application/qelUIApp.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "application/myApp.h"
#include "audio/audioConversion.h"
#include "base/log.h"
#include "base/progress.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "model/products.h"
#include "model/zoltConfig.h"
#include "ui/addAudioFileDialog.h"
#include "ui/keepFocus.h"
#include "ui/memoryGauge.h"
#include "ui/messageBox.h"
#include "ui/resources.h"
#include "ui/speedCurve.h"
#include "update/selfUpdate.h"

bool OfflineMode = false;
bool ApplicationClosing = false;

namespace {

constexpr int PageSpeedRemote = 0;
constexpr int PageDualJoystick = 1;
constexpr int FilesPageIndex = 3;
constexpr int MotorPageIndex = 4;
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(QELUIApp, AppFrameTemplate)
    EVT_MENU(wxID_EXIT, QELUIApp::OnExit)
    EVT_MENU(wxID_ABOUT, QELUIApp::OnAbout)
    EVT_TIMER(StatusTimerId, QELUIApp::OnStatusTimer)
    EVT_LIST_ITEM_SELECTED(ID_FILE_LIST, QELUIApp::OnFileSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(ID_FILE_LIST, QELUIApp::OnFileSelectionChanged)
wxEND_EVENT_TABLE()
    // clang-format on

    QELUIApp::QELUIApp(const wxString& title, const wxPoint& pos, const wxSize& size)
    : AppFrameTemplate(nullptr, wxID_ANY, title, pos, size), statusTimer_(this, StatusTimerId) {
    SetIcon(LoadResourceIcon("AppIcon"));

    wxFont normalBold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    wxFont largeBold = normalBold.Scaled(1.2f);
    for (wxWindow* w : {m_modelName}) {
        w->SetFont(largeBold);
        w->InvalidateBestSize();  // measured again in the new font at the next layout
    }
    for (wxWindow* w : {m_capacityLabel, m_availableLabel}) {
        w->SetFont(normalBold);
        w->InvalidateBestSize();
    }

    Progress::Current = &progress_;
    zoltCount_ = 0;
    currentZolt_ = 0;

    // Each page takes its controls from the layout once they are made (see
    // OnPageBuilt); the Speed Remote page's are made with the window.
    LastQualityPreset = DropQualityPreset;
    remotePage_ = std::make_unique<RemotePage>(*this, *this);
    m_notebook->SetSelection(PageSpeedRemote);
    editHistory_ = std::make_unique<EditHistory>(*this);

    if (!KeepDebugMenu) RemoveDebugMenu();

    OfflineMode = false;
    ApplicationClosing = false;
    hid::backend().init();
    CloseAllDevices();
    RefreshDevices();
    statusTimer_.Start(StatusTimerPeriodMs, wxTIMER_CONTINUOUS);
}

QELUIApp::~QELUIApp() {
    statusTimer_.Stop();
    // The reporter dies with the window; nothing may report into it afterwards.
    if (Progress::Current == &progress_) Progress::Current = nullptr;
    // The pages go before their controls; events that reach the window while
    // wx takes the controls down find no page.
    editHistory_.reset();
    remotePage_.reset();
    startupPage_.reset();
    filesPage_.reset();
    motorPage_.reset();
    settingsPage_.reset();
}

wxString QELUIApp::UiMessage(UiMessageCode code) {
    switch (code) {
        case UiMessageCode::CouldNotProcessAudio:
            return "Could not process audio file.";
        case UiMessageCode::Incompatible:
            return "This Qel Zolt is not compatible with this version of the Qel application.\n\nPlease ensure you have the latest version of the Qel Application and firmware for your Qel Zolt.\n\nYou can check for software and firmware updates via the Tools menu.";
        case UiMessageCode::NoZoltConnected:
            return "No Qel Zolts are connected.\n\nConnect a zolt to a USB port to get started, or enter offline mode\nto interact with a virtual zolt.";
        case UiMessageCode::ServiceMode:
            return "This Qel Zolt is operating in Service / Recovery mode.\n\nPlease install new firmware on this device to restore normal operation.";
        case UiMessageCode::EmptyName:
            return "The Qel Zolt name cannot be empty.";
        case UiMessageCode::RemoveAllFiles:
            return "Are you sure you want to remove all the files?";
        case UiMessageCode::NotEnoughSpace:
            return "There is not enough free space on the Qel Zolt for new files.";
    }
    return "Unknown";
}

const char* QELUIApp::ProductPictureName(int productCode) {
    switch (productCode) {
        case 0x1200:
        case 0x1301:
        case 0x1401:
        case 0x1501:
        case 0x2302:
        case 0x2502:
        case 0xA404:
        case 0xA408:
        case 0xA416:
            return "ProductGeneric_80px";
        case 0x1201:
            return "Product1201_80px";
        case 0x1202:
            return "Product1202_80px";
        case 0x1203:
            return "Product1203_80px";
        case 0x1204:
            return "Product1204_80px";
        case 0x1701:
        case 0x2701:
            return "Product2701_80px";
        case 0x2204:
            return "Product2204_80px";
        case 0x2208:
            return "Product2208_80px";
        case 0x2216:
            return "Product2216_80px";
        case 0xA204:
            return "ProductA204_80px";
        case 0xA208:
            return "ProductA208_80px";
        case 0xA216:
            return "ProductA216_80px";
        default:
            return nullptr;
    }
}

wxBitmap QELUIApp::ProductPicture(int productCode) {
    const char* name = ProductPictureName(productCode);
    return name ? LoadResourceBitmap(name) : wxBitmap();
}

QELUIApp::DeviceOperation::DeviceOperation(QELUIApp& window) : window_(window), lock_(DeviceAccessLock()) {
    ++window_.deviceOperations_;
}

QELUIApp::DeviceOperation::~DeviceOperation() {
    --window_.deviceOperations_;
}

void QELUIApp::RefreshDevices() {
    CurrentZolt().fileStore.CloseDataChannels();
    DeviceOperation operation(*this);

    m_deviceList->Clear();
    zoltCount_ = static_cast<unsigned>(DiscoverDevices());
    for (unsigned i = 0; i < zoltCount_; ++i) {
        Zolt& zolt = zolts_[i];
        zolt.placeAt(static_cast<int>(i));
        if (AccessBlocked(static_cast<int>(i))) {
            // Not opened here: nothing is sent, and no data channel stays open.
            zolt.status.flags = 0;
            zolt.fileStore.CloseDataChannels();
        } else if (LoadStatus(zolt) == Result::Success && zolt.status.ready()) {
            ReadName(zolt);
        }
        m_deviceList->Insert(DeviceListText(static_cast<int>(i)), i);
    }
    if (zoltCount_ != 0) {
        currentZolt_ = 0;
        m_deviceList->SetSelection(0);
    }
    UpdateView();
    ShowReleaseProblem();
}

bool QELUIApp::AccessBlocked(int index) const {
    SlotProblem problem = AccessProblem(index);
    return !OfflineMode && (problem == SlotProblem::AccessDenied || problem == SlotProblem::InUse);
}

wxString QELUIApp::DeviceListText(int index) {
    const Zolt& zolt = zolts_[index];
    if (AccessBlocked(index))
        return wxString::Format(
            AccessProblem(index) == SlotProblem::InUse ? "Qel Zolt %X (in use)" : "Qel Zolt %X (no access)",
            static_cast<uint32_t>(CommandChannel.slots[index].serial));
    return zolt.status.ready() ? wxString(zolt.workingConfig.displayName())
                               : wxString(zolt.status.productName);
}

// The Zolt on show was in use by another program or not open to the user:
// once that has changed, it is loaded and shown like a newly found one.
// True when the view was rebuilt.
bool QELUIApp::RetryBlockedZolt() {
    std::lock_guard<std::recursive_mutex> lock(DeviceAccessLock());
    if (!ReopenDevice(currentZolt_)) {
        // Unplugged or broken meanwhile: look for the Zolts again.
        if (AccessBlocked(currentZolt_)) return false;
        RefreshDevices();
        return true;
    }
    Zolt& zolt = CurrentZolt();
    if (LoadStatus(zolt) == Result::Success && zolt.status.ready()) ReadName(zolt);
    m_deviceList->SetString(static_cast<unsigned>(currentZolt_), DeviceListText(currentZolt_));
    UpdateView();
    return true;
}

void QELUIApp::ShowDevicePanels(const Zolt& zolt) {
    const ZoltStatus& s = zolt.status;
    const ZoltConfig& config = zolt.workingConfig;
    wxBitmap picture = ProductPicture(s.productCode);

    m_modelName->SetLabel(s.productName);
    m_productPicture->SetBitmap(picture);
    m_nameField->ChangeValue(config.displayName());
    m_capacityValue->SetLabel(wxString(FormatSize(config.fileCapacity)));
    if (settingsPage_) settingsPage_->ShowDevice(zolt, picture);
}

void QELUIApp::UpdateView() {
    SetTitle(WindowTitle(wxEmptyString));
    bool usable = false;

    bool loaded = true;
    bool keptWork = false;
    if (zoltCount_ != 0 && !AccessBlocked(currentZolt_) && CurrentZolt().status.ready() && !OfflineMode) {
        DeviceOperation operation(*this);
        loaded = LoadConfiguration(CurrentZolt()) == Result::Success;
        if (loaded) keptWork = RestoreKeptWork(CurrentZolt());
    }

    if (zoltCount_ == 0) {
        viewState_ = ViewState::NoDevice;
        m_messageText->SetLabel(UiMessage(UiMessageCode::NoZoltConnected));
        m_messagePicture->SetBitmap(LoadResourceBitmap("ConnectZolt400px"));
    } else if (AccessBlocked(currentZolt_)) {
        viewState_ =
            AccessProblem(currentZolt_) == SlotProblem::InUse ? ViewState::InUse : ViewState::NoAccess;
        m_messageText->SetLabel(wxString(AccessProblemText(currentZolt_)));
        m_messagePicture->SetBitmap(LoadResourceBitmap("UnknownZolt292px"));
    } else if (!CurrentZolt().status.ready()) {
        if (CurrentZolt().status.serviceMode()) {
            viewState_ = ViewState::ServiceMode;
            m_messageText->SetLabel(UiMessage(UiMessageCode::ServiceMode));
            m_messagePicture->SetBitmap(LoadResourceBitmap("ServiceModeZolt346px"));
        } else {
            viewState_ = ViewState::Incompatible;
            m_messageText->SetLabel(UiMessage(UiMessageCode::Incompatible));
            m_messagePicture->SetBitmap(LoadResourceBitmap("UnknownZolt292px"));
        }
    } else if (!loaded) {
        // The message panel keeps whatever it showed before.
        viewState_ = ViewState::LoadFailed;
    } else {
        Zolt& zolt = CurrentZolt();
        viewState_ = OfflineMode ? ViewState::Offline : ViewState::Connected;
        SetTitle(WindowTitle(zolt.workingConfig.displayName()));

        if (zolt.status.incompatible()) {
            Version device = zolt.status.icd();
            const char* relation = device < Icd::Application   ? "an older"
                                   : device > Icd::Application ? "a newer"
                                                               : "the same";
            const wxString text = wxString::Format(
                "The connected Qel Zolt uses %s protocol version (%s) than this Qel application supports (%s).",
                relation, wxString(FormatVersion(device)), wxString(FormatVersion(Icd::Application)));
            // At start-up the window is not on screen yet: the box waits for
            // it, so that it opens over the window rather than in a corner.
            if (IsShown())
                ShowMessage(text);
            else
                CallAfter([this, text] { ShowMessage(text); });
        }

        ShowDevicePanels(zolt);
        AdaptToModel();
        RefreshActionSummaries();
        RefreshFileList(0);
        ShowMotor(true);
        ShowSettings();

        int page = m_notebook->GetSelection();
        if (page == PageSpeedRemote || page == PageDualJoystick) {
            const ActionTable& actions = zolt.workingConfig.actions;
            int here = page == PageSpeedRemote ? 0 : 1;
            if (!actions.hasRemoteActions(here, 5) && actions.hasRemoteActions(1 - here, 5))
                m_notebook->SetSelection(here == 0 ? PageDualJoystick : PageSpeedRemote);
        }
        usable = true;
    }

    // The notebook may have turned to another page by itself (a page taken
    // out for a model without it) without telling: the page on show is built.
    if (usable) BuildPage(m_notebook->GetCurrentPage());
    m_messagePanel->Show(!usable);
    m_notebook->Show(usable);
    m_devicePanel->Show(usable);

    m_importItem->Enable(usable);
    m_exportItem->Enable(usable);
    m_clearAllActionsItem->Enable(zoltCount_ != 0);
    m_checkFirmwareUpdatesItem->Enable(zoltCount_ != 0 && !OfflineMode);
    m_restoreDefaultsItem->Enable(usable && !OfflineMode);
    if (editHistory_) editHistory_->ZoltShown(usable, keptWork);

    Layout();
}

void QELUIApp::SelectZolt(int index) {
    DeviceOperation operation(*this);
    if (index == wxNOT_FOUND || index == currentZolt_) return;
    if (CheckUnsavedChanges()) {
        currentZolt_ = index;
        if (OfflineMode)
            UpdateView();
        else if (AccessBlocked(currentZolt_)) {
            if (!RetryBlockedZolt()) UpdateView();
        } else if (CheckPresence(CurrentZolt()) != Result::Success)
            RefreshDevices();
        else
            UpdateView();
    }
    // The highlighted entry is the Zolt on show, also when a failed save or
    // presence check rebuilt the list meanwhile.
    if (currentZolt_ < static_cast<int>(m_deviceList->GetCount())) m_deviceList->SetSelection(currentZolt_);
}

void QELUIApp::OnDeviceSelected(wxCommandEvent& event) {
    SelectZolt(event.GetSelection());
}

void QELUIApp::OnRefresh(wxCommandEvent&) {
    if (CheckUnsavedChanges()) RefreshDevices();
}

void QELUIApp::OnSaveChanges(wxCommandEvent&) {
    // The progress window disables everything; the button keeps the focus.
    KeepFocus focus([this] { return FocusFallback(); });
    SaveChanges();
}

wxWindow* QELUIApp::FocusFallback() {
    if (m_notebook->IsShown() && m_notebook->GetCurrentPage()) return m_notebook->GetCurrentPage();
    return this;
}

void QELUIApp::FocusFirstControl() {
    FocusOrFirst(nullptr, FocusFallback());
}

void QELUIApp::OnPageChanged(wxNotebookEvent& event) {
    currentPage_ = event.GetSelection();
    // The Files page is not always at the same index (some models do without
    // pages), so it is recognised by its window.
    if (currentPage_ != wxNOT_FOUND && m_notebook->GetPage(currentPage_) == m_filesPage) RefreshFileList(0);
    if (motorPage_) motorPage_->RedrawCurve();
    event.Skip();
}

void QELUIApp::OnStatusTimer(wxTimerEvent&) {
    if (DeviceOperationRunning()) return;
    if (viewState_ == ViewState::InUse || viewState_ == ViewState::NoAccess) {
        RetryBlockedZolt();
        return;
    }
    if (OfflineMode || zoltCount_ == 0 || !CurrentZolt().status.ready()) return;
    Log::LogMessage("Status timer check.");
    if (CheckPresence(CurrentZolt()) != Result::Success) RediscoverKeepingWork();
}

bool QELUIApp::CheckUnsavedChanges() {
    if (zoltCount_ == 0 || !CurrentZolt().status.ready()) return true;
    // Nothing was loaded from a Zolt whose load failed, so nothing of it is
    // unsaved; a save would write defaults or another device's configuration.
    if (viewState_ == ViewState::LoadFailed) return true;
    StoreMotor();
    StoreSettings();
    Zolt& zolt = CurrentZolt();
    if (ConfigsEqual(zolt.workingConfig, zolt.deviceConfig) || OfflineMode) return true;

    int answer = wxMessageBox(
        "You have made changes to the configuration that have not been saved to the Qel Zolt.\n\nDo you wish to save them before continuing?",
        "Unsaved Changes", wxYES_NO | wxCANCEL, this);
    if (answer == wxYES) {
        // A failed save has rediscovered the devices and kept the edits; going
        // on (another Zolt, a refresh, closing) would drop them.
        return SaveChanges();
    }
    if (answer == wxNO) History().DiscardRecovery();
    return answer == wxNO;
}

bool QELUIApp::SaveChanges(const char* title, int row) {
    DeviceOperation operation(*this);
    ResultCode result = Result::Success;
    if (zoltCount_ != 0) {
        StoreMotor();
        StoreSettings();
        // Files the Zolt's file table cannot take are refused before anything
        // is sent, naming the file and the rule; nothing needs rediscovering.
        const std::wstring problem = FileProblemBeforeSave(CurrentZolt());
        if (!problem.empty()) {
            ShowMessage(wxS("The changes were not saved.\nFile ") + wxString(problem) + wxS("."));
            RefreshFileList(row);
            return false;
        }
        Progress::Begin(title);
        result = SaveConfiguration(CurrentZolt());
        if (Progress::Current) Progress::Current->End();
        if (result != Result::Success)
            ShowCommunicationError(result);
        else
            History().StartOver();
    }
    RefreshFileList(row);
    return result == Result::Success;
}

void QELUIApp::ShowCommunicationError(ResultCode code) {
    RediscoverKeepingWork();
    wxMessageBox(wxString(ResultMessage(code)), "Communication Error", wxOK, this);
}

void QELUIApp::ShowMessage(const wxString& text) {
    ShowMessageBox(text, "Message", wxOK | wxCENTRE, this);
}

void QELUIApp::ShowReleaseProblem() {
    // Simulated Zolts write their state as they are let go; what did not
    // reach the state file is lost, and the user hears of it.
    const std::string problem = TakeReleaseProblem();
    if (problem.empty()) return;
    wxString text = wxString::FromUTF8(problem);
    text[0] = wxToupper(text[0]);
    ShowMessage(text + ".");
}

void QELUIApp::KeepUnsavedWork() {
    // Only the Zolt on show has a working configuration of the user's; the
    // others hold what the device list read.
    if (OfflineMode || zoltCount_ == 0 || viewState_ != ViewState::Connected) return;
    Zolt& zolt = CurrentZolt();
    if (!zolt.status.ready()) return;
    StoreMotor();
    StoreSettings();
    if (ConfigsEqual(zolt.workingConfig, zolt.deviceConfig) && !zolt.filesChanged) return;
    std::erase_if(keptWork_, [&](const KeptWork& k) { return k.usbSerial == zolt.usbSerial; });
    keptWork_.push_back({zolt.usbSerial, zolt.workingConfig, zolt.filesChanged});
}

void QELUIApp::RediscoverKeepingWork() {
    KeepUnsavedWork();
    RefreshDevices();
}

bool QELUIApp::RestoreKeptWork(Zolt& zolt) {
    auto kept = std::find_if(keptWork_.begin(), keptWork_.end(),
                             [&](const KeptWork& k) { return k.usbSerial == zolt.usbSerial; });
    if (kept == keptWork_.end()) return false;
    RestoreWorkingConfiguration(zolt, kept->working, kept->filesChanged);
    keptWork_.erase(kept);
    if (zolt.deviceIndex >= 0 && zolt.deviceIndex < static_cast<int>(m_deviceList->GetCount()))
        m_deviceList->SetString(static_cast<unsigned>(zolt.deviceIndex), zolt.workingConfig.displayName());
    return true;
}

void QELUIApp::CloseKeepingWork() {
    if (keepWorkOnClose_) return;
    keepWorkOnClose_ = true;
    // First the copy, so that nothing after it can lose the work.
    if (editHistory_) editHistory_->KeepNow();
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    // Message boxes too, as closed without an answer: each takes that as
    // Cancel, so nothing is given up and the close goes on.
    CloseOpenMessageBoxes();
    closeRetry_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FinishCloseKeepingWork(); });
    CallAfter(&QELUIApp::FinishCloseKeepingWork);
}

void QELUIApp::FinishCloseKeepingWork() {
    // A save or another device operation under way ends first, and so does
    // a question the toolkit shows itself (its answer returns into this
    // window); the copy is on disk already.
    if (DeviceOperationRunning() || ModalDialogShown()) {
        // An open question ends as Cancel (nothing given up); the close goes
        // on once its answer has returned.
        if (!DeviceOperationRunning()) CloseOpenMessageBoxes();
        closeRetry_.StartOnce(200);
        return;
    }
    Close(true);
}

void QELUIApp::OnCheckSoftwareUpdates(wxCommandEvent&) {
    SelfUpdate::CheckUpdateWithUi([this](const std::wstring& text) { ShowMessage(wxString(text)); });
}

void QELUIApp::OnExit(wxCommandEvent&) {
    SelfUpdate::Cleanup();
    Close(true);
}

void QELUIApp::OnClose(wxCloseEvent& event) {
    if (keepWorkOnClose_) {
        // Nothing is asked: the copy holds the unsaved work for the next start.
        History().KeepNow();
    } else if (!CheckUnsavedChanges() || (OfflineMode && !ConfirmOfflineWork())) {
        if (event.CanVeto()) event.Veto();
        return;
    }
    ApplicationClosing = true;
    Log::CurrentLogger = nullptr;
    if (logDialog_) {
        logDialog_->Hide();
        logDialog_->Destroy();
        logDialog_ = nullptr;
    }
    statusTimer_.Stop();
    // Every handle goes before the HID library shuts down, the data channels
    // of each Zolt included.
    for (Zolt& zolt : zolts_) zolt.fileStore.CloseDataChannels();
    CloseAllDevices();
    ShowReleaseProblem();
    hid::backend().exit();
    Destroy();
}

// ---------------------------------------------------------------------------
// The pages: what the window shows of the current Zolt on each, and the
// layout's handlers of their controls, which go on to the page that owns them.

void QELUIApp::AdaptToModel() {
    const int product = CurrentZolt().status.productCode;
    if (settingsPage_) settingsPage_->AdaptToModel(product);
    const bool full = !IsLightOnlyModel(product);
    m_capacityPanel->Show(full);
    m_availablePanel->Show(full);

    if (full) {
        if (m_notebook->FindPage(m_filesPage) == wxNOT_FOUND)
            m_notebook->InsertPage(FilesPageIndex, m_filesPage, "Audio Files");
        if (m_notebook->FindPage(m_motorPage) == wxNOT_FOUND)
            m_notebook->InsertPage(MotorPageIndex, m_motorPage, "Motor Configuration");
    } else {
        for (wxWindow* page : {static_cast<wxWindow*>(m_filesPage), static_cast<wxWindow*>(m_motorPage)}) {
            int index = m_notebook->FindPage(page);
            if (index != wxNOT_FOUND) m_notebook->RemovePage(static_cast<size_t>(index));
        }
    }
    if (settingsPage_) settingsPage_->Relayout();
    m_devicePanel->Layout();
}

void QELUIApp::RefreshActionSummaries() {
    remotePage_->show(CurrentZolt());
    if (startupPage_) startupPage_->show(CurrentZolt());
}

void QELUIApp::RefreshFileList(int row) {
    const Zolt& zolt = CurrentZolt();
    if (filesPage_) filesPage_->show(zolt, row);
    const ZoltConfig& config = zolt.workingConfig;
    const int64_t capacity = config.fileCapacity;
    const wxString available(FormatAvailable(capacity, capacity - static_cast<int64_t>(config.MemoryUsed())));
    m_availableValue->SetLabel(available);
    if (settingsPage_) settingsPage_->ShowAvailable(available);
}

// A page not built yet shows nothing to refresh, and its controls hold no
// edit to collect: the working configuration is all there is.
void QELUIApp::ShowMotor(bool checkIdentical) {
    if (motorPage_) motorPage_->show(CurrentZolt(), checkIdentical);
}

void QELUIApp::StoreMotor() {
    if (motorPage_) motorPage_->store(CurrentZolt());
}

void QELUIApp::ShowSettings() {
    if (settingsPage_) settingsPage_->show(CurrentZolt());
}

void QELUIApp::StoreSettings() {
    if (settingsPage_) settingsPage_->store(CurrentZolt());
}

void QELUIApp::SetFirmwareText(const wxString& text) {
    Settings().SetFirmwareText(text);
}

bool QELUIApp::ShowsZolt() const {
    return viewState_ == ViewState::Connected || viewState_ == ViewState::Offline;
}

void QELUIApp::OnPageBuilt(wxWindow* page) {
    // The page's controls go to the object that runs them, and show what the
    // other pages would have shown there by now.
    const bool shows = ShowsZolt();
    if (page == m_joystickPage) {
        remotePage_->AttachJoystickPage(*this);
        if (shows) remotePage_->show(CurrentZolt());
    } else if (page == m_startupPage) {
        startupPage_ = std::make_unique<StartupPage>(*this, *this);
        if (shows) startupPage_->show(CurrentZolt());
    } else if (page == m_filesPage) {
        filesPage_ = std::make_unique<FilesPage>(*this, *this);
        if (shows) RefreshFileList(0);
    } else if (page == m_motorPage) {
        motorPage_ = std::make_unique<MotorPage>(*this, *this);
        if (shows) ShowMotor(true);
    } else if (page == m_settingsPage) {
        settingsPage_ = std::make_unique<SettingsPage>(*this, *this);
        const wxFont normalBold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
        settingsPage_->SetFonts(normalBold.Scaled(1.2f), normalBold);
        settingsPage_->EnableDeviceControls(!OfflineMode);
        if (shows) {
            const Zolt& zolt = CurrentZolt();
            settingsPage_->AdaptToModel(zolt.status.productCode);
            settingsPage_->ShowDevice(zolt, m_productPicture->GetBitmap());  // decoded once
            settingsPage_->ShowName(m_nameField->GetValue());
            settingsPage_->ShowAvailable(m_availableValue->GetLabel());
            settingsPage_->show(zolt);
            settingsPage_->Relayout();
        }
    }
}

void QELUIApp::ClearAllActions() {
    if (wxMessageBox(
            "This will clear all action on all channels, including the startup actions.\nAre you sure you want to continue?",
            "Clear All Actions", wxYES_NO | wxNO_DEFAULT, this) != wxYES)  // Return must not clear them
        return;
    ActionTable& actions = CurrentZolt().workingConfig.actions;
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < RemoteEvents; ++slot) actions.at(row, slot).reset();
    for (int slot = FirstStartupSlot; slot < FirstStartupSlot + StartupActions; ++slot)
        actions.at(0, slot).reset();
    RefreshActionSummaries();
}

void QELUIApp::OnFileSelectionChanged(wxListEvent& event) {
    if (filesPage_)
        filesPage_->OnFileSelectionChanged(event);
    else
        event.Skip();
}

void QELUIApp::OnChannelSelected(wxCommandEvent& event) {
    remotePage_->OnChannelSelected(event);
}

void QELUIApp::OnEditAction(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Edit Action");
    if (ActionBoxPage::EventOfEditButton(event.GetId()) >= FirstStartupSlot)
        startupPage_->OnEditAction(event);
    else
        remotePage_->OnEditAction(event);
}

void QELUIApp::OnClearActions(wxCommandEvent& event) {
    EditHistory::Step step(*this,
                           event.GetId() == ID_CLEAR_ALL_ACTIONS ? L"Clear All Actions" : L"Clear Actions");
    switch (event.GetId()) {
        case ID_SPEED_CLEAR_ACTIONS:
        case ID_JOYSTICK_CLEAR_ACTIONS:
            remotePage_->OnClearActions(event);
            break;
        case ID_STARTUP_CLEAR_ACTIONS:
            startupPage_->OnClearActions(event);
            break;
        case ID_CLEAR_ALL_ACTIONS:
            ClearAllActions();
            break;
        default:
            break;
    }
}

void QELUIApp::OnSwapWith(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Swap Actions");
    remotePage_->OnSwapWith(event);
}

void QELUIApp::OnAddAudio(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Add File");
    filesPage_->OnAddAudio(event);
}

void QELUIApp::OnAddScript(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Add File");
    filesPage_->OnAddScript(event);
}

void QELUIApp::OnReplaceFile(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Replace File");
    filesPage_->OnReplaceFile(event);
}

void QELUIApp::OnRemoveFile(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Remove File");
    filesPage_->OnRemoveFile(event);
}

void QELUIApp::OnFileAttributes(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"File Attributes");
    filesPage_->OnFileAttributes(event);
}

void QELUIApp::OnTestFile(wxCommandEvent& event) {
    filesPage_->OnTestFile(event);
}

void QELUIApp::OnRemoveAllFiles(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Remove All Files");
    filesPage_->OnRemoveAllFiles(event);
}

void QELUIApp::OnMotorSelected(wxCommandEvent& event) {
    motorPage_->OnMotorSelected(event);
}

void QELUIApp::OnMotorCheckBox(wxCommandEvent& event) {
    motorPage_->OnMotorCheckBox(event);
}

void QELUIApp::OnSpeedSpin(wxCommandEvent& event) {
    motorPage_->OnSpeedSpin(event);
}

void QELUIApp::OnSpeedSpinEnter(wxCommandEvent& event) {
    motorPage_->OnSpeedSpin(event);
}

void QELUIApp::OnToneScroll(wxScrollEvent& event) {
    settingsPage_->OnToneScroll(event);
}

void QELUIApp::OnIRSettings(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"IR Settings");
    settingsPage_->OnIRSettings(event);
}

void QELUIApp::OnBluetoothSettings(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Bluetooth Settings");
    settingsPage_->OnBluetoothSettings(event);
}

void QELUIApp::OnStartupBrightness(wxCommandEvent& event) {
    EditHistory::Step step(*this, L"Startup Brightness");
    settingsPage_->OnStartupBrightness(event);
}
