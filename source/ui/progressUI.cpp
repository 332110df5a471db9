#include "ui/progressUI.h"

#include <wx/gauge.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "device/sleep.h"
#include "device/text.h"

namespace {

wxString toWx(const std::string& text) {
    return wxString(ToWide(text));
}

wxGauge* findGauge(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* gauge = wxDynamicCast(child, wxGauge)) return gauge;
        if (wxGauge* inner = findGauge(child)) return inner;
    }
    return nullptr;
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
    gauge_ = findGauge(dialog_.get());
    shown_ = painted_ = 0;
    lastPaint_ = now_();
    dialog_->Show();
}

void ProgressUI::Advance(int amount) {
    done_ += static_cast<unsigned long>(static_cast<long>(amount));
    if (!dialog_ || scale_ <= 0) return;
    int value = static_cast<int>(static_cast<double>(done_) / scale_);
    if (value >= range_) {
        // The phase is complete: the last step set must be on the screen.
        repaintIfBehind();
        return;
    }
    // Thousands of chunk passes map onto 500 gauge steps: only a new step counts.
    if (value == shown_) return;
    if (!gauge_ || now_() - lastPaint_ >= RepaintInterval) {
        update(value, nullptr);
        return;
    }
    shown_ = value;
    gauge_->SetValue(value);
}

void ProgressUI::Pause() {
    repaintIfBehind();  // the user sees where the phase ended during the pause
    SleepMs(500);
}

void ProgressUI::End() {
    if (dialog_) {
        dialog_->Close();
        dialog_.reset();
    }
    gauge_ = nullptr;
    shown_ = painted_ = 0;
    if (wxIsBusy()) wxEndBusyCursor();
}

void ProgressUI::update(int value, const std::string* message) {
    shown_ = painted_ = value;
    ++updates_;
    if (message)
        dialog_->Update(value, toWx(*message));
    else
        dialog_->Update(value);
    lastPaint_ = now_();
}

void ProgressUI::repaintIfBehind() {
    if (dialog_ && painted_ != shown_) update(shown_, nullptr);
}
