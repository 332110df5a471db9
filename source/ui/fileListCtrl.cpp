#include "ui/fileListCtrl.h"

#include <wx/dataobj.h>
#include <wx/dcclient.h>

#include "base/sharedLibrary.h"
#include "ui/accessible.h"

namespace {

// GTK's heading buttons keep wide margins around their texts; at the window's
// smallest size the eight headings would lose their last letters. The list's
// headings get narrower margins through a style of their own. (The toolkit's
// functions are looked up in its libraries, loaded with wx already.)
void NarrowHeadings(GtkWidget* tree) {
    using Provider = void*;
    static Provider provider = nullptr;
    static void* (*styleContext)(GtkWidget*) = nullptr;
    static void (*addClass)(void*, const char*) = nullptr;
    static const bool ready = [] {
        std::string error;
        void* gtk = SharedLibrary::Open("libgtk-3.so.0", error);
        void* gdk = SharedLibrary::Open("libgdk-3.so.0", error);
        Provider (*newProvider)() = nullptr;
        int (*load)(Provider, const char*, long, void**) = nullptr;
        void* (*screen)() = nullptr;
        void (*addForScreen)(void*, Provider, unsigned) = nullptr;
        if (!gtk || !gdk || !SharedLibrary::Resolve(gtk, "gtk", "gtk_css_provider_new", newProvider, error) ||
            !SharedLibrary::Resolve(gtk, "gtk", "gtk_css_provider_load_from_data", load, error) ||
            !SharedLibrary::Resolve(gtk, "gtk", "gtk_style_context_add_provider_for_screen", addForScreen,
                                    error) ||
            !SharedLibrary::Resolve(gtk, "gtk", "gtk_widget_get_style_context", styleContext, error) ||
            !SharedLibrary::Resolve(gtk, "gtk", "gtk_style_context_add_class", addClass, error) ||
            !SharedLibrary::Resolve(gdk, "gdk", "gdk_screen_get_default", screen, error))
            return false;
        void* display = screen();
        provider = newProvider();
        if (!display || !provider) return false;
        static const char style[] = ".qel-file-list header button { padding-left: 2px; padding-right: 2px; }";
        if (!load(provider, style, -1, nullptr)) return false;
        addForScreen(display, provider, 600);  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
        return true;
    }();
    if (ready && tree)
        if (void* context = styleContext(tree)) addClass(context, "qel-file-list");
}

// The width a column's heading button asks for: its text in the heading
// font with the button's margins (and a sort arrow, where one shows). 0
// where the toolkit's functions are not found.
int HeadingButtonWidth(GtkWidget* column) {
    static GtkWidget* (*button)(GtkWidget*) = nullptr;
    static void (*preferredWidth)(GtkWidget*, int*, int*) = nullptr;
    static const bool ready = [] {
        std::string error;
        void* gtk = SharedLibrary::Open("libgtk-3.so.0", error);
        return gtk && SharedLibrary::Resolve(gtk, "gtk", "gtk_tree_view_column_get_button", button, error) &&
               SharedLibrary::Resolve(gtk, "gtk", "gtk_widget_get_preferred_width", preferredWidth, error);
    }();
    if (!ready || !column) return 0;
    GtkWidget* heading = button(column);
    if (!heading) return 0;
    int least = 0, natural = 0;
    preferredWidth(heading, &least, &natural);
    return std::max(least, natural);
}

}  // namespace

#include <algorithm>
#include <string>

FileListCtrl::FileListCtrl(wxWindow* parent, wxWindowID id)
    : wxDataViewListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE) {
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &FileListCtrl::OnSelectionChanged, this);
    Accessible::SetName(this, wxS("Files"));
    NarrowHeadings(GtkGetTreeView());
    // A row dragged out: the toolkit asks for the data when the drag starts.
    // The list event lets the page prepare the file (it may have to fetch it
    // from the device, with a question first) and run the drag itself.
    EnableDragSource(wxDF_FILENAME);
    Bind(wxEVT_DATAVIEW_ITEM_BEGIN_DRAG, &FileListCtrl::OnBeginDrag, this);
}

void FileListCtrl::AppendColumn(const wxString& heading, wxListColumnFormat format, int width) {
    const wxAlignment align = format == wxLIST_FORMAT_CENTRE  ? wxALIGN_CENTER
                              : format == wxLIST_FORMAT_RIGHT ? wxALIGN_RIGHT
                                                              : wxALIGN_LEFT;
    AppendTextColumn(heading, wxDATAVIEW_CELL_INERT, width, align, wxDATAVIEW_COL_RESIZABLE);
    widths_.push_back(width);
}

bool FileListCtrl::GetColumn(int column, wxListItem& item) const {
    if (column < 0 || column >= static_cast<int>(GetColumnCount())) return false;
    const wxDataViewColumn* c = wxDataViewListCtrl::GetColumn(static_cast<unsigned>(column));
    item.SetColumn(column);
    item.SetText(c->GetTitle());
    item.SetWidth(GetColumnWidth(column));
    return true;
}

int FileListCtrl::GetColumnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(widths_.size())) return 0;
    return widths_[static_cast<size_t>(column)];
}

void FileListCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= static_cast<int>(widths_.size())) return;
    widths_[static_cast<size_t>(column)] = width;
    wxDataViewListCtrl::GetColumn(static_cast<unsigned>(column))->SetWidth(width);
}

int FileListCtrl::HeadingWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(GetColumnCount())) return 0;
    const wxDataViewColumn* c = wxDataViewListCtrl::GetColumn(static_cast<unsigned>(column));
    if (const int measured = HeadingButtonWidth(c->GetGtkHandle())) return measured;
    // Without the toolkit's measure: the text in bold, with a button's margins.
    wxClientDC dc(const_cast<FileListCtrl*>(this));
    dc.SetFont(GetFont().Bold());
    return dc.GetTextExtent(c->GetTitle()).x + 2 * FromDIP(8);
}

void FileListCtrl::DeleteAllItems() {
    wxDataViewListCtrl::DeleteAllItems();
    selected_ = -1;
}

wxDataViewItem FileListCtrl::Item(long row) const {
    if (row < 0 || row >= GetItemCount()) return wxDataViewItem();
    return RowToItem(static_cast<int>(row));
}

long FileListCtrl::InsertItem(long row, const wxString& text) {
    if (row < 0 || row > GetItemCount()) row = GetItemCount();
    wxVector<wxVariant> values(GetColumnCount(), wxVariant(wxString()));
    if (!values.empty()) values[0] = wxVariant(text);
    wxDataViewListCtrl::InsertItem(static_cast<unsigned>(row), values);
    if (selected_ >= row) ++selected_;
    return row;
}

void FileListCtrl::SetItem(long row, int column, const wxString& text) {
    if (!Item(row).IsOk() || column < 0 || column >= static_cast<int>(GetColumnCount())) return;
    SetTextValue(text, static_cast<unsigned>(row), static_cast<unsigned>(column));
}

wxString FileListCtrl::GetItemText(long row, int column) const {
    if (!Item(row).IsOk() || column < 0 || column >= static_cast<int>(GetColumnCount())) return wxString();
    return GetTextValue(static_cast<unsigned>(row), static_cast<unsigned>(column));
}

void FileListCtrl::SetItemData(long row, wxUIntPtr data) {
    const wxDataViewItem item = Item(row);
    if (item.IsOk()) wxDataViewListCtrl::SetItemData(item, data);
}

wxUIntPtr FileListCtrl::GetItemData(long row) const {
    const wxDataViewItem item = Item(row);
    return item.IsOk() ? wxDataViewListCtrl::GetItemData(item) : 0;
}

long FileListCtrl::FindItem(long after, const wxString& text) const {
    for (long row = std::max(after + 1, 0L); row < GetItemCount(); ++row)
        if (GetItemText(row) == text) return row;
    return -1;
}

void FileListCtrl::EnsureVisible(long row) {
    const wxDataViewItem item = Item(row);
    if (item.IsOk()) wxDataViewListCtrl::EnsureVisible(item);
}

long FileListCtrl::GetNextItem(long after, int, int state) const {
    if (!(state & wxLIST_STATE_SELECTED)) return -1;
    const long row = GetSelectedRow();
    return row != wxNOT_FOUND && row > after ? row : -1;
}

bool FileListCtrl::SetItemState(long row, long state, long mask) {
    const wxDataViewItem item = Item(row);
    if (!item.IsOk()) return false;
    if ((mask & wxLIST_STATE_FOCUSED) && (state & wxLIST_STATE_FOCUSED)) SetCurrentItem(item);
    if (mask & wxLIST_STATE_SELECTED) {
        const bool was = IsRowSelected(static_cast<int>(row));
        // The row the event tells of is noted first, so that the toolkit's
        // own selection event (where it sends one) tells nothing twice.
        if (state & wxLIST_STATE_SELECTED) {
            const long before = selected_;
            selected_ = row;
            SelectRow(static_cast<unsigned>(row));
            if (!was || before != row) SendListEvent(wxEVT_LIST_ITEM_SELECTED, row);
        } else if (was) {
            selected_ = -1;
            UnselectRow(static_cast<unsigned>(row));
            SendListEvent(wxEVT_LIST_ITEM_DESELECTED, row);
        }
    }
    return true;
}

void FileListCtrl::SendListEvent(wxEventType type, long row) {
    selected_ = type == wxEVT_LIST_ITEM_SELECTED ? row : -1;
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = row;
    HandleWindowEvent(event);
}

void FileListCtrl::OnSelectionChanged(wxDataViewEvent& event) {
    const long row = GetSelectedRow();
    if (row == wxNOT_FOUND) {
        if (selected_ >= 0) SendListEvent(wxEVT_LIST_ITEM_DESELECTED, selected_);
    } else if (row != selected_) {
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, row);
    }
    event.Skip();
}

void FileListCtrl::OnBeginDrag(wxDataViewEvent& event) {
    // The toolkit's drag of the row does not start; the page's own does, once
    // the toolkit has left its handler of the mouse.
    event.Veto();
    const long row = ItemToRow(event.GetItem());
    if (row == wxNOT_FOUND) return;
    CallAfter([this, row] {
        wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, GetId());
        drag.SetEventObject(this);
        drag.m_itemIndex = row;
        HandleWindowEvent(drag);
    });
}
