#include "ui/conversionProgress.h"

#include <wx/progdlg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "base/log.h"
#include "base/sleep.h"

namespace {

constexpr unsigned WaitStepMs = 20;
constexpr int ProgressRange = 1000;

}  // namespace

bool RunConversion(wxWindow* parent, const wxString& what, ConversionControl& control,
                   const std::function<bool(ConversionControl&)>& convert) {
    control.cancel.store(false);
    control.logLines.clear();
    std::atomic<bool> finished{false};
    bool result = false;
    std::thread worker([&] {
        result = convert(control);
        finished.store(true);
    });

    // A short conversion ends before anything is shown. The first waits are
    // short, so that a drop of many small files does not wait for each.
    for (unsigned waited = 0, step = 1; !finished.load() && waited < ConversionProgressDelayMs;
         waited += step, step = std::min(step * 2, WaitStepMs))
        SleepMs(step);

    if (!finished.load()) {
        wxProgressDialog progress("Converting Audio File", what, ProgressRange, parent,
                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
        while (!finished.load()) {
            const int value = static_cast<int>(std::lround(control.done.load() * (ProgressRange - 1)));
            // Update lets the windows repaint and takes the click on Cancel.
            if (!control.cancel.load() && !progress.Update(value)) control.cancel.store(true);
            SleepMs(WaitStepMs);
        }
    }
    worker.join();

    if (!control.logLines.empty()) {
        Log::LogHeading(control.logLines.front());
        for (size_t i = 1; i < control.logLines.size(); ++i) Log::LogMessage(control.logLines[i]);
        control.logLines.clear();
    }
    return result;
}
