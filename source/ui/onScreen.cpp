#include "ui/onScreen.h"

#include <wx/bookctrl.h>
#include <wx/window.h>

bool IsDrawableOnScreen(const wxWindow* window) {
    if (window == nullptr || !window->IsShownOnScreen()) return false;
    for (const wxWindow* w = window; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
        const auto* book = dynamic_cast<const wxBookCtrlBase*>(w->GetParent());
        if (book == nullptr) continue;
        // A page taken out of the book, or one behind the selected page. (A
        // book's own controller, a choice or a list, holds nothing drawn by us.)
        const int index = book->FindPage(w);
        if (index == wxNOT_FOUND || index != book->GetSelection()) return false;
    }
    return true;
}
