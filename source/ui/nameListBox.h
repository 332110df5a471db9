#pragma once

#include <wx/listbox.h>

#include <vector>

// A list of names that keeps the width the layout gives it: a name too wide
// for the list shows cut with an ellipsis and whole in the tool tip over it.
// GetString answers the whole name.
class NameListBox : public wxListBox {
  public:
    NameListBox(wxWindow* parent, wxWindowID id, const wxSize& minSize, long style);

    wxString GetString(unsigned int n) const override;
    void SetString(unsigned int n, const wxString& s) override;

    // The text shown for entry n, cut to the list's width.
    wxString GetShownString(unsigned int n) const { return wxListBox::GetString(n); }

  protected:
    int DoInsertItems(const wxArrayStringsAdapter& items, unsigned int pos, void** clientData,
                      wxClientDataType type) override;
    void DoClear() override;
    void DoDeleteOneItem(unsigned int n) override;
    // The keyboard cursor goes with the selection: an entry selected again
    // after a refused change is also where the arrows go on from.
    void DoSetSelection(int n, bool select) override;

  private:
    wxString Fitted(const wxString& name) const;
    void FitAll();
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);

    std::vector<wxString> names_;
    int fittedWidth_ = -1;
};
