#include "ui/accessible.h"

#include <wx/control.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/window.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sharedLibrary.h"

// wxWidgets 3.2 on GTK has no accessibility layer of its own for the windows it
// draws: GTK's accessible objects (ATK), which the accessibility bus reads,
// are reached here. The toolkit's libraries are loaded with wx already; their
// few functions are looked up once, so nothing here needs GTK's development
// files. Without them (another toolkit) every call does nothing.
namespace {

struct AtkObject;
using GType = unsigned long;

struct Atk {
    AtkObject* (*widgetAccessible)(GtkWidget*) = nullptr;
    void (*setName)(AtkObject*, const char*) = nullptr;
    const char* (*getName)(AtkObject*) = nullptr;
    void (*setDescription)(AtkObject*, const char*) = nullptr;
    const char* (*getDescription)(AtkObject*) = nullptr;
    // For the message boxes.
    GType (*widgetType)() = nullptr;
    GType (*messageDialogType)() = nullptr;
    const char* (*windowTitle)(GtkWidget*) = nullptr;
    unsigned (*signalLookup)(const char*, GType) = nullptr;
    unsigned long (*addEmissionHook)(unsigned, unsigned, int (*)(void*, unsigned, const void*, void*), void*,
                                     void (*)(void*)) = nullptr;
    void* (*valueObject)(const void*) = nullptr;
    int (*instanceIsA)(void*, GType) = nullptr;
    // For the button inside a drop-down list.
    GType (*comboBoxType)() = nullptr;
    void (*containerForall)(GtkWidget*, void (*)(GtkWidget*, void*), void*) = nullptr;
    int (*canFocus)(GtkWidget*) = nullptr;
    // A list's cursor.
    void* (*pathFromString)(const char*) = nullptr;
    void (*pathFree)(void*) = nullptr;
    void (*setCursor)(void*, void*, void*, int) = nullptr;
    bool cursor = false;
    bool ready = false;
    bool hooks = false;
};

template <typename Function>
void Find(void* library, const char* name, const char* symbol, Function& out, bool& ok) {
    std::string error;
    if (!library || !SharedLibrary::Resolve(library, name, symbol, out, error)) ok = false;
}

const Atk& Functions() {
    static const Atk atk = [] {
        Atk found;
        std::string error;
        void* gtk = SharedLibrary::Open("libgtk-3.so.0", error);
        void* atk = SharedLibrary::Open("libatk-1.0.so.0", error);
        void* gobject = SharedLibrary::Open("libgobject-2.0.so.0", error);
        bool ok = true;
        Find(gtk, "gtk", "gtk_widget_get_accessible", found.widgetAccessible, ok);
        Find(atk, "atk", "atk_object_set_name", found.setName, ok);
        Find(atk, "atk", "atk_object_get_name", found.getName, ok);
        Find(atk, "atk", "atk_object_set_description", found.setDescription, ok);
        Find(atk, "atk", "atk_object_get_description", found.getDescription, ok);
        Find(gtk, "gtk", "gtk_combo_box_get_type", found.comboBoxType, ok);
        Find(gtk, "gtk", "gtk_container_forall", found.containerForall, ok);
        Find(gtk, "gtk", "gtk_widget_get_can_focus", found.canFocus, ok);
        Find(gobject, "gobject", "g_type_check_instance_is_a", found.instanceIsA, ok);
        found.ready = ok;
        bool cursor = true;
        Find(gtk, "gtk", "gtk_tree_path_new_from_string", found.pathFromString, cursor);
        Find(gtk, "gtk", "gtk_tree_path_free", found.pathFree, cursor);
        Find(gtk, "gtk", "gtk_tree_view_set_cursor", found.setCursor, cursor);
        found.cursor = cursor;
        Find(gtk, "gtk", "gtk_widget_get_type", found.widgetType, ok);
        Find(gtk, "gtk", "gtk_message_dialog_get_type", found.messageDialogType, ok);
        Find(gtk, "gtk", "gtk_window_get_title", found.windowTitle, ok);
        Find(gobject, "gobject", "g_signal_lookup", found.signalLookup, ok);
        Find(gobject, "gobject", "g_signal_add_emission_hook", found.addEmissionHook, ok);
        Find(gobject, "gobject", "g_value_get_object", found.valueObject, ok);
        found.hooks = ok;
        // The libraries stay loaded with the program (wx holds them anyway).
        return found;
    }();
    return atk;
}

void AddFocusable(GtkWidget* child, void* list) {
    if (Functions().canFocus(child)) static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
}

// The accessible objects of a window: the widget that takes the focus (a
// slider's scale, a list's tree), the outer one where it differs, and the
// button a drop-down list takes the focus with.
template <typename Visit>
void ForEachAccessible(wxWindow* window, Visit visit) {
    const Atk& atk = Functions();
    if (!window || !atk.ready) return;
    std::vector<GtkWidget*> widgets;
    GtkWidget* focus = window->GetConnectWidget();
    GtkWidget* outer = static_cast<GtkWidget*>(window->GetHandle());
    if (focus) widgets.push_back(focus);
    if (outer && outer != focus) widgets.push_back(outer);
    if (outer && atk.instanceIsA(outer, atk.comboBoxType()))
        atk.containerForall(outer, AddFocusable, &widgets);
    // A list view: the tree inside its scrolled window.
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(window))
        if (GtkWidget* tree = view->GtkGetTreeView(); tree && tree != focus && tree != outer)
            widgets.push_back(tree);
    for (GtkWidget* widget : widgets)
        if (AtkObject* object = atk.widgetAccessible(widget)) visit(atk, object);
}

