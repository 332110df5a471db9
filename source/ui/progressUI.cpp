#include "ui/progressUI.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include "device/sleep.h"
#include "device/text.h"

namespace {

wxString toWx(const std::string& text) {
    return wxString(ToWide(text));
}

}  // namespace

ProgressUI::ProgressUI() = default;

ProgressUI::~ProgressUI() = default;

void ProgressUI::Begin(std::string title) {
    wxBeginBusyCursor();
    title_ = std::move(title);
}

void ProgressUI::StartPhase(std::string message, unsigned total) {
    done_ = 0;
    scale_ = static_cast<double>(total) / range_;
    if (dialog_) {
        dialog_->SetRange(range_ + 1);
        update(0, &message);
        return;
    }
    dialog_ = std::make_unique<wxProgressDialog>(toWx(title_), toWx(message), range_ + 1, nullptr,
                                                 wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    shown_ = 0;
    dialog_->Show();
}

void ProgressUI::Advance(int amount) {
    done_ += static_cast<unsigned long>(static_cast<long>(amount));
    if (!dialog_ || scale_ <= 0) return;
    int value = static_cast<int>(static_cast<double>(done_) / scale_);
    // Thousands of chunk passes map onto 500 gauge steps: redraw only on a new step.
    if (value < range_ && value != shown_) update(value, nullptr);
}

void ProgressUI::Pause() {
    SleepMs(500);
}

void ProgressUI::End() {
    if (dialog_) {
        dialog_->Close();
        dialog_.reset();
    }
    shown_ = 0;
    if (wxIsBusy()) wxEndBusyCursor();
}

void ProgressUI::update(int value, const std::string* message) {
    shown_ = value;
    ++updates_;
    if (message)
        dialog_->Update(value, toWx(*message));
    else
        dialog_->Update(value);
}
