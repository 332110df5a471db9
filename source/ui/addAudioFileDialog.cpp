#include "ui/addAudioFileDialog.h"

#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "audio/audioConversion.h"
#include "base/deviceName.h"
#include "base/localFile.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/zolt.h"
#include "ui/conversionProgress.h"
#include "ui/memoryGauge.h"
#include "ui/messageBox.h"
#include "ui/tabOrder.h"

int LastQualityPreset = DropQualityPreset;

namespace {

// The memory a file of this length takes, in whole blocks; lengths beyond
// what a 32-bit count holds show as the largest such count.
uint32_t BlocksFor(uint64_t length) {
    constexpr uint64_t largest = std::numeric_limits<uint32_t>::max() / FlashBlockSize * FlashBlockSize;
    return RoundToBlocks(static_cast<uint32_t>(std::min(length, largest)));
}

}  // namespace

AddAudioFileDialog::AddAudioFileDialog(wxWindow* parent, Zolt& zolt, FileKind kind, int replaceId)
    : AddAudioFileTemplate(parent), zolt_(zolt), kind_(kind), replaceId_(replaceId) {
    record_.reset();

    for (int preset = 0; preset < AudioQualityPresetCount; ++preset)
        m_qualityChoice->Append(wxString(QualityPresetLabel(preset)));
    int remembered = LastQualityPreset;
    m_qualityChoice->SetSelection(
        remembered >= 0 && remembered < AudioQualityPresetCount ? remembered : DropQualityPreset);
    convertedPreset_ = m_qualityChoice->GetSelection();

    wxString title = replaceId == EmptyFileId ? wxS("Add ") : wxS("Replace ");
    if (kind == FileKind::Audio) title += wxS("Audio File");
    if (kind == FileKind::Script) title += wxS("Script File");
    SetTitle(title);
    if (kind == FileKind::Script) {
        m_qualityLabel->Hide();
        m_qualityChoice->Hide();
    }

    const ZoltConfig& config = zolt.workingConfig;
    uint64_t used = config.MemoryUsed();
    if (replaceId != EmptyFileId) {
        if (const FileRecord* replaced = config.findRecord(replaceId)) used -= RoundToBlocks(replaced->size);
    }
    used_ = static_cast<uint32_t>(std::min<uint64_t>(used, std::numeric_limits<uint32_t>::max()));

    gauge_ = new MemoryGauge(this, config.fileCapacity, used_);
    m_gaugePlaceholder->Hide();
    m_gaugePlaceholder->GetContainingSizer()->Add(gauge_, 1, wxEXPAND | wxALL, 5);
    m_usageLabel->SetLabel(gauge_->GetUsageText());
    Layout();
    // OK is enabled only once a file is chosen.
    KeepTabInTreeOrder(this);
}

void AddAudioFileDialog::OnInitDialog(wxInitDialogEvent& event) {
    m_okButton->Disable();
    event.Skip();
}

void AddAudioFileDialog::OnBrowse(wxCommandEvent&) {
    wxString filter =
        kind_ == FileKind::Script
            ? wxS("Script Files (*.txt)|*.txt|All Files (*.*)|*.*")
            : wxS("Common Audio Files (*.wav,*.ogg,*.flac)|*.wav;*.ogg;*.flac|All Files (*.*)|*.*");
    wxFileDialog chooser(this, _("Open File"), wxEmptyString, wxEmptyString, filter,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() == wxID_CANCEL) return;

    const wxString previousPath = m_pathText->GetValue();
    const wxString previousName = m_nameText->GetValue();
    wxString path = chooser.GetPath();
    m_pathText->ChangeValue(path);
    m_nameText->ChangeValue(
        wxString(NameFromFileName(wxFileName(path).GetName().Left(FileNameLength).ToStdWstring())));
    if (kind_ != FileKind::Audio) {
        LoadFileData(path, true);
    } else if (!ConvertSelectedFile()) {
        // A cancelled choice leaves the dialog as it was before it.
        m_pathText->ChangeValue(previousPath);
        m_nameText->ChangeValue(previousName);
    }
}

void AddAudioFileDialog::OnQualityChanged(wxCommandEvent&) {
    if (!ConvertSelectedFile()) m_qualityChoice->SetSelection(convertedPreset_);
}

