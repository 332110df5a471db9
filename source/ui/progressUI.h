// The progress reporter of long device operations: a busy cursor and an
// application-modal progress dialog with a 500-step gauge.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/progress.h"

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
    wxProgressDialog* Dialog() const;
    // The gauge value last set, and how often the dialog was repainted (each
    // repaint also lets pending events run).
    int Value() const { return shown_; }
    unsigned long Updates() const { return updates_; }

    // Where the reporter reads the time between repaints (the steady clock
    // unless replaced).
    void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    static constexpr int Range = 500;
    // The dialog takes every step at once, but repaints its gauge and yields
    // at most this often while a phase runs, and always when the phase ends.
    static constexpr std::chrono::milliseconds RepaintInterval{50};
    // Where a repaint is slow (a loaded or remote display), repaints are
    // spaced further, so that they take at most 1/RepaintShare of the time.
    static constexpr int RepaintShare = 100;

  private:
    class ThrottledDialog;
    void update(int value, const std::string* message);
    void repaintIfBehind();

    std::unique_ptr<ThrottledDialog> dialog_;
    unsigned long done_ = 0;
    double scale_ = 0;
    int range_ = Range;
    std::string title_;
    int shown_ = 0;
    Clock::time_point lastPaint_{};
    Clock::duration paintCost_{};  // how long the last repaint took
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    unsigned long updates_ = 0;
};
