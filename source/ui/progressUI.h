// The progress reporter of long device operations: a busy cursor and an
// application-modal progress dialog with a 500-step gauge.
#pragma once

#include <memory>
#include <string>

#include "device/progress.h"

class wxProgressDialog;

class ProgressUI : public Progress::ProgressInterface {
  public:
    ProgressUI();
    ~ProgressUI();
    ProgressUI(const ProgressUI&) = delete;
    ProgressUI& operator=(const ProgressUI&) = delete;

    void Begin(std::string title) override;
    void StartPhase(std::string message, unsigned total) override;
    void Advance(int amount) override;
    void Pause() override;
    void End() override;

    // The open dialog, or null between operations.
    wxProgressDialog* Dialog() const { return dialog_.get(); }
    // The gauge value last shown, and how often the dialog was updated.
    int Value() const { return shown_; }
    unsigned long Updates() const { return updates_; }

    static constexpr int Range = 500;

  private:
    void update(int value, const std::string* message);

    std::unique_ptr<wxProgressDialog> dialog_;
    unsigned long done_ = 0;
    double scale_ = 0;
    int range_ = Range;
    std::string title_;
    int shown_ = 0;
    unsigned long updates_ = 0;
};
