/*
 * Keeps two texts for each entry: names_ has the whole name, while the native list has the version
 * cut to the current width. The insert, delete, clear and set overrides change both, so an index
 * means the same entry in each. A change of width cuts the names again from names_, and mouse
 * movement compares the two texts to decide whether a tool tip is due.
 */
#include "ui/nameListBox.h"

#include <wx/control.h>
#include <wx/dcscreen.h>

#include <algorithm>

#include "ui/accessible.h"

namespace {

// What the list's rows take besides the text: the cell's padding, the frame
// and room for a vertical scroll bar.
constexpr int RowMargin = 30;

}  // namespace

NameListBox::NameListBox(wxWindow* parent, wxWindowID id, const wxSize& minSize, long style)
    : wxListBox(parent, id, wxDefaultPosition, minSize, 0, nullptr, style) {
    // Both sides given: the names never widen the list (and with it the
    // column that holds it); the layout decides the width.
    SetMinSize(minSize);
    Bind(wxEVT_SIZE, &NameListBox::OnSize, this);
    Bind(wxEVT_MOTION, &NameListBox::OnMotion, this);
}

wxString NameListBox::GetString(unsigned int n) const {
    return n < names_.size() ? names_[n] : wxListBox::GetString(n);
}

void NameListBox::SetString(unsigned int n, const wxString& s) {
    if (n < names_.size()) names_[n] = s;
    wxListBox::SetString(n, Fitted(s));
}

int NameListBox::DoInsertItems(const wxArrayStringsAdapter& items, unsigned int pos, void** clientData,
                               wxClientDataType type) {
    wxArrayString fitted;
    for (unsigned i = 0; i < items.GetCount(); ++i) fitted.push_back(Fitted(items[i]));
    const int last = wxListBox::DoInsertItems(fitted, pos, clientData, type);
    // A failed insert must leave names_ alone, or later indexes would point at the wrong names.
    if (last != wxNOT_FOUND) {
        const auto at = names_.begin() + std::min<size_t>(pos, names_.size());
        std::vector<wxString> added;
        for (unsigned i = 0; i < items.GetCount(); ++i) added.push_back(items[i]);
        names_.insert(at, added.begin(), added.end());
    }
    return last;
}

void NameListBox::DoClear() {
    names_.clear();
    wxListBox::DoClear();
}

void NameListBox::DoDeleteOneItem(unsigned int n) {
    if (n < names_.size()) names_.erase(names_.begin() + n);
    wxListBox::DoDeleteOneItem(n);
}

wxString NameListBox::Fitted(const wxString& name) const {
    // The minimum width stands in while the list is narrower than it: at size 20 and minimum 200
    // the text gets 200 - 30 = 170 pixels.
    const int width = std::max(GetSize().x, GetMinSize().x) - RowMargin;
    wxScreenDC dc;
    dc.SetFont(GetFont());
    if (dc.GetTextExtent(name).x <= width) return name;
    return wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
}

void NameListBox::FitAll() {
    fittedWidth_ = GetSize().x;
    for (unsigned i = 0; i < names_.size(); ++i) {
        const wxString fitted = Fitted(names_[i]);
        // The base-class SetString is needed here: the override would store the cut text as the
        // whole name.
        if (fitted != wxListBox::GetString(i)) wxListBox::SetString(i, fitted);
    }
}

void NameListBox::OnSize(wxSizeEvent& event) {
    if (GetSize().x != fittedWidth_) FitAll();
    event.Skip();
}

void NameListBox::OnMotion(wxMouseEvent& event) {
    // The whole name over a row whose name is cut; nothing over the others.
    const int row = HitTest(event.GetPosition());
    wxString tip;
    // wxNOT_FOUND is ruled out first, as it is negative and would become a huge index when cast.
    if (row != wxNOT_FOUND && static_cast<unsigned>(row) < names_.size() &&
        wxListBox::GetString(static_cast<unsigned>(row)) != names_[static_cast<size_t>(row)])
        tip = names_[static_cast<size_t>(row)];
    // Changing the tip only when it differs spares a reset on each mouse move within one row.
    if (tip != GetToolTipText()) {
        if (tip.empty())
            UnsetToolTip();
        else
            SetToolTip(tip);
    }
    event.Skip();
}

void NameListBox::DoSetSelection(int n, bool select) {
    wxListBox::DoSetSelection(n, select);
    // IsSelected is asked only for an index inside the list, and the cursor stays put when the
    // base class did not take the selection.
    if (select && n >= 0 && n < static_cast<int>(GetCount()) && IsSelected(n))
        Accessible::MoveCursor(this, n);
}
