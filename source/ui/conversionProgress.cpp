#include "ui/conversionProgress.h"

#include <wx/progdlg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/sleep.h"

namespace {

constexpr unsigned WaitStepMs = 20;
constexpr int ProgressRange = 1000;

// What the worker thread and the waiting thread share; owned by both, so it
// lives as long as the longer of them.
struct SharedRun {
    std::shared_ptr<ConversionControl> control;
    std::atomic<bool> finished{false};
    bool converted = false;  // written before `finished`
    std::wstring output;
};

// The conversions running now. Never destroyed: a worker may still end
// while the program's statics go.
struct Running {
    std::mutex mutex;
    std::list<std::weak_ptr<ConversionControl>> controls;
};
Running& RunningConversions() {
    static Running* running = new Running;
    return *running;
}

}  // namespace

ConversionOutcome RunConversion(wxWindow* parent, const wxString& what,
                                const std::shared_ptr<ConversionControl>& control,
                                std::function<bool(ConversionControl&, std::wstring&)> convert) {
    control->cancel.store(false);
    control->logLines.clear();
    auto run = std::make_shared<SharedRun>();
    run->control = control;
    std::list<std::weak_ptr<ConversionControl>>::iterator registered;
    {
        Running& running = RunningConversions();
        std::lock_guard<std::mutex> lock(running.mutex);
        registered = running.controls.insert(running.controls.end(), control);
    }
    std::thread([run, convert = std::move(convert)] {
        run->converted = convert(*run->control, run->output);
        run->finished.store(true);
    }).detach();

    // A short conversion ends before anything is shown. The first waits are
    // short, so that a drop of many small files does not wait for each.
    for (unsigned waited = 0, step = 1; !run->finished.load() && waited < ConversionProgressDelayMs;
         waited += step, step = std::min(step * 2, WaitStepMs))
        SleepMs(step);

    bool cancelled = false;
    if (!run->finished.load()) {
        wxProgressDialog progress("Converting Audio File", what, ProgressRange, parent,
                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
        while (!run->finished.load()) {
            const int value = static_cast<int>(std::lround(control->done.load() * (ProgressRange - 1)));
            // Update lets the windows repaint and takes the click on Cancel.
            if (control->cancel.load() || !progress.Update(value)) {
                cancelled = true;
                break;
            }
            SleepMs(WaitStepMs);
        }
    }
    {
        Running& running = RunningConversions();
        std::lock_guard<std::mutex> lock(running.mutex);
        running.controls.erase(registered);
    }

    ConversionOutcome outcome;
    // A worker that has not ended is left to end on its own; whatever it
    // reports then, even a failure, counts as cancelled.
    if (cancelled || !run->finished.load()) {
        control->Abandon();
        outcome.problem = ConversionProblem::Cancelled;
        outcome.reason = ConversionProblemText(ConversionProblem::Cancelled);
        return outcome;
    }
    if (!control->logLines.empty()) {
        Log::LogHeading(control->logLines.front());
        for (size_t i = 1; i < control->logLines.size(); ++i) Log::LogMessage(control->logLines[i]);
        control->logLines.clear();
    }
    outcome.converted = run->converted;
    outcome.problem = control->problem;
    outcome.reason = control->reason;
    outcome.recognised = control->recognised;
    outcome.endedEarly = control->endedEarly;
    outcome.secondsConverted = control->secondsConverted;
    if (run->converted) {
        outcome.output = run->output;
        control->TakeTemporary();
    }
    return outcome;
}

void AbandonRunningConversions() {
    Running& running = RunningConversions();
    std::lock_guard<std::mutex> lock(running.mutex);
    for (const std::weak_ptr<ConversionControl>& weak : running.controls) {
        if (std::shared_ptr<ConversionControl> control = weak.lock()) control->Abandon();
    }
}
