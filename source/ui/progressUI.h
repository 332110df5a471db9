// The progress reporter of long device operations: a busy cursor and an
// application-modal progress dialog with a 500-step gauge.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "device/progress.h"

class wxGauge;
class wxProgressDialog;

class ProgressUI : public Progress::ProgressInterface {
  public:
    using Clock = std::chrono::steady_clock;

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
    // The gauge value last set, and how often the dialog was repainted (each
    // repaint also lets pending events run).
    int Value() const { return shown_; }
    unsigned long Updates() const { return updates_; }

    // Where the reporter reads the time between repaints (the steady clock
    // unless replaced).
    void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    static constexpr int Range = 500;
    // The gauge follows every step, but the dialog repaints and yields at most
    // this often while a phase runs, and always when the phase completes.
    static constexpr std::chrono::milliseconds RepaintInterval{20};

  private:
    void update(int value, const std::string* message);
    void repaintIfBehind();

    std::unique_ptr<wxProgressDialog> dialog_;
    wxGauge* gauge_ = nullptr;  // the dialog's own gauge, set without repainting
    unsigned long done_ = 0;
    double scale_ = 0;
    int range_ = Range;
    std::string title_;
    int shown_ = 0;
    int painted_ = 0;  // the value of the last repaint
    Clock::time_point lastPaint_{};
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    unsigned long updates_ = 0;
};
