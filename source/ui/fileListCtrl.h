// The Files page's list of files: the toolkit's own list widget, so that a
// screen reader reads its rows, cells and selection, with the calls and
// events of a report-style list: rows by index, one number of data per row,
// item selected / deselected and begin-drag list events.
#pragma once

#include <wx/dataview.h>
#include <wx/listbase.h>

#include <vector>

class FileListCtrl : public wxDataViewListCtrl {
  public:
    FileListCtrl(wxWindow* parent, wxWindowID id);

    using wxDataViewListCtrl::EnsureVisible;
    using wxDataViewListCtrl::GetColumn;
    using wxDataViewListCtrl::GetItemData;
    using wxDataViewListCtrl::InsertItem;
    using wxDataViewListCtrl::SetItemData;

    // A column with a heading, its alignment and width.
    void AppendColumn(const wxString& heading, wxListColumnFormat format, int width);
    bool GetColumn(int column, wxListItem& item) const;
    // The width the list gave the column. (The toolkit draws the last column
    // over whatever room the others leave.)
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // The width the column's heading needs to show whole.
    int HeadingWidth(int column) const;

    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(wxDataViewListCtrl::GetItemCount()); }
    // A new row at `row` with its first cell; the other cells stay empty.
    long InsertItem(long row, const wxString& text);
    void SetItem(long row, int column, const wxString& text);
    wxString GetItemText(long row, int column = 0) const;
    void SetItemData(long row, wxUIntPtr data);
    wxUIntPtr GetItemData(long row) const;
    // The first row after `after` whose first cell is `text`, or -1.
    long FindItem(long after, const wxString& text) const;
    void EnsureVisible(long row);

    // The selected row after `after` (-1: from the start), or -1. Only the
    // selection state is asked for here.
    long GetNextItem(long after, int geometry = wxLIST_NEXT_ALL, int state = wxLIST_STATE_SELECTED) const;
    // Selects (and makes current) or deselects a row. As when the user
    // chooses a row, the change is told with an item selected or deselected
    // list event.
    bool SetItemState(long row, long state, long mask);

  private:
    wxDataViewItem Item(long row) const;
    void SendListEvent(wxEventType type, long row);
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnBeginDrag(wxDataViewEvent& event);

    long selected_ = -1;  // the row the last list event told of
    std::vector<int> widths_;
};
