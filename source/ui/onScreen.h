#pragma once

class wxWindow;

// Whether a window can be drawn on right now: shown, and every page between it
// and its frame in its book and selected there. A page taken out of its book
// keeps its shown flag, yet a client drawing context of a window on it draws
// at the screen's top-left corner on GTK.
bool IsDrawableOnScreen(const wxWindow* window);
