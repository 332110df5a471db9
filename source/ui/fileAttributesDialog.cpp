/*
 * Lets the user pick the role of one file record and writes it to the working configuration on OK.
 */
#include "ui/fileAttributesDialog.h"

#include "device/zolt.h"
#include "ui/motorIndexSettingsDialog.h"

FileAttributesDialog::FileAttributesDialog(wxWindow* parent, Zolt& zolt, int fileId)
    : FileAttributesTemplate(parent), zolt_(zolt), fileId_(fileId) {
    for (int role = 0; role < RoleCount; ++role) m_roleChoice->Append(wxString(RoleName(role)));
    const FileRecord* record = fileId == EmptyFileId ? nullptr : zolt.workingConfig.findRecord(fileId);
    int role = record ? record->role() : 0;
    // An unknown file or a role outside the list shows entry 0.
    m_roleChoice->SetSelection(role >= 0 && role < RoleCount ? role : 0);
    Fit();
}

void FileAttributesDialog::OnIndexSettings(wxCommandEvent&) {
    MotorIndexSettingsDialog settings(this, zolt_);
    settings.ShowModal();
}

void FileAttributesDialog::OnOk(wxCommandEvent&) {
    // The record is looked up again instead of being kept from the constructor; if it is no longer
    // found, nothing is written and the dialog still closes with OK.
    if (fileId_ != EmptyFileId) {
        if (FileRecord* record = zolt_.workingConfig.findRecord(fileId_))
            record->setRole(m_roleChoice->GetSelection());
    }
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
