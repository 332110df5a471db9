// Runs an audio conversion on a thread of its own while the window stays
// alive: after about half a second a progress display with Cancel appears,
// and Cancel takes effect at once.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>

#include "audio/audioConversion.h"

class wxWindow;

// How long a conversion runs before the progress display appears.
constexpr unsigned ConversionProgressDelayMs = 500;

// What the waiting thread learns of a conversion.
struct ConversionOutcome {
    bool converted = false;
    ConversionProblem problem = ConversionProblem::None;
    std::wstring reason;
    bool recognised = false;  // the audio library took the source for audio
    bool endedEarly = false;
    double secondsConverted = 0;
    // The converted file; the caller owns it and removes it.
    std::wstring output;
};

// Runs `convert` with `control` on a worker thread and waits for it through
// SleepMs; the progress display (a child of `parent`, reading `what`) takes
// Cancel. `convert` must hold only copies (it may outlive the caller) and
// store the converted file's name in its second argument.
//
// Once Cancel is pressed the wait ends at once: the conversion is abandoned
// and the outcome is Cancelled, whatever the worker reports later. A worker
// that cannot be interrupted (the audio library opening a large source) ends
// on its own; its shared state lives until then and its temporary file is
// removed. The command log lines the conversion kept in the control are
// written here, on the calling (user interface) thread, once it has ended.
ConversionOutcome RunConversion(wxWindow* parent, const wxString& what,
                                const std::shared_ptr<ConversionControl>& control,
                                std::function<bool(ConversionControl&, std::wstring&)> convert);

// Abandons every conversion still running, removing their temporary files:
// for when the program ends.
void AbandonRunningConversions();
