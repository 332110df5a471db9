// Tab and Shift+Tab in a window whose sections show and hide controls while it
// is open. The toolkit keeps the list of keyboard stops it built when a
// container was first laid out, so a control shown later in a panel that had
// nothing shown then is skipped. KeepTabInTreeOrder takes the keys over: each
// press moves to the next (or previous) control that is shown, enabled and
// takes the keyboard, in the order of the window tree, which is the order the
// controls are laid out in.
#pragma once

#include <vector>

class wxWindow;

// The controls of `root` that Tab stops at, in order.
std::vector<wxWindow*> TabStops(wxWindow* root);

// Lets Tab and Shift+Tab in `window` (a dialog or frame) walk TabStops(window).
void KeepTabInTreeOrder(wxWindow* window);
