// The command log window: records every command exchange as hexadecimal
// request and response, the headings of the device operations and free text
// lines, while the main window has it attached as the current logger.
#pragma once

#include "base/log.h"
#include "ui/logDialogTemplate.h"

class LogDialog : public LogTemplate, public Log::DataLogger {
  public:
    explicit LogDialog(wxWindow* parent);
    ~LogDialog() override;

    void LogCommand(const uint8_t* request, const uint8_t* response, int result) override;
    void LogHeading(std::string text) override;
    void LogMessage(std::string text) override;

    wxString Text() const { return m_logText->GetValue(); }

  protected:
    void OnClear(wxCommandEvent& event) override;
    void OnCloseLog(wxCommandEvent& event) override;
};
