// Runs an audio conversion on a thread of its own while the window stays
// alive: after about half a second a progress display with Cancel appears,
// and Cancel stops the conversion at once.
#pragma once

#include <wx/string.h>

#include <functional>

#include "audio/audioConversion.h"

class wxWindow;

// How long a conversion runs before the progress display appears.
constexpr unsigned ConversionProgressDelayMs = 500;

// Runs `convert` with `control` on a worker thread and returns its result
// once it has ended. Waits through SleepMs; the progress display (a child of
// `parent`, reading `what`) takes Cancel, which sets control.cancel. The
// command log lines the conversion kept in the control are written here, on
// the calling (user interface) thread, once it has ended.
bool RunConversion(wxWindow* parent, const wxString& what, ConversionControl& control,
                   const std::function<bool(ConversionControl&)>& convert);
