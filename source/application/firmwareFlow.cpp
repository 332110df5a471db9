// Firmware update: the user checks the update server for new firmware (the
// Settings page button or the Tools menu) or picks an image file, and the
// firmware is installed on the selected Zolt, which restarts and is found again.
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <string>

#include "application/qelUIApp.h"
#include "base/progress.h"
#include "base/sleep.h"
#include "device/firmware.h"
#include "update/firmwareUpdateChecker.h"

namespace {

constexpr int RestartSteps = 100;
constexpr unsigned RestartStepMs = 35;

}  // namespace

void QELUIApp::OnCheckFirmwareUpdate(wxCommandEvent&) {
    DeviceOperation operation(*this);
    if (zoltCount_ == 0) return;
    const Zolt& zolt = CurrentZolt();
    FirmwareUpdateChecker checker(zolt.status.productCode, zolt.status.firmwareMajor,
                                  zolt.status.firmwareMinor);
    checker.currentBuild = static_cast<unsigned>(zolt.status.firmwareBuild);
    checker.forceDownload = true;
    checker.serviceMode = zolt.status.serviceMode();

    const int status = checker.CheckForUpdate();
    const wxString text(checker.Message());
    SetFirmwareText(text);

    int answer = wxNO;
    switch (status) {
        case FirmwareUpdate::StatusNewer:
            answer = wxMessageBox(text + "\nDo you want to upgrade the firmware now?", "Firmware Update",
                                  wxYES_NO, this);
            break;
        case FirmwareUpdate::StatusSame:
        case FirmwareUpdate::StatusOlder:
            answer = wxMessageBox(text + "\nDo you want to perform this firmware update anyway?",
                                  "Firmware Update", wxYES_NO | wxNO_DEFAULT, this);
            break;
        default:
            wxMessageBox(text, "Firmware Update", wxOK | wxCENTRE, this);
            return;
    }
    if (answer != wxYES) return;

    switch (checker.DownloadUpdate()) {
        case FirmwareUpdate::DownloadFailed:
            ShowMessage("There was an error downloading the firmware update.");
            break;
        case FirmwareUpdate::DownloadDone:
            InstallFirmware(wxString(checker.downloadPath));
            break;
        default:
            break;
    }
}

void QELUIApp::OnUpdateFirmwareFromFile(wxCommandEvent&) {
    if (!CheckUnsavedChanges()) return;
    wxFileDialog dialog(this, "Open Firmware Image", wxEmptyString, wxEmptyString,
                        "Firmware Images (*.img)|*.img", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) InstallFirmware(dialog.GetPath());
}

void QELUIApp::InstallFirmware(const wxString& path) {
    DeviceOperation operation(*this);
    if (!CheckUnsavedChanges()) return;

    Progress::Begin("Updating Firmware");
    // A path the file-name encoding cannot hold is reported as an unreadable file.
    const ResultCode result = LoadFirmware(CurrentZolt(), FileSystemPath(path));
    if (result != Result::Success) {
        // The progress ends before any message, so the box is not hidden behind it.
        if (Progress::Current) Progress::Current->End();
        ShowMessage(wxString(ResultMessage(result)));
        return;
    }

    Progress::StartPhase("Restarting Qel Zolt...", RestartSteps);
    RebootZolt(CurrentZolt());  // a restart that fails shows in the rediscovery below
    for (int i = 0; i < RestartSteps; ++i) {
        SleepMs(RestartStepMs);
        if (Progress::Current) Progress::Current->Advance(1);
    }
    if (Progress::Current) Progress::Current->Pause();
    SetFirmwareText("Your zolt has the latest version of firmware.");
    RefreshDevices();
    if (Progress::Current) Progress::Current->End();
}
