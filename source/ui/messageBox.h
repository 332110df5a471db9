#pragma once

#include <wx/string.h>

class wxWindow;

// A message box as wxMessageBox shows it, answering wxOK, wxYES, wxNO or
// wxCANCEL, whose title bar reads its caption whatever the caption is: GTK's
// box leaves the title empty for the toolkit's default caption, "Message".
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
