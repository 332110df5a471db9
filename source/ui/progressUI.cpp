#include "ui/progressUI.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "base/sleep.h"
#include "base/text.h"
#include "ui/accessible.h"

namespace {

wxString toWx(const std::string& text) {
    return wxString(ToWide(text));
}

}  // namespace

// The progress dialog holds the latest value at once but puts it on its gauge
// only when it repaints: moving a GTK gauge costs more than a whole transfer
// pass, and a step nobody sees in between is not worth it.
class ProgressUI::ThrottledDialog : public wxProgressDialog {
  public:
    using wxProgressDialog::wxProgressDialog;
    using wxProgressDialog::Update;

    int GetValue() const override { return pending_ >= 0 ? pending_ : wxProgressDialog::GetValue(); }
    void Hold(int value) { pending_ = value; }
    bool Behind() const { return pending_ >= 0; }  // a held value waits for a repaint
    bool Update(int value, const wxString& message = wxEmptyString, bool* skip = nullptr) override {
        pending_ = -1;
        return wxProgressDialog::Update(value, message, skip);
    }

  private:
    int pending_ = -1;  // the value not yet on the gauge, or -1
};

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
    dialog_ = std::make_unique<ThrottledDialog>(toWx(title_), toWx(message), range_ + 1, nullptr,
                                                wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    shown_ = 0;
    lastPaint_ = now_();
    // Without a button the window itself takes the focus: it is read as the
    // operation, with the phase as its description.
    Accessible::SetName(dialog_.get(), toWx(title_));
    Accessible::SetDescription(dialog_.get(), toWx(message));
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
    const Clock::duration spacing = std::max<Clock::duration>(RepaintInterval, paintCost_ * RepaintShare);
    if (now_() - lastPaint_ >= spacing) {
        update(value, nullptr);
        return;
    }
    shown_ = value;
    dialog_->Hold(value);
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
    shown_ = 0;
    if (wxIsBusy()) wxEndBusyCursor();
}

void ProgressUI::update(int value, const std::string* message) {
    shown_ = value;
    ++updates_;
    const Clock::time_point start = now_();
    if (message) {
        dialog_->Update(value, toWx(*message));
        Accessible::SetDescription(dialog_.get(), toWx(*message));
    } else {
        dialog_->Update(value);
    }
    lastPaint_ = now_();
    paintCost_ = lastPaint_ - start;
}

void ProgressUI::repaintIfBehind() {
    if (dialog_ && dialog_->Behind()) update(shown_, nullptr);
}

wxProgressDialog* ProgressUI::Dialog() const {
    return dialog_.get();
}