bool AddAudioFileDialog::ConvertSelectedFile() {
    const int presetIndex = m_qualityChoice->GetSelection();
    AudioQualityPreset preset = QualityPreset(presetIndex);
    const int previousRate = record_.sampleRate, previousBits = record_.bits;
    record_.sampleRate = static_cast<int>(preset.sampleRate);
    record_.bits = static_cast<int>(preset.bitsPerSample);

    // The converted file may take no more than the room the Zolt has left.
    const uint64_t capacity = zolt_.workingConfig.fileCapacity;
    const uint64_t room = capacity > used_ ? capacity - used_ : 0;
    const std::wstring source = m_pathText->GetValue().ToStdWstring();
    // Each conversion has state of its own: one the dialog gave up on may
    // still be running.
    control_ = std::make_shared<ConversionControl>();
    outcome_ =
        RunConversion(this, wxFileName(m_pathText->GetValue()).GetFullName(), control_,
                      [source, presetIndex, room](ConversionControl& control, std::wstring& converted) {
                          return ConvertAudioFile(source, presetIndex, converted, ConversionCaller::Dialog,
                                                  nullptr, room, nullptr, &control);
                      });
    const std::wstring converted = outcome_.output;
    if (outcome_.converted) {
        convertedPreset_ = presetIndex;
        if (LoadFileData(wxString(converted), false) && outcome_.endedEarly)
            ShowMessageBox(wxString(EndedEarlyText(outcome_.secondsConverted)), wxS("Message"),
                           wxOK | wxCENTRE, this);
    } else if (outcome_.problem == ConversionProblem::Cancelled) {
        record_.sampleRate = previousRate;
        record_.bits = previousBits;
        return false;
    } else {
        convertedPreset_ = presetIndex;
        // The first line says what failed, the second why.
        ShowMessageBox(wxS("Could not process audio file.\n") + wxString(outcome_.reason), wxS("Message"),
                       wxOK | wxCENTRE, this);
        // What an earlier choice loaded must not go under this one's name.
        record_.releaseData();
        record_.size = 0;
        SetMemoryRequired(0);
        m_okButton->Disable();
    }
    // The converted copy is not needed once its bytes are in the record.
    if (!converted.empty()) std::remove(ToNarrow(converted).c_str());
    return true;
}

bool AddAudioFileDialog::LoadFileData(const wxString& path, bool chosenByUser) {
    const std::string narrow = ToNarrow(path.ToStdWstring());
    std::vector<uint8_t> bytes;
    std::string error;
    // Only a regular file, opened without blocking: a FIFO or device would
    // block the dialog or never end. No Zolt holds a file larger than the
    // largest file; such a file is measured, never read.
    InputFile file;
    bool read = file.open(narrow, error);
    if (read && file.size() > MaxFileSize) {
        record_.releaseData();
        record_.size = 0;
        SetMemoryRequired(file.size());
        m_okButton->Disable();
        return true;
    }
    if (read) read = ReadRegularFile(narrow, MaxFileSize, bytes, error);
    if (read && bytes.empty()) {
        read = false;
        error = "it is empty";
    }
    if (!read) {
        // What an earlier choice loaded must not go under this one's name.
        record_.releaseData();
        record_.size = 0;
        SetMemoryRequired(0);
        m_okButton->Disable();
        wxString message = chosenByUser ? wxString::Format("Could not read %s.", path)
                                        : wxString(wxS("Could not process audio file."));
        wxString reason = wxString::FromUTF8(error);
        if (!reason.empty()) reason[0] = wxToupper(reason[0]);
        ShowMessageBox(message + "\n" + reason + ".", wxS("Message"), wxOK | wxCENTRE, this);
        return false;
    }
    record_.setContent(std::move(bytes));
    SetMemoryRequired(record_.size);
    m_okButton->Enable(static_cast<uint64_t>(used_) + RoundToBlocks(record_.size) <=
                       zolt_.workingConfig.fileCapacity);
    return true;
}

void AddAudioFileDialog::SetMemoryRequired(uint64_t length) {
    const uint64_t required = (length + FlashBlockSize - 1) / FlashBlockSize * FlashBlockSize;
    gauge_->SetRequired(BlocksFor(length));
    gauge_->Redraw();
    m_memoryRequiredLabel->SetLabel(wxS("Memory Needed: ") +
                                    wxString(FormatLargeSize(static_cast<int64_t>(required))));
    // Counted in 64 bits: a file of gigabytes shows what is missing, not an
    // amount the gauge's 32-bit count wrapped or cut.
    m_usageLabel->SetLabel(
        wxString(FormatUsage(zolt_.workingConfig.fileCapacity, static_cast<int64_t>(used_ + required))));
}

void AddAudioFileDialog::OnOk(wxCommandEvent&) {
    record_.name.fill(0);
    // At most 32 bytes, cut at a whole character: half a character would read
    // back garbled.
    SetField(record_.name.data(), record_.name.size(),
             CutUtf8(ToNarrow(WithoutControlCharacters(m_nameText->GetValue().ToStdWstring())),
                     record_.name.size()));
    if (kind_ == FileKind::Script) record_.attributes = FileAttr::Script;
    LastQualityPreset = m_qualityChoice->GetSelection();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