wxString Read(wxWindow* window, const char* (*Atk::*get)(AtkObject*)) {
    wxString text;
    ForEachAccessible(window, [&](const Atk& atk, AtkObject* object) {
        const char* value = (atk.*get)(object);
        if (text.empty() && value) text = wxString::FromUTF8(value);
    });
    return text;
}

// Every message dialog shown: read by its title.
int NameByTitle(void*, unsigned count, const void* values, void*) {
    const Atk& atk = Functions();
    void* widget = count > 0 ? atk.valueObject(values) : nullptr;
    if (widget && atk.instanceIsA(widget, atk.messageDialogType())) {
        GtkWidget* dialog = static_cast<GtkWidget*>(widget);
        const char* title = atk.windowTitle(dialog);
        if (title && *title)
            if (AtkObject* object = atk.widgetAccessible(dialog)) atk.setName(object, title);
    }
    return 1;  // stay installed
}

}  // namespace

namespace Accessible {

// Sets a text where it differs: each change is announced to the listeners.
void Write(wxWindow* window, const wxString& value, const char* (*Atk::*get)(AtkObject*),
           void (*Atk::*set)(AtkObject*, const char*)) {
    const wxScopedCharBuffer text = value.utf8_str();
    ForEachAccessible(window, [&](const Atk& atk, AtkObject* object) {
        const char* now = (atk.*get)(object);
        if (!now || std::strcmp(now, text.data()) != 0) (atk.*set)(object, text.data());
    });
}

wxString NameOfLabel(const wxString& label) {
    wxString name = wxControl::RemoveMnemonics(label);
    name.Trim();
    if (name.EndsWith(":")) name.RemoveLast();
    return name.Trim();
}

bool Focusable(wxWindow* window) {
    bool focusable = false;
    const Atk& atk = Functions();
    if (!window || !atk.ready) return false;
    for (GtkWidget* widget : {window->GetConnectWidget(), static_cast<GtkWidget*>(window->GetHandle())})
        if (widget && atk.canFocus(widget)) focusable = true;
    return focusable;
}

void SetName(wxWindow* window, const wxString& name) {
    Write(window, name, &Atk::getName, &Atk::setName);
}

void SetDescription(wxWindow* window, const wxString& description) {
    Write(window, description, &Atk::getDescription, &Atk::setDescription);
}

wxString Name(wxWindow* window) {
    return Read(window, &Atk::getName);
}

wxString Description(wxWindow* window) {
    return Read(window, &Atk::getDescription);
}

void MoveCursor(wxListBox* list, int row) {
    const Atk& atk = Functions();
    if (!list || row < 0 || !atk.cursor || !list->m_treeview) return;
    void* path = atk.pathFromString(std::to_string(row).c_str());
    if (!path) return;
    atk.setCursor(list->m_treeview, path, nullptr, 0);
    atk.pathFree(path);
}

void NameMessageBoxesByTitle() {
    static bool installed = false;
    const Atk& atk = Functions();
    if (installed || !atk.hooks) return;
    installed = true;
    atk.addEmissionHook(atk.signalLookup("map", atk.widgetType()), 0, NameByTitle, nullptr, nullptr);
}

}  // namespace Accessible
