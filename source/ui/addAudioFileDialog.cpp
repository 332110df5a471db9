#include "ui/addAudioFileDialog.h"

#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "audio/audioConversion.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/zolt.h"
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

    wxString path = chooser.GetPath();
    m_pathText->ChangeValue(path);
    m_nameText->ChangeValue(wxFileName(path).GetName().Left(FileNameLength));
    if (kind_ == FileKind::Audio)
        ConvertSelectedFile();
    else
        LoadFileData(path);
}

void AddAudioFileDialog::OnQualityChanged(wxCommandEvent&) {
    ConvertSelectedFile();
}

void AddAudioFileDialog::ConvertSelectedFile() {
    AudioQualityPreset preset = QualityPreset(m_qualityChoice->GetSelection());
    record_.sampleRate = static_cast<int>(preset.sampleRate);
    record_.bits = static_cast<int>(preset.bitsPerSample);

    // The converted file may take no more than the room the Zolt has left.
    const uint64_t capacity = zolt_.workingConfig.fileCapacity;
    const uint64_t room = capacity > used_ ? capacity - used_ : 0;
    std::wstring converted;
    ConversionProblem problem = ConversionProblem::None;
    if (ConvertAudioFile(m_pathText->GetValue().ToStdWstring(), m_qualityChoice->GetSelection(), converted,
                         ConversionCaller::Dialog, nullptr, room, &problem)) {
        LoadFileData(wxString(converted));
    } else {
        // Sources the audio library reads but no Zolt could take say why.
        wxString message = wxS("Could not process audio file.");
        if (problem == ConversionProblem::TooLarge || problem == ConversionProblem::UnusableSource ||
            problem == ConversionProblem::NoSamples)
            message +=
                wxS("\n\n") + wxString(ConversionProblemText(problem, std::min(room, LargestConvertedFile)));
        ShowMessageBox(message, wxS("Message"), wxOK | wxCENTRE, this);
        SetMemoryRequired(0);
        m_okButton->Disable();
    }
    // The converted copy is not needed once its bytes are in the record.
    if (!converted.empty()) std::remove(ToNarrow(converted).c_str());
}

void AddAudioFileDialog::LoadFileData(const wxString& path) {
    const std::string narrow = ToNarrow(path.ToStdWstring());
    // Only regular files: a FIFO or device would block the dialog or never end.
    struct stat info;
    if (stat(narrow.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const uint64_t length = static_cast<uint64_t>(info.st_size);

    if (length > MaxFileSize) {
        // No Zolt holds it: show what it needs, but read nothing.
        record_.releaseData();
        record_.size = 0;
        SetMemoryRequired(BlocksFor(length));
        m_okButton->Disable();
        return;
    }

    std::optional<std::vector<uint8_t>> bytes = ReadLocalFile(narrow);
    if (!bytes) return;
    record_.setContent(std::move(*bytes));
    uint32_t required = BlocksFor(record_.size);
    SetMemoryRequired(required);
    m_okButton->Enable(static_cast<uint64_t>(used_) + required <= zolt_.workingConfig.fileCapacity);
}

void AddAudioFileDialog::SetMemoryRequired(uint32_t bytes) {
    gauge_->SetRequired(bytes);
    gauge_->Redraw();
    m_memoryRequiredLabel->SetLabel(wxS("Memory Needed: ") + wxString(FormatSize(bytes)));
    m_usageLabel->SetLabel(gauge_->GetUsageText());
}

void AddAudioFileDialog::OnOk(wxCommandEvent&) {
    record_.name.fill(0);
    // At most 32 bytes, cut at a whole character: half a character would read
    // back garbled.
    SetField(record_.name.data(), record_.name.size(),
             CutUtf8(ToNarrow(m_nameText->GetValue().ToStdWstring()), record_.name.size()));
    if (kind_ == FileKind::Script) record_.attributes = FileAttr::Script;
    LastQualityPreset = m_qualityChoice->GetSelection();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
