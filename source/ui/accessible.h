// What a screen reader reads for a control. The toolkit gives its own controls
// their names from their labels; a control drawn by the program, a field
// whose label is elsewhere or a button whose label says too little gets its
// name (and, for a display, its value as a description) here.
#pragma once

#include <wx/string.h>

class wxListBox;
class wxWindow;

namespace Accessible {

// Gives `window` the name assistive technologies read for it; setting a new
// name tells them of the change.
void SetName(wxWindow* window, const wxString& name);

// The name a control gets from the label in front of it: the label's text
// without its mnemonic and its colon ("Fade Time:" names "Fade Time").
wxString NameOfLabel(const wxString& label);

// Adds a longer text: the value a display shows (a gauge's use, a curve's
// points).
void SetDescription(wxWindow* window, const wxString& description);

// The name and description assistive technologies see; empty without an
// accessibility layer.
wxString Name(wxWindow* window);
wxString Description(wxWindow* window);

// Whether assistive technologies are told the window takes the focus (false
// without an accessibility layer).
bool Focusable(wxWindow* window);

// Puts the keyboard cursor of a list box (the row the arrows move from and a
// screen reader reads as focused) on `row`, which is selected already.
void MoveCursor(wxListBox* list, int row);

// From now on every message box is read by its title (what it asks), not by
// its kind ("Question", "Information"). Once is enough.
void NameMessageBoxesByTitle();

}  // namespace Accessible
