// The OK and Cancel row at the foot of the modal dialogs.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

// Creates OK and Cancel with the toolkit's identifiers, in the platform's order,
// and adds the row to `sizer`. OK is the default button.
void AddOkCancelRow(wxDialog* dialog, wxSizer* sizer, wxButton** ok, wxButton** cancel);
