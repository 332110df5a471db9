/*
 * Builds the main window: menus, a device column on the left, and on the right a message panel and
 * a notebook that share one column. The constructor makes the frame and the empty pages, builds
 * the first page and then connects the events. Later pages get their controls in BuildPage when
 * the notebook turns to them, and a page's sizer is the mark that it has been built. Controls of a
 * page therefore exist, and have their events bound, only after that step. The remote pages also
 * replace the normal sizer layout with one that keeps the picture between two equal columns.
 */
#include "ui/appFrameTemplate.h"

#include <wx/font.h>
#include <wx/settings.h>

#include <algorithm>
#include <utility>

#include "ui/accessible.h"
#include "ui/sliderMoves.h"

namespace {

// Starts from the system's default font and not from the text's present one, so applying it twice
// does not enlarge a text twice. A 9 point default with scale 1.2 gives 10.8 points, which is why
// the fractional size is used.
wxFont BoldFont(double scale) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    if (scale != 1.0) font.SetFractionalPointSize(font.GetFractionalPointSize() * scale);
    return font;
}

// Gives a text the bold font. On a page not yet shown the toolkit still measures
// it in the old font: there the text is a FontText, which measures itself.
void SetBoldFont(wxWindow* text, double scale) {
    // The control caches its best size, so the cache is dropped after the font changes and the
    // next layout measures again.
    text->SetFont(BoldFont(scale));
    text->InvalidateBestSize();
}

// A text in a font of its own that measures itself in that font. The toolkit
// takes a text's new font into its measure only once the text has been on
// screen, so a text made on a page not yet shown would be laid out at the
// size of the default font: its heading cut short, the buttons below it
// moving once the page is shown.
class FontText : public wxStaticText {
  public:
    using wxStaticText::wxStaticText;

  protected:
    // Takes the widest line as the width and the sum of the line heights as the height, then
    // enlarges the toolkit's own measure where that is smaller. Lines of 40x15 and 60x15 give
    // 60x30; with a toolkit measure of 50x32 the result is 60x32.
    wxSize DoGetBestSize() const override {
        wxSize best = wxStaticText::DoGetBestSize();
        wxSize text;
        // The null escape character turns off wxSplit's escaping, so a backslash in the text is
        // measured like any other character.
        for (const wxString& line : wxSplit(GetLabelText(), '\n', '\0')) {
            // An empty line is measured as a space so that it still adds the height of a line.
            const wxSize extent = GetTextExtent(line.empty() ? wxString(wxS(" ")) : line);
            text.x = std::max(text.x, extent.x);
            text.y += extent.y;
        }
        best.IncTo(text);
        return best;
    }
};

// One shared bitmap for the pictures that have no image yet. As a local static it is made on the
// first call, not during program start before the toolkit runs, and the reference stays valid from
// then on.
const wxBitmap& EmptyBitmap() {
    static const wxBitmap empty;
    return empty;
}

// A label and a value in a small panel: side by side and vertically centred, or
// the value under its label where the pair would widen a narrow column.
// A panel of texts only: no stop for Tab (an empty panel takes the focus
// itself).
class TextPanel : public wxPanel {
  public:
    TextPanel(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
        // Nor for the toolkit (and a screen reader): it would mark the panel
        // focusable for want of focusable children.
        m_container.DisableSelfFocus();
    }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

// Returns the panel for the caller to put into a sizer; the parent window owns it. The two texts
// are handed back through labelOut and valueOut, which are written without a check and so must not
// be null.
wxPanel* LabelRow(wxWindow* parent, const wxString& label, const wxString& value, wxStaticText** labelOut,
                  wxStaticText** valueOut, int orientation = wxHORIZONTAL) {
    auto* panel = new TextPanel(parent, wxID_ANY);
    auto* sizer = new wxBoxSizer(orientation);
    *labelOut = new wxStaticText(panel, wxID_ANY, label);
    *valueOut = new wxStaticText(panel, wxID_ANY, value);
    // Stacked, the value is set apart by an indent of 10 pixels. Side by side, a gap of 5 pixels
    // follows the label and the value takes the rest of the width.
    if (orientation == wxVERTICAL) {
        sizer->Add(*labelOut, 0);
        sizer->Add(*valueOut, 0, wxLEFT, 10);
        panel->SetSizer(sizer);
        return panel;
    }
    sizer->Add(*labelOut, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sizer->Add(*valueOut, 1, wxALIGN_CENTER_VERTICAL);
    panel->SetSizer(sizer);
    return panel;
}

}  // namespace

// The order of the steps matters. ConnectEvents uses the controls and a menu item's id, so menus
// and columns come before it, and the columns must be made before they can join the main sizer.
AppFrameTemplate::AppFrameTemplate(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxSize(860, 600), wxDefaultSize);
    // A smaller size asked for becomes the minimum now, so that the window is
    // centred below at the size it shows with.
    wxSize atLeast = GetSize();
    // IncTo raises each dimension on its own: 800x700 asked for becomes 860x700.
    atLeast.IncTo(GetMinSize());
    SetSize(atLeast);

    CreateMenus();
    Accessible::NameMessageBoxesByTitle();

    m_mainSizer = new wxBoxSizer(wxHORIZONTAL);
    CreateDeviceColumn();
    CreateContentColumn();
    // The first page is selected from the start and the page events are not connected yet, so it
    // is built by hand. OnPageBuilt runs here while this constructor is still active, so a derived
    // class's version of it is not reached for this page.
    BuildPage(m_speedRemotePage);
    m_mainSizer->Add(m_deviceColumn, 0, wxEXPAND | wxALL, 5);
    m_mainSizer->Add(m_contentColumn, 1, wxEXPAND | wxALL, 5);
    SetSizer(m_mainSizer);
    Layout();

    ConnectEvents();
    Centre(wxBOTH);
}

AppFrameTemplate::~AppFrameTemplate() {
    // While the menu is in the menu bar, the bar deletes it. Once RemoveDebugMenu has taken it
    // out, the frame owns it, and the flag tells the two cases apart so that it is deleted exactly
    // once.
    if (m_debugMenuDetached) delete m_debugMenu;
}

