// The OK and Cancel row at the foot of the modal dialogs.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

// Creates OK and Cancel with the toolkit's identifiers, in the platform's order,
// and adds the row to `sizer`. OK is the default button; Return and the page
// keys are handled as PressDefaultOnReturn and KeepPageKeys say.
void AddOkCancelRow(wxDialog* dialog, wxSizer* sizer, wxButton** ok, wxButton** cancel);

// Return (or Enter) in a field of the dialog presses its default button: a
// slider, or a text or number field that has no Enter of its own. The toolkit
// would leave the key to a slider, and a number field takes it as its own.
void PressDefaultOnReturn(wxDialog* dialog);

// Ctrl+PageDown / Ctrl+PageUp (with or without Shift) turn pages in the main
// window; in a dialog without pages they do nothing, where a number field or
// a slider would take them as its minimum and maximum or a page's step.
void KeepPageKeys(wxDialog* dialog);
