#include "ui/logDialog.h"

#include "base/text.h"

namespace {

// Status polls and file transfer chunks come in long runs: one character each.
bool isQuietCommand(uint8_t command) {
    return command == 0x26 || command == 0x76;
}

}  // namespace

LogDialog::LogDialog(wxWindow* parent) : LogTemplate(parent) {}

LogDialog::~LogDialog() {
    // Nothing may log into a window that is gone.
    if (Log::CurrentLogger == this) Log::CurrentLogger = nullptr;
}

void LogDialog::LogCommand(const uint8_t* request, const uint8_t* response, int result) {
    if (isQuietCommand(request[0])) {
        m_logText->AppendText(result == 0 ? "." : "Failed");
        return;
    }
    m_logText->AppendText("\nCommand: " + Log::DumpReport(request));
    m_logText->AppendText("\nResponse: " + Log::DumpReport(response) + "\n");
    if (result != 0) m_logText->AppendText("\nFailed\n");
}

void LogDialog::LogHeading(std::string text) {
    m_logText->AppendText("\n" + wxString(ToWide(text)) + "\n");
}

void LogDialog::LogMessage(std::string text) {
    m_logText->AppendText(wxString(ToWide(text)) + "\n");
}

void LogDialog::OnClear(wxCommandEvent&) {
    m_logText->Clear();
}

void LogDialog::OnCloseLog(wxCommandEvent& event) {
    if (Log::CurrentLogger == this) Log::CurrentLogger = nullptr;
    // The button's own handling hides the window.
    event.Skip();
}