// Each menu belongs to the bar once appended, and the bar to the frame after SetMenuBar. The item
// pointers kept in members are borrowed and end with their menu.
void AppFrameTemplate::CreateMenus() {
    m_menubar = new wxMenuBar(0);

    m_fileMenu = new wxMenu();
    m_importItem = m_fileMenu->Append(ID_IMPORT_CONFIGURATION, wxS("&Import Configuration..."));
    m_exportItem = m_fileMenu->Append(ID_EXPORT_CONFIGURATION, wxS("&Export Configuration..."));
    // The text after the tab is the shortcut: the toolkit shows it beside the item and also makes
    // it work as an accelerator key.
    m_saveChangesItem = m_fileMenu->Append(ID_SAVE_CHANGES_ITEM, wxS("Save Changes\tCtrl+S"));
    m_fileMenu->AppendSeparator();
    // This stock id, like wxID_ABOUT below, lets the toolkit put the item where the platform
    // expects it, such as the application menu on macOS.
    m_exitItem = m_fileMenu->Append(wxID_EXIT, wxS("E&xit"));
    m_menubar->Append(m_fileMenu, wxS("&File"));

    m_toolsMenu = new wxMenu();
    m_clearAllActionsItem = m_toolsMenu->Append(ID_CLEAR_ALL_ACTIONS, wxS("&Clear All Actions..."));
    m_offlineModeItem = m_toolsMenu->AppendCheckItem(ID_OFFLINE_MODE, wxS("Offline Mode"));
    m_checkSoftwareUpdatesItem =
        m_toolsMenu->Append(ID_CHECK_SOFTWARE_UPDATES, wxS("Check for &Software Updates..."));
    m_toolsMenu->AppendSeparator();
    m_checkFirmwareUpdatesItem =
        m_toolsMenu->Append(ID_CHECK_FIRMWARE_UPDATES, wxS("Check for &Firmware Updates..."));
    // With wxID_ANY the toolkit picks the id at run time, so ConnectEvents has to ask this item
    // for it instead of using a constant.
    m_updateFirmwareFromFileItem = m_toolsMenu->Append(wxID_ANY, wxS("Update Firmware from File..."));
    m_restoreDefaultsItem = m_toolsMenu->Append(ID_RESTORE_DEFAULTS, wxS("Restore &Defaults..."));
    m_toolsMenu->AppendSeparator();
    m_aboutItem = m_toolsMenu->Append(wxID_ABOUT, wxS("&About..."));
    m_menubar->Append(m_toolsMenu, wxS("&Tools"));

    // Kept in a member because RemoveDebugMenu and IsDebugMenuShown find the menu by its pointer,
    // whatever its position in the bar.
    m_debugMenu = new wxMenu();
    m_quickReferenceItem = m_debugMenu->Append(ID_QUICK_REFERENCE, wxS("Create Quick Reference..."));
    m_rebootItem = m_debugMenu->Append(ID_REBOOT, wxS("&Reboot Zolt"));
    m_infoItem = m_debugMenu->Append(ID_INFO, wxS("&Info..."));
    m_debugMenu->AppendSeparator();
    m_rawCommandItem = m_debugMenu->Append(ID_RAW_COMMAND, wxS("Raw &Command..."));
    m_logWindowItem = m_debugMenu->Append(ID_LOG_WINDOW, wxS("&Log Window..."));
    m_menubar->Append(m_debugMenu, wxS("&Debug"));

    SetMenuBar(m_menubar);
}

void AppFrameTemplate::CreateDeviceColumn() {
    m_deviceColumn = new wxBoxSizer(wxVERTICAL);
    // A minimum and not a fixed width: a wider child would still widen the column and take that
    // room from the pages.
    m_deviceColumn->SetMinSize(wxSize(175, -1));

    m_deviceListLabel = new wxStaticText(this, wxID_ANY, wxS("Connected Zolts:"));
    m_deviceColumn->Add(m_deviceListLabel, 0, wxALL, 5);

    // The column's width less the list's borders: a long name is cut to it.
    m_deviceList = new NameListBox(this, wxID_ANY, wxSize(175 - 2 * 5, 75), wxLB_SINGLE);
    m_deviceColumn->Add(m_deviceList, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    Accessible::SetName(m_deviceList, Accessible::NameOfLabel(m_deviceListLabel->GetLabel()));

    m_refreshButton = new wxButton(this, wxID_ANY, wxS("Refresh"));
    m_deviceColumn->Add(m_refreshButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // wxTAB_TRAVERSAL lets the Tab key move among the controls inside the panel.
    m_devicePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_devicePanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    m_deviceLine1 = new wxStaticLine(m_devicePanel, wxID_ANY);
    panelSizer->Add(m_deviceLine1, 0, wxEXPAND | wxALL, 5);

    m_modelName = new wxStaticText(m_devicePanel, wxID_ANY, wxS("Product Name"), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    SetBoldFont(m_modelName, 1.2);
    panelSizer->Add(m_modelName, 0, wxEXPAND | wxALL, 5);

    m_productPicture =
        new wxStaticBitmap(m_devicePanel, wxID_ANY, EmptyBitmap(), wxDefaultPosition, wxSize(80, 80));
    // The minimum size keeps the place of the picture while the bitmap is empty, so setting an
    // image of up to 80x80 later does not move the controls below it.
    m_productPicture->SetMinSize(wxSize(80, 80));
    panelSizer->Add(m_productPicture, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // wxTE_PROCESS_ENTER makes Enter arrive as wxEVT_TEXT_ENTER, which ConnectEvents binds.
    // Without the style the Enter key would not reach OnNameEnter.
    m_nameField = new wxTextCtrl(m_devicePanel, ID_DEVICE_NAME, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    // The name field on the settings page has the same limit of 24 characters; the two must be
    // changed together.
    m_nameField->SetMaxLength(24);
    // Above it stands the model's name, which is no label for it.
    Accessible::SetName(m_nameField, wxS("Zolt name"));
    panelSizer->Add(m_nameField, 0, wxEXPAND | wxALL, 5);

    m_capacityPanel =
        LabelRow(m_devicePanel, wxS("Capacity:"), wxS("0 kB"), &m_capacityLabel, &m_capacityValue);
    SetBoldFont(m_capacityLabel, 1.0);
    panelSizer->Add(m_capacityPanel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    m_availablePanel =
        // "16.7 MB (99%)" beside its label would widen the device column and
        // squeeze the remote pages at the minimum window size.
        LabelRow(m_devicePanel, wxS("Available:"), wxEmptyString, &m_availableLabel, &m_availableValue,
                 wxVERTICAL);
    SetBoldFont(m_availableLabel, 1.0);
    panelSizer->Add(m_availablePanel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    m_deviceLine2 = new wxStaticLine(m_devicePanel, wxID_ANY);
    panelSizer->Add(m_deviceLine2, 0, wxEXPAND | wxALL, 5);

    m_saveChangesButton = new wxButton(m_devicePanel, wxID_ANY, wxS("Save Changes"));
    panelSizer->Add(m_saveChangesButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_devicePanel->SetSizer(panelSizer);
    m_deviceColumn->Add(m_devicePanel, 0, wxEXPAND | wxALL, 5);
}

// The message panel and the notebook both have proportion 1 in this column. A sizer gives no room
// to a hidden window, so whichever of the two is shown alone fills the column; with both shown
// they would share its height.
void AppFrameTemplate::CreateContentColumn() {
    m_contentColumn = new wxBoxSizer(wxVERTICAL);

    m_messagePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_messagePanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* messageSizer = new wxBoxSizer(wxVERTICAL);
    m_messageText = new wxStaticText(m_messagePanel, wxID_ANY, wxS("Configuration Message"),
                                     wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    messageSizer->Add(m_messageText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    m_messagePicture = new wxStaticBitmap(m_messagePanel, wxID_ANY, EmptyBitmap());
    messageSizer->Add(m_messagePicture, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    m_offlineModeButton = new wxButton(m_messagePanel, wxID_ANY, wxS("Offline Mode..."));
    messageSizer->Add(m_offlineModeButton, 0, wxALIGN_CENTER_HORIZONTAL);
    m_messagePanel->SetSizer(messageSizer);
    // Hidden at first, so the window opens with the notebook in the whole column.
    m_messagePanel->Hide();
    m_contentColumn->Add(m_messagePanel, 1, wxEXPAND);

    // Every page is there from the start, but a page's controls are made the
    // first time it is shown (BuildPage): the window comes up sooner and holds
    // less while the user looks at one page.
    m_notebook = new wxNotebook(this, wxID_ANY);
    Accessible::SetName(m_notebook, wxS("Pages"));
    // Adds an empty page and returns it. The page count is read before the page is added, so the
    // comparison is true for the first page alone and that one becomes selected. The page gets no
    // sizer here, because IsPageBuilt would then take it for built and its controls would never be
    // made.
    auto addPage = [this](const wxString& title) {
        auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        m_notebook->AddPage(page, title, m_notebook->GetPageCount() == 0);
        return page;
    };
    // The order of these calls is the order of the tabs, and so also the order in which OnPageKeys
    // steps through them.
    m_speedRemotePage = addPage(wxS("Speed Remote"));
    m_joystickPage = addPage(wxS("Dual Joystick"));
    m_startupPage = addPage(wxS("Startup"));
    m_filesPage = addPage(wxS("Files"));
    m_motorPage = addPage(wxS("Motor Configuration"));
    m_settingsPage = addPage(wxS("Settings"));
    m_contentColumn->Add(m_notebook, 1, wxEXPAND);
}

// Makes one titled box with a summary and an Edit button and records it in the given slot. Slots
// must not overlap: the speed remote uses 0 to 6, the joystick 7 to 13 and the startup page 14 to
// 21. A slot used twice would lose the pointers of the earlier box while its controls stayed on
// the page.
void AppFrameTemplate::AddEventBox(int slot, wxWindow* parent, wxSizer* sizer, const wxString& title,
                                   int editId) {
    EventBox& box = m_eventBoxes[slot];
    box.editId = editId;
    box.box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    // The summary and the button are children of the static box itself and not of the page, as the
    // toolkit expects for controls placed inside such a box.
    wxStaticBox* frame = box.box->GetStaticBox();
    // The summary keeps its size whatever its text: long summaries end in "...".
    box.summary = new wxStaticText(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    box.box->Add(box.summary, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    box.edit = new wxButton(frame, editId, wxS("Edit..."));
    // The Edit buttons share one handler. The event carries editId as its id, which identifies the
    // box and is also what FindEventBox looks for.
    box.edit->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnEditAction, this);
    // Seven alike on a page: each is read with the event it edits.
    Accessible::SetName(box.edit, wxS("Edit ") + title);
    box.box->Add(box.edit, 0, wxALIGN_RIGHT | wxALL, 5);
    sizer->Add(box.box, 0, wxEXPAND | wxALL, 5);
}

// Builds either remote page, since the two differ in ids, titles and slots but not in structure.
// Controls are held in local variables while the page is put together and stored at the end in the
// members of the page that was asked for.
void AppFrameTemplate::BuildRemotePage(bool joystick) {
    wxPanel* page = joystick ? m_joystickPage : m_speedRemotePage;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);

    // Channel row.
    auto* channelRow = new wxBoxSizer(wxHORIZONTAL);
    auto* channelLabel = new wxStaticText(page, wxID_ANY, wxS("Channel:"));
    channelRow->Add(channelLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    std::array<wxRadioButton*, 4>& channels = joystick ? m_joystickChannel : m_speedChannel;
    // The four ids are made by adding 0 to 3 to the first, so the channel ids of a page must be
    // consecutive.
    const int firstChannelId = joystick ? ID_JOYSTICK_CHANNEL_1 : ID_SPEED_CHANNEL_1;
    for (int i = 0; i < 4; ++i) {
        // wxRB_GROUP on the first button starts a group and the following three join it, so
        // choosing one channel clears the others.
        channels[i] = new wxRadioButton(page, firstChannelId + i, wxString::Format("%d", i + 1),
                                        wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        channelRow->Add(channels[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    // Channel 1 is chosen before the handler is bound below, and setting a radio button from code
    // sends no event in any case.
    channels[0]->SetValue(true);
    pageSizer->Add(channelRow, 0, wxEXPAND | wxALL, 5);

    // Remote grid: event column, picture column, event column.
    auto* grid = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* gridSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // The same 200 pixels are the lower limit for a side column in ArrangeRemoteGrid; the two
    // values belong together.
    left->SetMinSize(wxSize(200, -1));
    right->SetMinSize(wxSize(200, -1));

    // The first slot of this page. The middle box, for example, has offset 3 and so lands in slot
    // 3 for the speed remote and in slot 10 for the joystick.
    const int base = joystick ? 7 : 0;
    if (!joystick) {
        AddEventBox(base + 0, grid, left, wxS("Left Wheel Increment"), ID_EDIT_LEFT_WHEEL_INCREMENT);
        AddEventBox(base + 1, grid, left, wxS("Left Wheel Decrement"), ID_EDIT_LEFT_WHEEL_DECREMENT);
        AddEventBox(base + 2, grid, left, wxS("Left Button"), ID_EDIT_LEFT_BUTTON);
    } else {
        AddEventBox(base + 0, grid, left, wxS("Left Joystick Forward"), ID_EDIT_LEFT_JOYSTICK_FORWARD);
        AddEventBox(base + 1, grid, left, wxS("Left Joystick Center"), ID_EDIT_LEFT_JOYSTICK_CENTER);
        AddEventBox(base + 2, grid, left, wxS("Left Joystick Reverse"), ID_EDIT_LEFT_JOYSTICK_REVERSE);
    }
    // An empty text that takes the height left under the boxes. Its id matters as well:
    // ArrangeRemoteGrid finds the spacer by it and reaches the column's sizer through it, so it
    // must stay a direct child of the grid and a direct item of the column.
    auto* leftSpacer = new wxStaticText(grid, ID_GRID_LEFT_SPACER, wxEmptyString);
    left->Add(leftSpacer, 1, wxEXPAND);

    // Equal minimum and maximum sizes pin the panel to 240x240. ArrangeRemoteGrid reads its width
    // to divide the rest of the grid between the side columns.
    auto* picture = new wxPanel(grid, ID_REMOTE_PICTURE_PANEL, wxDefaultPosition, wxSize(240, 240));
    picture->SetMinSize(wxSize(240, 240));
    picture->SetMaxSize(wxSize(240, 240));
    middle->Add(picture, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
    if (!joystick)
        AddEventBox(base + 3, grid, middle, wxS("Left + Right Button"), ID_EDIT_LEFT_RIGHT_BUTTON);
    else
        AddEventBox(base + 3, grid, middle, wxS("EV3 Beacon Button"), ID_EDIT_BEACON_BUTTON);
    auto* middleSpacer = new wxStaticText(grid, ID_GRID_MIDDLE_SPACER, wxEmptyString);
    middle->Add(middleSpacer, 1, wxEXPAND);

    if (!joystick) {
        AddEventBox(base + 4, grid, right, wxS("Right Wheel Increment"), ID_EDIT_RIGHT_WHEEL_INCREMENT);
        AddEventBox(base + 5, grid, right, wxS("Right Wheel Decrement"), ID_EDIT_RIGHT_WHEEL_DECREMENT);
        AddEventBox(base + 6, grid, right, wxS("Right Button"), ID_EDIT_RIGHT_BUTTON);
    } else {
        AddEventBox(base + 4, grid, right, wxS("Right Joystick Forward"), ID_EDIT_RIGHT_JOYSTICK_FORWARD);
        AddEventBox(base + 5, grid, right, wxS("Right Joystick Center"), ID_EDIT_RIGHT_JOYSTICK_CENTER);
        AddEventBox(base + 6, grid, right, wxS("Right Joystick Reverse"), ID_EDIT_RIGHT_JOYSTICK_REVERSE);
    }
    auto* rightSpacer = new wxStaticText(grid, ID_GRID_RIGHT_SPACER, wxEmptyString);
    right->Add(rightSpacer, 1, wxEXPAND);

    // These proportions describe the normal sizer layout, used when ArrangeRemoteGrid cannot do
    // its work. Otherwise the size handler sets the three columns itself.
    gridSizer->Add(left, 1, wxEXPAND);
    gridSizer->Add(middle, 0, wxEXPAND);
    gridSizer->Add(right, 1, wxEXPAND);
    grid->SetSizer(gridSizer);
    pageSizer->Add(grid, 1, wxEXPAND);

    // Below the grid.
    auto* line = new wxStaticLine(page, wxID_ANY);
    pageSizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* clear = new wxButton(page, joystick ? ID_JOYSTICK_CLEAR_ACTIONS : ID_SPEED_CLEAR_ACTIONS,
                               wxS("Clear Actions..."));
    auto* swap =
        new wxButton(page, joystick ? ID_JOYSTICK_SWAP_WITH : ID_SPEED_SWAP_WITH, wxS("Swap With..."));
    buttons->Add(clear, 0, wxALL, 5);
    buttons->Add(swap, 0, wxALL, 5);
    pageSizer->Add(buttons, 0, wxALL, 5);

    // From here on IsPageBuilt answers true for this page.
    page->SetSizer(pageSizer);

    // The spacers, picture and grid have the same ids on both pages, so the members are what tells
    // the two sets apart.
    if (!joystick) {
        m_speedChannelLabel = channelLabel;
        m_speedRemoteGrid = grid;
        m_speedLeftSpacer = leftSpacer;
        m_speedPicturePanel = picture;
        m_speedMiddleSpacer = middleSpacer;
        m_speedRightSpacer = rightSpacer;
        m_speedLine = line;
        m_speedClearButton = clear;
        m_speedSwapButton = swap;
    } else {
        m_joystickChannelLabel = channelLabel;
        m_joystickRemoteGrid = grid;
        m_joystickLeftSpacer = leftSpacer;
        m_joystickPicturePanel = picture;
        m_joystickMiddleSpacer = middleSpacer;
        m_joystickRightSpacer = rightSpacer;
        m_joystickLine = line;
        m_joystickClearButton = clear;
        m_joystickSwapButton = swap;
    }

    for (wxRadioButton* channel : channels)
        channel->Bind(wxEVT_RADIOBUTTON, &AppFrameTemplate::OnChannelSelected, this);
    // Bound on the grid and not on the frame, so the columns are arranged again whenever this grid
    // changes its size.
    grid->Bind(wxEVT_SIZE, &AppFrameTemplate::OnRemoteGridSize, this);
    clear->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnClearActions, this);
    swap->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnSwapWith, this);
}

// Fills slots 14 to 21 of the event boxes, after those of the two remote pages.
void AppFrameTemplate::BuildStartupPage() {
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);

    m_startupText = new wxStaticText(
        m_startupPage, wxID_ANY,
        wxS("Up to eight actions can be configured to start automatically when the zolt is powered on."));
    pageSizer->Add(m_startupText, 0, wxALL, 10);

    // Two columns of four: actions 1 to 4 on the left, 5 to 8 on the right.
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // The Edit ids are counted up from ID_EDIT_STARTUP_1 and so must be eight consecutive values.
    // With i = 4 the box goes to slot 18 with the title "Startup Action 5" and opens the right
    // column.
    for (int i = 0; i < 8; ++i) {
        AddEventBox(14 + i, m_startupPage, i < 4 ? left : right, wxString::Format("Startup Action %d", i + 1),
                    ID_EDIT_STARTUP_1 + i);
    }
    columns->Add(left, 1, wxEXPAND);
    columns->Add(right, 1, wxEXPAND);
    pageSizer->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    // Takes the spare height, which keeps the line and the Clear button at the bottom of the page.
    pageSizer->AddStretchSpacer(1);

    m_startupLine = new wxStaticLine(m_startupPage, wxID_ANY);
    pageSizer->Add(m_startupLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_startupClearButton = new wxButton(m_startupPage, ID_STARTUP_CLEAR_ACTIONS, wxS("Clear Actions..."));
    pageSizer->Add(m_startupClearButton, 0, wxALL, 10);

    m_startupPage->SetSizer(pageSizer);
    m_startupClearButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnClearActions, this);
}

// The list takes the spare width and height; the button column and the gauge row keep their own
// size. The members set here are usable only once the page is built, so code that refreshes the
// list or the gauge has to check IsPageBuilt first.
void AppFrameTemplate::BuildFilesPage() {
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_fileList = new FileListCtrl(m_filesPage, ID_FILE_LIST);
    m_fileList->SetMinSize(wxSize(350, 250));
    listRow->Add(m_fileList, 1, wxEXPAND | wxALL, 5);

    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    // Adds the button to the column at once, so the order of the calls below is the order from top
    // to bottom. With wxEXPAND the buttons all become as wide as the widest.
    auto addButton = [&](const wxString& label) {
        auto* button = new wxButton(m_filesPage, wxID_ANY, label);
        buttonColumn->Add(button, 0, wxEXPAND | wxALL, 5);
        return button;
    };
    m_addAudioButton = addButton(wxS("&Add Audio..."));
    m_addScriptButton = addButton(wxS("Add &Script..."));
    m_replaceFileButton = addButton(wxS("&Replace..."));
    m_removeFileButton = addButton(wxS("Re&move"));
    m_fileAttributesButton = addButton(wxS("&Attributes..."));
    m_testFileButton = addButton(wxS("Test"));
    m_removeAllFilesButton = addButton(wxS("Remove All..."));
    listRow->Add(buttonColumn, 0, wxEXPAND | wxTOP | wxBOTTOM, 0);
    pageSizer->Add(listRow, 1, wxEXPAND);

    // The controller puts the memory gauge into this row in place of the placeholder.
    m_gaugeSizer = new wxBoxSizer(wxHORIZONTAL);
    // The width of -1 leaves the width to the sizer, while the height of 20 holds the row open
    // until the gauge takes this place.
    m_memoryGaugePlaceholder = new wxPanel(m_filesPage, wxID_ANY, wxDefaultPosition, wxSize(-1, 20));
    m_memoryGaugePlaceholder->SetMinSize(wxSize(-1, 20));
    m_gaugeSizer->Add(m_memoryGaugePlaceholder, 1, wxEXPAND | wxALL, 5);
    pageSizer->Add(m_gaugeSizer, 0, wxEXPAND);

    m_gaugeLabel = new wxStaticText(m_filesPage, wxID_ANY, wxS("Used: Available: Total:"));
    pageSizer->Add(m_gaugeLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    m_filesPage->SetSizer(pageSizer);

    m_addAudioButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnAddAudio, this);
    m_addScriptButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnAddScript, this);
    m_replaceFileButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnReplaceFile, this);
    m_removeFileButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnRemoveFile, this);
    m_fileAttributesButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnFileAttributes, this);
    m_testFileButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnTestFile, this);
    m_removeAllFilesButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnRemoveAllFiles, this);
}

// The page has two columns: the settings keep their natural width and the speed curve takes what
// is left.
void AppFrameTemplate::BuildMotorPage() {
    auto* pageSizer = new wxBoxSizer(wxHORIZONTAL);

    // Left: the motor choice and its settings.
    auto* settings = new wxBoxSizer(wxVERTICAL);
    auto* motorRow = new wxBoxSizer(wxHORIZONTAL);
    m_motorLabel = new wxStaticText(m_motorPage, wxID_ANY, wxS("Motor:"));
    motorRow->Add(m_motorLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Starts the group that B joins. A is set as the initial choice, so one of the two motors is
    // selected from the start.
    m_motorARadio =
        new wxRadioButton(m_motorPage, ID_MOTOR_A, wxS("A"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_motorARadio->SetValue(true);
    motorRow->Add(m_motorARadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_motorBRadio = new wxRadioButton(m_motorPage, ID_MOTOR_B, wxS("B"));
    motorRow->Add(m_motorBRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    settings->Add(motorRow, 0, wxALL, 5);

    m_identicalMotorsCheck =
        new wxCheckBox(m_motorPage, ID_IDENTICAL_MOTORS, wxS("Identical Motor Configurations"));
    settings->Add(m_identicalMotorsCheck, 0, wxALL, 10);

    m_motorLine = new wxStaticLine(m_motorPage, wxID_ANY);
    settings->Add(m_motorLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    m_invertDirectionCheck = new wxCheckBox(m_motorPage, ID_INVERT_DIRECTION, wxS("Invert Direction"));
    settings->Add(m_invertDirectionCheck, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_torqueCompensationCheck =
        new wxCheckBox(m_motorPage, ID_TORQUE_COMPENSATION, wxS("Torque Compensation"));
    settings->Add(m_torqueCompensationCheck, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pfCompatibilityCheck =
        new wxCheckBox(m_motorPage, ID_PF_COMPATIBILITY, wxS("Power Functions Compatibility Mode"));
    settings->Add(m_pfCompatibilityCheck, 0, wxALL, 10);

    // Two columns with 5 pixels between rows and 10 between columns. The second one grows, so the
    // number fields stretch and the labels do not.
    auto* numbers = new wxFlexGridSizer(2, 5, 10);
    numbers->AddGrowableCol(1);
    // Makes one labelled number field that runs from 0 to max and starts at 0. The label goes back
    // through labelOut, which must not be null, and the field is the return value.
    auto addSpin = [&](int id, const wxString& label, int max, long extraStyle, wxStaticText** labelOut) {
        *labelOut = new wxStaticText(m_motorPage, wxID_ANY, label);
        numbers->Add(*labelOut, 0, wxALIGN_CENTER_VERTICAL);
        auto* spin = new wxSpinCtrl(m_motorPage, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxSP_ARROW_KEYS | extraStyle, 0, max, 0);
        // The spoken name is the label without its colon: "Acceleration:" gives "Acceleration".
        // BeforeLast returns an empty string when there is no colon, so a label passed in here has
        // to contain one.
        Accessible::SetName(spin, wxString(label).BeforeLast(':'));
        numbers->Add(spin, 0, wxEXPAND);
        return spin;
    };
    m_accelerationSpin = addSpin(ID_ACCELERATION, wxS("Acceleration:"), 15, 0, &m_accelerationLabel);
    m_decelerationSpin = addSpin(ID_DECELERATION, wxS("Deceleration:"), 15, 0, &m_decelerationLabel);
    // The speed fields carry wxTE_PROCESS_ENTER so that Enter pressed in them is sent as
    // wxEVT_TEXT_ENTER, which is bound at the end of this method.
    m_minSpeedSpin = addSpin(ID_MIN_SPEED, wxS("Minimum Speed:"), 255, wxTE_PROCESS_ENTER, &m_minSpeedLabel);
    m_midSpeedSpin = addSpin(ID_MID_SPEED, wxS("Midpoint Speed:"), 255, wxTE_PROCESS_ENTER, &m_midSpeedLabel);
    m_maxSpeedSpin = addSpin(ID_MAX_SPEED, wxS("Maximum Speed:"), 255, wxTE_PROCESS_ENTER, &m_maxSpeedLabel);
    settings->Add(numbers, 0, wxEXPAND | wxALL, 10);
    pageSizer->Add(settings, 0, wxEXPAND | wxALL, 5);

    // Right: the speed curve (the controller puts the widget in place of the placeholder).
    m_speedCurveSizer = new wxBoxSizer(wxVERTICAL);
    m_speedCurveLabel = new wxStaticText(m_motorPage, wxID_ANY, wxS("Speed Curve"));
    m_speedCurveSizer->Add(m_speedCurveLabel, 0, wxALL, 5);
    // Holds a square of 256x256 pixels for the curve, so the page is measured with the room the
    // real widget will need.
    m_speedCurvePlaceholder = new wxPanel(m_motorPage, wxID_ANY, wxDefaultPosition, wxSize(256, 256));
    m_speedCurvePlaceholder->SetMinSize(wxSize(256, 256));
    m_speedCurveSizer->Add(m_speedCurvePlaceholder, 1, wxALL, 5);
    pageSizer->Add(m_speedCurveSizer, 1, wxEXPAND | wxALL, 5);

    m_motorPage->SetSizer(pageSizer);

    m_motorARadio->Bind(wxEVT_RADIOBUTTON, &AppFrameTemplate::OnMotorSelected, this);
    m_motorBRadio->Bind(wxEVT_RADIOBUTTON, &AppFrameTemplate::OnMotorSelected, this);
    for (wxCheckBox* check :
         {m_identicalMotorsCheck, m_invertDirectionCheck, m_torqueCompensationCheck, m_pfCompatibilityCheck})
        check->Bind(wxEVT_CHECKBOX, &AppFrameTemplate::OnMotorCheckBox, this);
    for (wxSpinCtrl* spin :
         {m_accelerationSpin, m_decelerationSpin, m_minSpeedSpin, m_midSpeedSpin, m_maxSpeedSpin}) {
        // Arrow clicks and changed values come as wxEVT_SPINCTRL, the Enter key as an event of its
        // own, hence the two handlers.
        spin->Bind(wxEVT_SPINCTRL, &AppFrameTemplate::OnSpeedSpin, this);
        spin->Bind(wxEVT_TEXT_ENTER, &AppFrameTemplate::OnSpeedSpinEnter, this);
    }
}

// Builds three columns side by side: the device's facts, its settings and the audio controls. The
// first keeps its natural width and the other two share the rest equally.
void AppFrameTemplate::BuildSettingsPage() {
    wxPanel* page = m_settingsPage;
    auto* pageSizer = new wxBoxSizer(wxHORIZONTAL);

    // Column 1: the device itself.
    auto* device = new wxBoxSizer(wxVERTICAL);
    m_settingsModelName = new FontText(page, wxID_ANY, wxS("Product Name"));
    SetBoldFont(m_settingsModelName, 1.2);
    device->Add(m_settingsModelName, 0, wxALL, 5);
    m_settingsProductPicture =
        new wxStaticBitmap(page, wxID_ANY, EmptyBitmap(), wxDefaultPosition, wxSize(80, 80));
    m_settingsProductPicture->SetMinSize(wxSize(80, 80));
    device->Add(m_settingsProductPicture, 0, wxALL, 5);
    // A second field for the same name as the one in the device column. Both lead to
    // OnNameKillFocus and OnNameEnter, so those handlers have to work with either field as the
    // source.
    m_settingsNameField = new wxTextCtrl(page, ID_SETTINGS_NAME, wxEmptyString, wxDefaultPosition,
                                         wxSize(150, -1), wxTE_PROCESS_ENTER);
    m_settingsNameField->SetMaxLength(24);
    Accessible::SetName(m_settingsNameField, wxS("Zolt name"));
    device->Add(m_settingsNameField, 0, wxALL, 5);

    // Each fact's value under its label: the available memory's text is long
    // and beside its label would widen the whole column.
    auto* facts = new wxBoxSizer(wxVERTICAL);
    m_settingsCapacityLabel = new FontText(page, wxID_ANY, wxS("Capacity:"));
    SetBoldFont(m_settingsCapacityLabel, 1.0);
    m_settingsCapacityValue = new wxStaticText(page, wxID_ANY, wxS("0 kB"));
    m_settingsAvailableLabel = new FontText(page, wxID_ANY, wxS("Available:"));
    SetBoldFont(m_settingsAvailableLabel, 1.0);
    m_settingsAvailableValue = new wxStaticText(page, wxID_ANY, wxS("0 kB"));
    m_serialNumberLabel = new FontText(page, wxID_ANY, wxS("Serial Number:"));
    SetBoldFont(m_serialNumberLabel, 1.0);
    m_serialNumberValue = new wxStaticText(page, wxID_ANY, wxS("0"));
    const std::pair<wxStaticText*, wxStaticText*> factRows[] = {
        {m_settingsCapacityLabel, m_settingsCapacityValue},
        {m_settingsAvailableLabel, m_settingsAvailableValue},
        {m_serialNumberLabel, m_serialNumberValue}};
    // The gap of 5 pixels comes after the value and none after the label, so a value stays visibly
    // attached to the label above it.
    for (const auto& [label, value] : factRows) {
        facts->Add(label, 0);
        facts->Add(value, 0, wxBOTTOM, 5);
    }
    device->Add(facts, 0, wxALL, 5);

    m_settingsSpacer1 = new wxStaticText(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 5));
    device->Add(m_settingsSpacer1, 0);
    m_firmwareVersionLabel = new FontText(page, wxID_ANY, wxS("0.0"));
    SetBoldFont(m_firmwareVersionLabel, 1.2);
    device->Add(m_firmwareVersionLabel, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_firmwareText = new wxStaticText(page, wxID_ANY, wxS("unknown"));
    device->Add(m_firmwareText, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_checkForUpdateButton = new wxButton(page, wxID_ANY, wxS("Check for Update..."));
    device->Add(m_checkForUpdateButton, 0, wxEXPAND | wxALL, 5);
    m_restoreDefaultsButton = new wxButton(page, wxID_ANY, wxS("Restore Defaults..."));
    device->Add(m_restoreDefaultsButton, 0, wxEXPAND | wxALL, 5);
    pageSizer->Add(device, 0, wxEXPAND | wxALL, 5);

    // Column 2: device settings.
    auto* settings = new wxBoxSizer(wxVERTICAL);
    m_settingsHeading = new FontText(page, wxID_ANY, wxS("Settings"));
    SetBoldFont(m_settingsHeading, 1.2);
    settings->Add(m_settingsHeading, 0, wxALL, 5);

    // The radio buttons are children of this static box, which together with wxRB_GROUP on the
    // first keeps them a group apart from the power saving choices.
    auto* led = new wxStaticBoxSizer(wxVERTICAL, page, wxS("Status LED"));
    m_statusLedOnRadio =
        new wxRadioButton(led->GetStaticBox(), wxID_ANY, wxS("Normally on, blink with activity"),
                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    led->Add(m_statusLedOnRadio, 0, wxALL, 3);
    m_statusLedOffRadio =
        new wxRadioButton(led->GetStaticBox(), wxID_ANY, wxS("Normally off, blink with activity"));
    led->Add(m_statusLedOffRadio, 0, wxALL, 3);
    settings->Add(led, 0, wxEXPAND | wxALL, 5);

    m_irSettingsButton = new wxButton(page, wxID_ANY, wxS("IR Settings..."));
    settings->Add(m_irSettingsButton, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_bluetoothSettingsButton = new wxButton(page, wxID_ANY, wxS("Bluetooth Settings..."));
    settings->Add(m_bluetoothSettingsButton, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    auto* power = new wxStaticBoxSizer(wxVERTICAL, page, wxS("Power Saving"));
    wxStaticBox* powerBox = power->GetStaticBox();
    // Starts a group of four. The label that follows is only text and does not end the group, so
    // the three times below exclude this choice and each other.
    m_powerSaveNoneRadio = new wxRadioButton(powerBox, wxID_ANY, wxS("None, always on"), wxDefaultPosition,
                                             wxDefaultSize, wxRB_GROUP);
    power->Add(m_powerSaveNoneRadio, 0, wxALL, 3);
    m_powerDownLabel = new wxStaticText(powerBox, wxID_ANY, wxS("Automatic power down after"));
    power->Add(m_powerDownLabel, 0, wxALL, 3);
    m_powerSave30Radio = new wxRadioButton(powerBox, wxID_ANY, wxS("30 minutes"));
    power->Add(m_powerSave30Radio, 0, wxLEFT, 15);
    m_powerSave60Radio = new wxRadioButton(powerBox, wxID_ANY, wxS("60 minutes"));
    power->Add(m_powerSave60Radio, 0, wxLEFT, 15);
    m_powerSave180Radio = new wxRadioButton(powerBox, wxID_ANY, wxS("3 hours"));
    power->Add(m_powerSave180Radio, 0, wxLEFT | wxBOTTOM, 15);
    settings->Add(power, 0, wxEXPAND | wxALL, 5);

    m_startupBrightnessButton = new wxButton(page, wxID_ANY, wxS("Startup Brightness..."));
    settings->Add(m_startupBrightnessButton, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    // The columns' own items keep 5 pixels from their edges, so one 5-pixel gap
    // between columns is enough (and lets the three fit the minimum window width).
    pageSizer->Add(settings, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);

    // Column 3: audio.
    auto* audio = new wxBoxSizer(wxVERTICAL);
    m_audioHeading = new FontText(page, wxID_ANY, wxS("Audio"));
    SetBoldFont(m_audioHeading, 1.2);
    audio->Add(m_audioHeading, 0, wxALL, 5);

    m_audioPanel = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* audioSizer = new wxBoxSizer(wxVERTICAL);
    m_autoLevelCheck = new wxCheckBox(m_audioPanel, wxID_ANY, wxS("Automatic level control"));
    audioSizer->Add(m_autoLevelCheck, 0, wxALL, 5);
    m_volumeBeepCheck = new wxCheckBox(m_audioPanel, wxID_ANY, wxS("Volume change beep"));
    audioSizer->Add(m_volumeBeepCheck, 0, wxALL, 5);
    m_volumeLabel = new wxStaticText(m_audioPanel, wxID_ANY, wxS("Default startup volume"));
    audioSizer->Add(m_volumeLabel, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    // Starts at 127, about the middle of the range from 0 to 255.
    m_volumeSlider =
        new wxSlider(m_audioPanel, wxID_ANY, 127, 0, 255, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    Accessible::SetName(m_volumeSlider, m_volumeLabel->GetLabel());
    audioSizer->Add(m_volumeSlider, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    m_tonePanel = new wxPanel(m_audioPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* tone = new wxFlexGridSizer(2, 0, 5);
    // The slider column takes the spare width and the column with the decibel values keeps its
    // size.
    tone->AddGrowableCol(0);
    m_bassLabel = new wxStaticText(m_tonePanel, wxID_ANY, wxS("Bass level"));
    tone->Add(m_bassLabel, 0, wxTOP, 5);
    // The label has no partner in the second column. The spacer fills that cell so that the slider
    // starts a new row with its value beside it.
    tone->AddSpacer(0);
    m_bassSlider =
        new wxSlider(m_tonePanel, ID_BASS, 0, -20, 20, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    Accessible::SetName(m_bassSlider, m_bassLabel->GetLabel());
    tone->Add(m_bassSlider, 0, wxEXPAND);
    m_bassValue = new wxStaticText(m_tonePanel, wxID_ANY, wxS("0 dB"), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    // Room for the widest value the slider's range allows, "-20 dB", plus 4 pixels. As the text
    // does not resize itself, going from "0 dB" to "-20 dB" leaves the slider's length alone.
    m_bassValue->SetMinSize(wxSize(m_bassValue->GetTextExtent(wxS("-20 dB")).GetWidth() + 4, -1));
    tone->Add(m_bassValue, 0, wxALIGN_CENTER_VERTICAL);
    m_trebleLabel = new wxStaticText(m_tonePanel, wxID_ANY, wxS("Treble level"));
    tone->Add(m_trebleLabel, 0, wxTOP, 5);
    tone->AddSpacer(0);
    m_trebleSlider =
        new wxSlider(m_tonePanel, ID_TREBLE, 0, -20, 20, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    Accessible::SetName(m_trebleSlider, m_trebleLabel->GetLabel());
    tone->Add(m_trebleSlider, 0, wxEXPAND);
    m_trebleValue = new wxStaticText(m_tonePanel, wxID_ANY, wxS("0 dB"), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    // Taking the width from the bass value keeps both equal, so this line must come after the
    // minimum size set above.
    m_trebleValue->SetMinSize(m_bassValue->GetMinSize());
    tone->Add(m_trebleValue, 0, wxALIGN_CENTER_VERTICAL);
    // The inner panel is fitted before the outer one, because fitting audioSizer below measures
    // the tone panel as one of its items.
    m_tonePanel->SetSizerAndFit(tone);
    audioSizer->Add(m_tonePanel, 0, wxEXPAND | wxALL, 5);
    m_audioPanel->SetSizerAndFit(audioSizer);
    audio->Add(m_audioPanel, 0, wxEXPAND);

    m_settingsSpacer2 = new wxStaticText(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 5));
    audio->Add(m_settingsSpacer2, 0);
    pageSizer->Add(audio, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);

    page->SetSizer(pageSizer);

    // These bindings stand here and not in ConnectEvents, which runs from the frame's constructor
    // when the controls of this page do not exist yet.
    m_settingsNameField->Bind(wxEVT_KILL_FOCUS, &AppFrameTemplate::OnNameKillFocus, this);
    m_settingsNameField->Bind(wxEVT_TEXT_ENTER, &AppFrameTemplate::OnNameEnter, this);
    m_checkForUpdateButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnCheckFirmwareUpdate, this);
    m_restoreDefaultsButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnRestoreDefaults, this);
    m_irSettingsButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnIRSettings, this);
    m_bluetoothSettingsButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnBluetoothSettings, this);
    m_startupBrightnessButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnStartupBrightness, this);
    // Bass and treble share one handler; their ids ID_BASS and ID_TREBLE tell them apart.
    for (wxSlider* slider : {m_bassSlider, m_trebleSlider})
        BindSliderMoves(slider, &AppFrameTemplate::OnToneScroll, this);
}

// Connects the frame, the menus and the controls that exist from the start. Controls on the pages
// are connected by the method that builds their page, so an event of a new page control belongs
// there.
void AppFrameTemplate::ConnectEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &AppFrameTemplate::OnClose, this);
    m_deviceList->Bind(wxEVT_LISTBOX, &AppFrameTemplate::OnDeviceSelected, this);
    m_refreshButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnRefresh, this);
    m_nameField->Bind(wxEVT_KILL_FOCUS, &AppFrameTemplate::OnNameKillFocus, this);
    m_nameField->Bind(wxEVT_TEXT_ENTER, &AppFrameTemplate::OnNameEnter, this);
    m_saveChangesButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnSaveChanges, this);
    // The menu item does what the button does, and only while the button can.
    // (Its shortcut reaches the frame even where the menu was not updated.)
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // When saving is not possible the shortcut is swallowed here: the event is neither
            // handled further nor passed on.
            if (CanSaveChanges()) OnSaveChanges(event);
        },
        ID_SAVE_CHANGES_ITEM);
    // The toolkit sends this event repeatedly, so the item follows the button's state without any
    // code having to enable or disable it at each change.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanSaveChanges()); },
        ID_SAVE_CHANGES_ITEM);
    // The frame gets a character hook before the focused control gets the key, so Ctrl+Tab changes
    // the page even from within a text field or a list.
    Bind(wxEVT_CHAR_HOOK, &AppFrameTemplate::OnPageKeys, this);
    m_offlineModeButton->Bind(wxEVT_BUTTON, &AppFrameTemplate::OnOfflineMode, this);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnOfflineMode, this, ID_OFFLINE_MODE);
    // A page is built before it is shown, whether the user or the program
    // turns to it.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &AppFrameTemplate::OnPageChanging, this);
    // One turn of the notebook can bring both events to the same handler. That does no double
    // work, because BuildPage returns at once for a page that has its sizer.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &AppFrameTemplate::OnPageChanging, this);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &AppFrameTemplate::OnPageChanged, this);

    Bind(wxEVT_MENU, &AppFrameTemplate::OnClearActions, this, ID_CLEAR_ALL_ACTIONS);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnCheckFirmwareUpdate, this, ID_CHECK_FIRMWARE_UPDATES);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnRestoreDefaults, this, ID_RESTORE_DEFAULTS);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnImportConfiguration, this, ID_IMPORT_CONFIGURATION);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnExportConfiguration, this, ID_EXPORT_CONFIGURATION);
    Bind(wxEVT_MENU, &AppFrameTemplate::OnCheckSoftwareUpdates, this, ID_CHECK_SOFTWARE_UPDATES);
    // The item was made with wxID_ANY, so its id is known only at run time. CreateMenus must have
    // run, or the pointer would not be usable here.
    Bind(wxEVT_MENU, &AppFrameTemplate::OnUpdateFirmwareFromFile, this,
         m_updateFirmwareFromFileItem->GetId());
    // Binds the whole range from the first to the last id. A new command whose id lies between
    // these two reaches OnDebugCommand as well.
    Bind(wxEVT_MENU, &AppFrameTemplate::OnDebugCommand, this, ID_QUICK_REFERENCE, ID_LOG_WINDOW);
}

// A page counts as built from the moment it has a sizer, which the building methods set once the
// controls are in place. A null page counts as not built.
bool AppFrameTemplate::IsPageBuilt(const wxWindow* page) const {
    return page && page->GetSizer() != nullptr;
}

// May be called at any time and any number of times: null, a page already built and a window that
// is none of the six pages are left alone. Code about to use a page's controls can therefore call
// it first without asking.
void AppFrameTemplate::BuildPage(wxWindow* page) {
    if (!page || IsPageBuilt(page)) return;
    if (page == m_speedRemotePage)
        BuildRemotePage(false);
    else if (page == m_joystickPage)
        BuildRemotePage(true);
    else if (page == m_startupPage)
        BuildStartupPage();
    else if (page == m_filesPage)
        BuildFilesPage();
    else if (page == m_motorPage)
        BuildMotorPage();
    else if (page == m_settingsPage)
        BuildSettingsPage();
    else
        return;
    // Called when the controls exist but before the layout, so whatever it puts into the page,
    // such as a widget in place of a placeholder, is placed in the same pass.
    OnPageBuilt(page);
    // The page may have received its size before it had a sizer, and then no further size event
    // would come to arrange the new controls.
    page->Layout();
}

// For use when the controls of every page are needed without the user having turned to them. Pages
// built earlier keep their controls and what was entered there.
void AppFrameTemplate::BuildAllPages() {
    for (wxWindow* page :
         {m_speedRemotePage, m_joystickPage, m_startupPage, m_filesPage, m_motorPage, m_settingsPage})
        BuildPage(page);
}

void AppFrameTemplate::OnPageChanging(wxBookCtrlEvent& event) {
    // Skipped first, so that the event goes on to other handlers on every path out of this method.
    event.Skip();
    const int selection = event.GetSelection();
    // The event can carry no page at all, as wxNOT_FOUND, or an index the notebook does not have;
    // there is nothing to build then.
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= m_notebook->GetPageCount()) return;
    BuildPage(m_notebook->GetPage(static_cast<size_t>(selection)));
}

// The button's state is the one record of whether saving is possible, and the menu item and its
// shortcut follow it. IsShownOnScreen is also false when a parent is hidden, so hiding the device
// panel blocks the shortcut as well.
bool AppFrameTemplate::CanSaveChanges() const {
    return m_saveChangesButton->IsEnabled() && m_saveChangesButton->IsShownOnScreen();
}

// Moves to the next or previous page on Ctrl with Tab or a page key and wraps around at the ends.
void AppFrameTemplate::OnPageKeys(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool pageKey = key == WXK_PAGEDOWN || key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEDOWN ||
                         key == WXK_NUMPAD_PAGEUP || key == WXK_TAB;
    // Shift is removed because it only gives the direction for Tab. The comparison with
    // wxMOD_CONTROL is exact, so Ctrl+Shift+Tab is accepted while Ctrl+Alt+Tab and a plain Tab are
    // not.
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    if (!pageKey || modifiers != wxMOD_CONTROL || !m_notebook->IsShownOnScreen() ||
        m_notebook->GetPageCount() == 0) {
        // Without Skip the key would end here, and typing or Tab in the focused control would stop
        // working.
        event.Skip();
        return;
    }
    // For Tab the direction comes from Shift, for the page keys from the key itself:
    // Ctrl+Shift+Page Down still goes forward.
    const bool forward =
        key == WXK_TAB ? !event.ShiftDown() : key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
    const int count = static_cast<int>(m_notebook->GetPageCount());
    // Going back adds count - 1 instead of subtracting 1, so the remainder is not taken of a
    // negative number. With six pages, back from page 0 is (0 + 5) % 6 = 5 and forward from page 5
    // is (5 + 1) % 6 = 0.
    const int page = (m_notebook->GetSelection() + (forward ? 1 : count - 1)) % count;
    // SetSelection sends the page events, which is how a page turned to by key gets built.
    // ChangeSelection would send none and could show an empty page.
    m_notebook->SetSelection(static_cast<size_t>(page));
    // The control that had the focus went with its page: the tabs take it.
    m_notebook->SetFocus();
}

// Takes the menu out of the bar but keeps it alive, so the pointers to its items stay usable.
// Further calls return at once.
void AppFrameTemplate::RemoveDebugMenu() {
    if (m_debugMenuDetached) return;
    for (size_t i = 0; i < m_menubar->GetMenuCount(); ++i) {
        if (m_menubar->GetMenu(i) == m_debugMenu) {
            // Remove hands the menu over to the caller, and the flag set next makes the destructor
            // delete it. The loop ends here because the positions after i have shifted.
            m_menubar->Remove(i);
            m_debugMenuDetached = true;
            return;
        }
    }
}

// Asks the menu bar itself and not the flag, so the answer is what the bar really holds.
bool AppFrameTemplate::IsDebugMenuShown() const {
    for (size_t i = 0; i < m_menubar->GetMenuCount(); ++i)
        if (m_menubar->GetMenu(i) == m_debugMenu) return true;
    return false;
}

// Returns the box whose Edit button has this id, or null when none has. A slot receives its id in
// AddEventBox, so a box can be found only after its page is built, and callers have to expect
// null.
AppFrameTemplate::EventBox* AppFrameTemplate::FindEventBox(int editId) {
    for (EventBox& box : m_eventBoxes)
        if (box.editId == editId) return &box;
    return nullptr;
}

// Places the three columns of a remote page so that the picture column has exactly the picture's
// width and the side columns are equally wide. Returns false without moving anything when the grid
// is null or one of its parts is not found.
bool AppFrameTemplate::ArrangeRemoteGrid(wxWindow* grid) {
    if (!grid) return false;
    wxWindow* leftSpacer = nullptr;
    wxWindow* picture = nullptr;
    wxWindow* middleSpacer = nullptr;
    wxWindow* rightSpacer = nullptr;
    // The parts are found by id among the direct children and not through the members, so the same
    // code serves both remote pages.
    for (wxWindow* child : grid->GetChildren()) {
        switch (child->GetId()) {
            case ID_GRID_LEFT_SPACER:
                leftSpacer = child;
                break;
            case ID_REMOTE_PICTURE_PANEL:
                picture = child;
                break;
            case ID_GRID_MIDDLE_SPACER:
                middleSpacer = child;
                break;
            case ID_GRID_RIGHT_SPACER:
                rightSpacer = child;
                break;
            default:
                break;
        }
    }
    if (!leftSpacer || !picture || !middleSpacer || !rightSpacer) return false;
    // The column sizers are not stored anywhere; each is reached through the spacer that was added
    // to it.
    wxSizer* left = leftSpacer->GetContainingSizer();
    wxSizer* middle = middleSpacer->GetContainingSizer();
    wxSizer* right = rightSpacer->GetContainingSizer();
    if (!left || !middle || !right) return false;

    const wxSize client = grid->GetClientSize();
    const int pictureWidth = picture->GetSize().GetWidth();
    // A grid 900 wide with a picture of 240 gives columns of (900 - 240) / 2 = 330, starting at 0,
    // 330 and 570 from the left edge. At 600 the result would be 180, so 200 is used and the
    // columns together, 640 wide, reach past the right edge. An odd remainder leaves one pixel
    // unused.
    const int column = std::max((client.GetWidth() - pictureWidth) / 2, 200);
    // A grid lower than its columns (while the window is first laid out) lets them
    // overflow at the bottom rather than squeezing their controls to negative heights.
    const int height = std::max({client.GetHeight(), left->CalcMin().GetHeight(),
                                 middle->CalcMin().GetHeight(), right->CalcMin().GetHeight()});
    // The left column's present position is the corner the other two are counted from, so it is
    // read before any column is moved.
    const wxPoint origin = left->GetPosition();
    left->SetDimension(origin, wxSize(column, height));
    middle->SetDimension(wxPoint(origin.x + column, origin.y), wxSize(pictureWidth, height));
    right->SetDimension(wxPoint(origin.x + column + pictureWidth, origin.y), wxSize(column, height));
    right->Layout();
    return true;
}

void AppFrameTemplate::OnRemoteGridSize(wxSizeEvent& event) {
    // Once the columns are arranged the event is not skipped; otherwise the toolkit's own sizer
    // layout would run after it and undo the widths. When nothing was arranged, Skip lets that
    // layout do the work. A source that is no window makes the cast give null, which
    // ArrangeRemoteGrid answers with false.
    if (!ArrangeRemoteGrid(dynamic_cast<wxWindow*>(event.GetEventObject()))) event.Skip();
}
