// The Files page against simulated Zolts: cell texts, buttons per selection
// and interface version, adding through the Add File dialog and saving,
// replacing, removing, testing files on the device, dropping files and
// folders onto the list and dragging files out of it.
#include <sys/stat.h>
#include <wx/busyinfo.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/spinctrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "appTestSupport.h"
#include "audioFiles.h"
#include "base/sizeText.h"
#include "base/sleep.h"
#include "base/text.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "simulator/simPersistence.h"
#include "support/ordinaryUser.h"
#include "ui/addAudioFileDialog.h"
#include "ui/fileAttributesDialog.h"
#include "ui/memoryGauge.h"

namespace {

using test::Click;
using test::DriveDialog;
using test::ExpectMessage;
using test::SeenMessage;

namespace Column {
// Column indexes in the order the list shows them. App tells whether the program holds the file's
// bytes, Qel whether the device has the file, so a record just added has the first mark and a file
// just listed from the device has the second.
constexpr int Name = 0, Size = 1, Duration = 2, Rate = 3, Resolution = 4, Attributes = 5, App = 6, Qel = 7;
}

// The filled circle stands for yes and the hollow one for no in the App and Qel columns.
const wxString Black(wxChar(0x25CF)), White(wxChar(0x25CB));

// Fixture for the tests below. A test first puts a device on the bus, then opens the window on the
// Files page, and from there acts through the real controls or the events a toolkit would send.
// Records changed directly through working() appear in the list only after RefreshFileList.
class FilesPage : public test::MainWindowTest {
  protected:
    // The window is closed in the destructor's body because the body runs before the members are
    // destroyed: both scratch folders and the TMPDIR setting still exist while the window removes
    // the folder it made for dragged files.
    ~FilesPage() override { CloseWindow(); }

    // One Zolt holding the sample files (Horn, Engine, Blink) and the actions
    // that play them; the window shows its Files page.
    QELUIApp& OpenWithSamples(sim::SimConfig config = {}) {
        // The device is filled before the window opens, so what the window reads on connecting
        // already includes the files and actions.
        sim::SimulatedZolt& zolt = bus.addDevice(config);
        sim::PreloadFiles(zolt);
        sim::PreloadActions(zolt);
        return OpenOnFiles();
    }
    // Expects the device to be on the bus already. The page is found by its pointer, not by a
    // fixed index, so the order of the notebook's pages does not matter.
    QELUIApp& OpenOnFiles() {
        QELUIApp& f = Open();
        for (size_t i = 0; i < f.m_notebook->GetPageCount(); ++i)
            if (f.m_notebook->GetPage(i) == f.m_filesPage) f.m_notebook->SetSelection(i);
        // Lets the handlers of the page change run before the test looks at the controls.
        test::ProcessPendingEvents();
        return f;
    }

    // The configuration being edited, with changes the device does not have until SaveChanges.
    // Records looked up in it are pointers into it, so the tests look them up again after an
    // operation that replaces or removes files.
    ZoltConfig& working() { return frame->CurrentZolt().workingConfig; }
    wxString cell(long row, int column) { return frame->m_fileList->GetItemText(row, column); }
    int rows() { return frame->m_fileList->GetItemCount(); }
    // Returns -1 when no row is selected, which the tests compare against directly.
    int selected() {
        return static_cast<int>(frame->m_fileList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    }
    // Selects a row as a user would and runs the events that follow, so the buttons and the gauge
    // already fit the new selection when this returns.
    void select(long row) {
        frame->m_fileList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        test::ProcessPendingEvents(1);
    }
    long rowOf(const std::string& name) { return frame->m_fileList->FindItem(-1, wxString::FromUTF8(name)); }

    // A record of `size` bytes added to the working configuration.
    int addRecord(const std::string& name, uint32_t size, int rate, int bits, uint16_t attributes = 0) {
        // Builds the record by hand: raw bytes without a sound header, so rate and bits must be
        // given, and a size of 0 is possible, which the refused save relies on. Returns the id
        // AddFile gave. The list is not refreshed here; the caller does that once after its last
        // record.
        FileRecord source;
        source.setName(name);
        std::vector<uint8_t> bytes(size, 0x80);
        source.SetFileData(bytes.data(), bytes.size());
        source.sampleRate = rate;
        source.bits = bits;
        source.attributes = attributes;
        return working().AddFile(source);
    }

    // Delivers a drop synchronously: HandleWindowEvent returns only when the handler is done,
    // including the dialogs it shows, so callers wrap the call in wxTEST_DIALOG or
    // EXPECT_NO_DIALOG. The paths must be valid UTF-8, because wxString::FromUTF8 gives an empty
    // string for anything else; the test of other names builds its own event.
    void drop(const std::vector<std::string>& paths) {
        // The event owns the array, as a drop from the toolkit hands it over.
        auto* files = new wxString[paths.size()];
        for (size_t i = 0; i < paths.size(); ++i) files[i] = wxString::FromUTF8(paths[i]);
        wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
        event.SetEventObject(frame->m_fileList);
        frame->m_fileList->HandleWindowEvent(event);
    }

    // Starts a drag without a mouse: the handler learns the row from m_itemIndex alone, so no
    // selection is needed first.
    void beginDrag(long row) {
        wxListEvent event(wxEVT_LIST_BEGIN_DRAG, frame->m_fileList->GetId());
        event.m_itemIndex = row;
        event.SetEventObject(frame->m_fileList);
        frame->m_fileList->HandleWindowEvent(event);
    }

    // The name may hold a relative path such as drop/Horn.wav below the sources folder. A failed
    // write is reported but does not end the test, since EXPECT is used, and the path is returned
    // either way.
    std::string writeSound(const std::string& name, test::SoundSpec spec = {}) {
        std::string path = sources.file(name);
        EXPECT_TRUE(test::WriteSound(path, spec)) << name;
        return path;
    }

    // Nothing the program made stays in the temporary folder, except the
    // folder it keeps for files dragged out.
    void expectNoTemporaryFiles() {
        // Looks only at the folder TMPDIR points to. Sounds and texts the tests write go to the
        // separate sources folder and so do not count as leftovers. The frame is checked for null
        // because a test may have closed the window already.
        for (const std::string& name : temp.entries()) {
            if (frame && !frame->Files().DragOutFolder().empty() &&
                temp.file(name) == frame->Files().DragOutFolder())
                continue;
            ADD_FAILURE() << "left in the temporary folder: " << name;
        }
    }

    test::ScratchDirectory temp;
    test::ScratchDirectory sources;

  private:
    // Declared after temp, because members are initialized in order of declaration and this one
    // needs the folder's path. It is also destroyed first, while the folder still exists.
    test::ScopedEnvironment tmpdir_{"TMPDIR", temp.path()};
};

// Covers the texts of every column, the gauge that goes with the list, and the two places that
// show the free memory.
TEST_F(FilesPage, CellsShowSizeDurationRateResolutionRoleAndPlace) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // Durations follow from size / (rate * bytes per sample), for one channel. 10000 / 44100 is
    // 0.2268 s, shown cut off as 226 msec; 3969000 / 44100 is 90 s, shown as 01:30; 5512 / 11025
    // is just below half a second and gives 499 msec, not 500. A rate of 0 must give "0 s" and not
    // divide by zero. "low" and "odd" differ in their attributes but show the same rate and bits,
    // as these come from the record's own fields.
    const struct {
        const char* name;
        uint32_t size;
        int rate, bits;
        uint16_t attributes;
        const char *duration, *rateText, *resolution, *role;
    } table[] = {
        {"short", 10000, 22050, 16, 0, "226 msec", "22.050 kHz", "16 bits", " "},
        {"ten", 441000, 22050, 16, AttributesWithRole(0, 1), "10 sec", "22.050 kHz", "16 bits", "Startup"},
        {"long", 3969000, 22050, 16, 0, "01:30", "22.050 kHz", "16 bits", " "},
        {"low", 5512, 11025, 8, FileAttr::Rate11025 | FileAttr::Bits8, "499 msec", "11.025 kHz", "8 bits",
         " "},
        {"odd", 16537, 11025, 8, 0, "1.5 sec", "11.025 kHz", "8 bits", " "},
        {"unknown", 5000, 0, 0, 0, "0 s", "0.000 kHz", "0 bits", " "},
        {"script", 300, 0, 0, FileAttr::WithType(FileAttr::Script, FileType::TextScript), "", "", "",
         "Script"},
        {"archive", 300, 0, 0, FileAttr::WithType(0, FileType::Zip), "", "", "", ""},
    };
    for (const auto& row : table) addRecord(row.name, row.size, row.rate, row.bits, row.attributes);
    // With -1 the refresh leaves the last row selected, here row 7 of 0 to 7; a row number selects
    // that row, as RefreshFileList(2) does further down.
    f.RefreshFileList(-1);

    ASSERT_EQ(rows(), 8);
    EXPECT_EQ(selected(), 7);
    for (long i = 0; i < 8; ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cell(i, Column::Name), row.name);
        // The size shown is the room the file takes, rounded to whole blocks, and not its exact
        // byte count.
        EXPECT_EQ(cell(i, Column::Size), wxString(FormatSize(RoundToBlocks(row.size))));
        EXPECT_EQ(cell(i, Column::Duration), row.duration);
        EXPECT_EQ(cell(i, Column::Rate), row.rateText);
        EXPECT_EQ(cell(i, Column::Resolution), row.resolution);
        EXPECT_EQ(cell(i, Column::Attributes), row.role);
        EXPECT_EQ(cell(i, Column::App), Black);
        EXPECT_EQ(cell(i, Column::Qel), White);
        // The item data of a row is the file's id, which is the way from a row to its record. Row
        // numbers and ids need not agree, since removing a file moves the rows but not the ids.
        EXPECT_EQ(working().findRecord(static_cast<int>(f.m_fileList->GetItemData(i)))->nameText(), row.name);
    }

    const MultiMemoryGauge* gauge = f.Files().MemoryGauge();
    // The gauge has one segment per file in list order, sized in whole blocks like the Size
    // column, and highlights the segment of the selected row.
    ASSERT_EQ(gauge->GetSegments().size(), 8u);
    EXPECT_EQ(gauge->GetSegments()[2].size, static_cast<int32_t>(RoundToBlocks(3969000)));
    EXPECT_EQ(gauge->GetSegments()[2].label, "long");
    EXPECT_EQ(gauge->GetHighlighted(), 7);
    EXPECT_EQ(gauge->GetTotal(), static_cast<int32_t>(working().fileCapacity));
    EXPECT_EQ(f.m_gaugeLabel->GetLabel(), gauge->GetUsageText());
    const int64_t capacity = working().fileCapacity;
    // The free memory is the capacity less what the files use, computed in signed 64 bits so that
    // it would come out negative rather than wrap around if the files took more than there is.
    const wxString available(
        FormatAvailable(capacity, capacity - static_cast<int64_t>(working().MemoryUsed())));
    EXPECT_EQ(f.m_availableValue->GetLabel(), available);
    // The Settings page shows the same once it is turned to.
    ShowPage(f.m_settingsPage);
    EXPECT_EQ(f.m_settingsAvailableValue->GetLabel(), available);
    ShowPage(f.m_filesPage);

    select(1);
    EXPECT_EQ(gauge->GetHighlighted(), 1);
    f.RefreshFileList(2);
    EXPECT_EQ(selected(), 2);
}

// At the minimum window size and at 900x600 every column is visible with its
// heading whole: at least as wide as its heading's text in the heading font
// (bold) with the heading's margins; the name gives up its width first. A
// wide window gives the columns their full widths back (or the heading's,
// where that is more).
TEST_F(FilesPage, EveryColumnIsVisibleWithItsHeadingWhole) {
    QELUIApp& f = OpenWithSamples();
    FileListCtrl* list = f.m_fileList;
    // Full widths in pixels, in the order of the Column constants. They add up to 706, without the
    // frame around the list.
    const int full[] = {225, 75, 75, 100, 75, 100, 28, 28};
    // The heading's margins: at least 2 px each side of the text.
    const int margins = 2 * 2;
    wxClientDC dc(list);
    // The text must be measured in the font the headings are drawn in: bold letters are wider, and
    // measuring in the list's plain font would let a clipped heading pass.
    dc.SetFont(list->GetFont().Bold());
    for (const wxSize size : {f.GetMinSize(), wxSize(900, 600), wxSize(1270, 700)}) {
        SCOPED_TRACE(wxString::Format("%dx%d", size.x, size.y).ToStdString());
        // Taken before SetSize, because the wait below recognizes the new layout by the list's
        // width differing from this one.
        const int before = list->GetSize().x;
        f.SetSize(size);
        // GTK gives the page its new size at its next frame: the event loop
        // runs until the list has changed width (or half a second went by).
        wxGUIEventLoop loop;
        wxTimer check;
        int ticks = 0;
        // Polls every 10 ms. If the new size leaves the list's width as it was, the first
        // condition does not come true and the 51st tick ends the loop, so the test cannot hang
        // here.
        check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (list->GetSize().x != before || ++ticks > 50) loop.Exit();
        });
        check.Start(10);
        loop.Run();
        check.Stop();
        test::ProcessPendingEvents();
        int right = 0;
        for (int column = 0; column < static_cast<int>(list->GetColumnCount()); ++column) {
            wxListItem heading;
            // The mask chooses what GetColumn fills in; the text has to be asked for.
            heading.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, heading);
            SCOPED_TRACE(heading.GetText().ToStdString());
            const int width = list->GetColumnWidth(column);
            const int text = dc.GetTextExtent(heading.GetText()).x;
            EXPECT_GE(list->HeadingWidth(column), text + margins) << "the heading's measure leaves out its text";
            EXPECT_GE(width, list->HeadingWidth(column));
            // What the toolkit drew: the column at least as wide as the list
            // gave it (the last one takes what room is left).
            EXPECT_GE(list->wxDataViewListCtrl::GetColumn(static_cast<unsigned>(column))->GetWidth(), width);
            // Holds for the 1270 pixel window alone, where there is room enough for the full
            // widths. A heading wider than its column's full width still wins, hence the maximum.
            if (size.x > 1000) {
                EXPECT_EQ(width, std::max(full[column], list->HeadingWidth(column)));
            }
            // Sums the widths from the left; the total is where the last column ends, and it must
            // not lie beyond the visible part of the list.
            right += width;
        }
        EXPECT_LE(right, list->GetClientSize().x) << "the last column ends inside the list";
        // At the smallest size the name column has to have shrunk below its full 225 pixels, which
        // shows that it is the one that yields.
        if (size == f.GetMinSize()) {
            EXPECT_LT(list->GetColumnWidth(0), 225);
        }
    }
}

// Connecting reads what files there are and their properties, not their contents: every row has a
// hollow App mark and a filled Qel mark. The bytes come later, when a drag asks for them.
TEST_F(FilesPage, FilesOfTheDeviceAreListedWithoutTheirBytes) {
    QELUIApp& f = OpenWithSamples();
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, Column::Name), "Horn");
    EXPECT_EQ(cell(0, Column::Rate), "11.025 kHz");
    EXPECT_EQ(cell(0, Column::Resolution), "8 bits");
    EXPECT_EQ(cell(1, Column::Name), "Engine");
    EXPECT_EQ(cell(1, Column::Duration), "2 sec");
    EXPECT_EQ(cell(2, Column::Attributes), "Script");
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(cell(i, Column::App), White);
        EXPECT_EQ(cell(i, Column::Qel), Black);
    }
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(f.m_addScriptButton->IsShown());
    // Without a drop target the toolkit would not hand dropped files to the list. The tests that
    // send the drop event directly could not notice that.
    EXPECT_NE(f.m_fileList->GetDropTarget(), nullptr) << "the list takes no dropped files";
}

// Walks the buttons through one file of each kind, then no selection, an empty list and a full
// one.
TEST_F(FilesPage, ButtonsFollowTheSelectionRowCountAndInterfaceVersion) {
    QELUIApp& f = OpenWithSamples();
    addRecord("archive", 100, 0, 0, FileAttr::WithType(0, FileType::Zip));
    f.RefreshFileList(0);
    // Horn is audio, Blink a script and the archive neither. Audio offers everything, a script has
    // no attributes to edit, and the archive can only be removed; its disabled test button still
    // carries the label that scripts have.
    const struct {
        const char* name;
        bool replace, attributes, test;
        const char* testLabel;
    } table[] = {
        {"Horn", true, true, true, "Play"},
        {"Blink", true, false, true, "Test/Run"},
        {"archive", false, false, false, "Test/Run"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        select(rowOf(row.name));
        EXPECT_TRUE(f.m_removeFileButton->IsEnabled());
        EXPECT_EQ(f.m_replaceFileButton->IsEnabled(), row.replace);
        EXPECT_EQ(f.m_fileAttributesButton->IsEnabled(), row.attributes);
        EXPECT_TRUE(f.m_testFileButton->IsShown());
        EXPECT_EQ(f.m_testFileButton->IsEnabled(), row.test);
        EXPECT_EQ(f.m_testFileButton->GetLabel(), row.testLabel);
    }
    // A state of 0 with the selected mask clears the selection while the rows stay. The gauge must
    // then highlight nothing, which it reports as -1.
    f.m_fileList->SetItemState(rowOf("archive"), 0, wxLIST_STATE_SELECTED);
    EXPECT_EQ(f.Files().MemoryGauge()->GetHighlighted(), -1);
    EXPECT_FALSE(f.m_removeFileButton->IsEnabled());

    // Empty: nothing to replace or remove.
    working().RemoveAllFiles();
    // With no rows left, -1 has no last row to select, so the list ends up without a selection.
    f.RefreshFileList(-1);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(selected(), -1);
    for (wxButton* b : {f.m_replaceFileButton, f.m_removeFileButton, f.m_removeAllFilesButton,
                        f.m_fileAttributesButton, f.m_testFileButton})
        EXPECT_FALSE(b->IsEnabled()) << b->GetLabel();
    EXPECT_TRUE(f.m_addAudioButton->IsEnabled());

    // Full: nothing more to add.
    for (int i = 0; i < MaxFiles; ++i) addRecord("f" + std::to_string(i), 10, 22050, 16);
    f.RefreshFileList(-1);
    EXPECT_EQ(rows(), MaxFiles);
    EXPECT_FALSE(f.m_addAudioButton->IsEnabled());
    EXPECT_FALSE(f.m_addScriptButton->IsEnabled());
    EXPECT_TRUE(f.m_removeAllFilesButton->IsEnabled());
}

TEST_F(FilesPage, OlderDevicesHaveNoScriptsAndNoTest) {
    sim::SimConfig config;
    // The interface version has to be set before addDevice, because the device is made from this
    // configuration.
    config.icdMinor = 0x36;
    sim::SimulatedZolt& zolt = bus.addDevice(config);
    sim::PreloadFiles(zolt);
    QELUIApp* f = nullptr;
    // The message is optional: the test accepts the window opening with or without one. The window
    // is kept as a pointer because a reference could not be assigned inside the macro's
    // expression.
    wxTEST_DIALOG(f = &OpenOnFiles(), ExpectMessage(wxID_OK).Optional());
    // Makes sure the older device was accepted; otherwise the hidden buttons below could have
    // another cause.
    ASSERT_EQ(f->CurrentViewState(), QELUIApp::ViewState::Connected);
    ASSERT_EQ(rows(), 3);
    select(0);
    EXPECT_FALSE(f->m_addScriptButton->IsShown());
    EXPECT_FALSE(f->m_testFileButton->IsShown());
    EXPECT_TRUE(f->m_addAudioButton->IsEnabled());
}

TEST_F(FilesPage, AudioAddedFromFlacReachesTheDeviceOnSave) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // 8820 frames at 44100 Hz are 0.2 s. The dialog turns them into 22050 Hz, 16 bits, with the
    // length unchanged, which is the 200 msec expected in the list.
    std::string flac =
        writeSound("Siren.flac", {.type = "flac", .rate = 44100, .channels = 2, .frames = 8820});

    std::vector<uint8_t> prepared;
    // The outer dialog is driven by the lambda while Click is still running, and the file chooser
    // it opens is answered by the nested macro. An ASSERT that fails in the lambda leaves only the
    // lambda, not the test.
    wxTEST_DIALOG(Click(f.m_addAudioButton), DriveDialog<AddAudioFileDialog>([&](AddAudioFileDialog& d) {
                      EXPECT_EQ(d.GetTitle(), "Add Audio File");
                      EXPECT_EQ(d.GetParent(), &f);
                      wxTEST_DIALOG(Click(d.m_browseButton), test::ExpectFile(flac));
                      ASSERT_TRUE(d.Record().hasData());
                      // Copied while the dialog still exists, to be compared later with what
                      // arrives in the device's flash: saving must not alter a byte of what the
                      // dialog prepared.
                      prepared = *d.Record().data;
                      Click(d.m_okButton);
                  }));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(cell(0, Column::Name), "Siren");
    EXPECT_EQ(cell(0, Column::Rate), "22.050 kHz");
    EXPECT_EQ(cell(0, Column::Duration), "200 msec");
    EXPECT_EQ(cell(0, Column::Qel), White);
    // The id is kept because the device stores the file under the same one.
    const int id = static_cast<int>(f.m_fileList->GetItemData(0));
    expectNoTemporaryFiles();

    EXPECT_NO_DIALOG(f.SaveChanges());
    // Checks the device's side on its own: the bytes, the name, and what the simulator itself
    // reads out of the stored sound, so an error in the program's own idea of the file would show.
    const sim::SimFile* stored = bus.device(0).flash.find(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, prepared);
    EXPECT_EQ(stored->nameText(), "Siren");
    const sim::SimFileInfo info = sim::DescribeFile(*stored);
    EXPECT_TRUE(info.audio);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(sim::ReportedAttributes(*stored) & 0xFF03, 0);
    EXPECT_EQ(working().findRecord(id)->attributes, 0);
    EXPECT_EQ(cell(0, Column::Qel), Black);

    // A cancelled dialog adds nothing.
    wxTEST_DIALOG(Click(f.m_addScriptButton), DriveDialog<AddAudioFileDialog>([](AddAudioFileDialog& d) {
                      EXPECT_EQ(d.GetTitle(), "Add Script File");
                      Click(d.m_cancelButton);
                  }));
    EXPECT_EQ(rows(), 1);
}

TEST_F(FilesPage, ReplaceKeepsIdAndAttributes) {
    QELUIApp& f = OpenWithSamples();
    // Engine has id 1. It is given a role first, so that there is an attribute that a careless
    // replacement would lose.
    FileRecord* engine = working().findRecord(1);
    engine->setRole(3);
    // Kept by value, since the record it comes from is the one about to be replaced.
    const uint16_t attributes = engine->attributes;
    f.RefreshFileList(rowOf("Engine"));
    std::string path = writeSound("Diesel.wav", {.rate = 22050, .channels = 1, .frames = 22050});

    wxTEST_DIALOG(Click(f.m_replaceFileButton), DriveDialog<AddAudioFileDialog>([&](AddAudioFileDialog& d) {
                      EXPECT_EQ(d.GetTitle(), "Replace Audio File");
                      // The file being replaced gives up its room, so its rounded size is taken
                      // out of the memory the dialog counts as used. Counting it would refuse
                      // replacements that fit.
                      EXPECT_EQ(d.MemoryUsedByOthers(), working().MemoryUsed() - RoundToBlocks(engine->size));
                      wxTEST_DIALOG(Click(d.m_browseButton), test::ExpectFile(path));
                      Click(d.m_okButton);
                  }));
    EXPECT_EQ(selected(), rowOf("Diesel"));
    // Looked up anew under the old id: actions refer to files by id, so a replacement under a new
    // one would cut them off from the sound.
    const FileRecord* replaced = working().findRecord(1);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->nameText(), "Diesel");
    EXPECT_EQ(replaced->attributes, attributes);
    // 22050 frames of 2 bytes are 44100, and the header adds 44.
    EXPECT_EQ(replaced->size, 44144u);
    // The device still has the old sound at this point, so the record must count as not stored
    // until the next save.
    EXPECT_FALSE(replaced->onDevice);
    EXPECT_EQ(cell(selected(), Column::Attributes), "Notch 1 Loop");
    expectNoTemporaryFiles();
}

TEST_F(FilesPage, RemoveClearsTheActionsThatPlayedTheFile) {
    QELUIApp& f = OpenWithSamples();
    // The sample actions play file 0, Horn, at this place. This is checked first, as the clearing
    // tested below would prove nothing if no sound had been set.
    ASSERT_EQ(working().actions.at(0, 2).soundFile, 0);
    ASSERT_NE(working().actions.at(0, 2).soundAction, 0);
    select(rowOf("Horn"));
    Click(f.m_removeFileButton);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(working().findRecord(0), nullptr);
    // A soundAction of 0 plays nothing. Without this an action would be left pointing at an id
    // that no longer exists, or that a file added later might take over.
    EXPECT_EQ(working().actions.at(0, 2).soundAction, 0);
    // The selection stays in place, so the file that moved up into row 0 is selected now.
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(cell(0, Column::Name), "Engine");

    // Remove All asks first.
    SeenMessage seen;
    // Answering No must leave both files; the same click answered with Yes then empties the list
    // and marks the files as changed.
    wxTEST_DIALOG(Click(f.m_removeAllFilesButton), ExpectMessage(wxID_NO, &seen));
    EXPECT_EQ(seen.caption, "Remove All Files");
    EXPECT_EQ(seen.message, "Are you sure you want to remove all the files?");
    EXPECT_EQ(rows(), 2);
    wxTEST_DIALOG(Click(f.m_removeAllFilesButton), ExpectMessage(wxID_YES));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(f.CurrentZolt().filesChanged);
    EXPECT_FALSE(f.m_removeAllFilesButton->IsEnabled());
}

TEST_F(FilesPage, AttributesDialogChangesTheRoleShown) {
    QELUIApp& f = OpenWithSamples();
    select(rowOf("Engine"));
    wxTEST_DIALOG(Click(f.m_fileAttributesButton),
                  DriveDialog<FileAttributesDialog>([](FileAttributesDialog& d) {
                      // The position in the choice is the role's number: 2 gives role 2, which the
                      // list shows as Shutdown.
                      d.m_roleChoice->SetSelection(2);
                      Click(d.m_okButton);
                  }));
    EXPECT_EQ(cell(rowOf("Engine"), Column::Attributes), "Shutdown");
    EXPECT_EQ(selected(), rowOf("Engine"));
    EXPECT_EQ(working().findRecord(1)->role(), 2);
}

// A file that only the program has cannot be played by the device, so the test button has to save
// first and then play, without asking the user anything.
TEST_F(FilesPage, TestOfANewFileSavesFirstThenPlaysItOnce) {
    QELUIApp& f = OpenWithSamples();
    std::string path = writeSound("Whistle.wav", {.rate = 22050, .channels = 1, .frames = 2205});
    EXPECT_NO_DIALOG(drop({path}));
    ASSERT_EQ(selected(), rowOf("Whistle"));
    const int id = working().FindFileByName(L"Whistle");
    ASSERT_GE(id, 0);
    EXPECT_EQ(f.m_testFileButton->GetLabel(), "Play");

    sim::SimulatedZolt& device = bus.device(0);
    // Drops what connecting sent, so that the requests below come from the click alone.
    device.requests.clear();
    // The recorder wraps the window's own reporter and takes its place in Progress::Current. The
    // pointer is set back right after the click, because the recorder is a local object and must
    // not stay in use beyond this test.
    test::ProgressRecorder recorder(f.ProgressReporter());
    Progress::Current = &recorder;
    EXPECT_NO_DIALOG(Click(f.m_testFileButton));
    Progress::Current = &f.ProgressReporter();
    // The save runs under the test's own progress title.
    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"Test File"}));
    EXPECT_EQ(recorder.ends, 1);
    ASSERT_NE(device.flash.find(id), nullptr);
    EXPECT_TRUE(working().findRecord(id)->onDevice);
    EXPECT_EQ(selected(), rowOf("Whistle"));

    const auto plays = device.requestsFor(0x13);
    ASSERT_EQ(plays.size(), 1u);
    // The 16 bytes after the request code, which is why the comparison starts at bytes.begin() +
    // 1. The file's id is at index 13 here and thus at bytes[14] of the request, where the later
    // check for Horn looks for it.
    const uint8_t expected[16] = {0,    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, static_cast<uint8_t>(id),
                                  0x01, 0x00};
    EXPECT_TRUE(std::equal(expected, expected + 16, plays[0].bytes.begin() + 1));
    // The play came after the last byte of the file was written.
    size_t lastWrite = 0, play = 0;
    // Finds the positions of the last write request, 0x43, and of the play request, 0x13, in the
    // order the device received them.
    for (size_t i = 0; i < device.requests.size(); ++i) {
        if (device.requests[i].bytes[0] == 0x43) lastWrite = i;
        if (device.requests[i].bytes[0] == 0x13) play = i;
    }
    EXPECT_GT(play, lastWrite);

    // A file already on the device plays without a save.
    device.requests.clear();
    select(rowOf("Horn"));
    Click(f.m_testFileButton);
    EXPECT_TRUE(device.requestsFor(0x43).empty());
    ASSERT_EQ(device.requestsFor(0x13).size(), 1u);
    EXPECT_EQ(device.requestsFor(0x13)[0].bytes[14], 0);
}

// One button both starts and stops a script, and its label follows the state.
TEST_F(FilesPage, TestOfAScriptRunsAndStopsIt) {
    QELUIApp& f = OpenWithSamples();
    select(rowOf("Blink"));
    sim::SimulatedZolt& device = bus.device(0);
    EXPECT_EQ(f.m_testFileButton->GetLabel(), "Test/Run");

    Click(f.m_testFileButton);
    EXPECT_EQ(device.runningScript, 2);
    EXPECT_EQ(f.m_testFileButton->GetLabel(), "Stop");
    ASSERT_EQ(device.requestsFor(0x4B).size(), 1u);
    // Request 0x4B carries the id of the script to run in byte 1, here 2 for Blink; the second
    // click sends 0xFF in the same place to stop it.
    EXPECT_EQ(device.requestsFor(0x4B)[0].bytes[1], 2);

    Click(f.m_testFileButton);
    EXPECT_EQ(device.runningScript, -1);
    EXPECT_EQ(f.m_testFileButton->GetLabel(), "Test/Run");
    ASSERT_EQ(device.requestsFor(0x4B).size(), 2u);
    EXPECT_EQ(device.requestsFor(0x4B)[1].bytes[1], 0xFF);
    EXPECT_EQ(device.requestsFor(0x06).size(), 2u);
}

TEST_F(FilesPage, OfflineTestAndFetchSendNothing) {
    QELUIApp& f = OpenWithSamples();
    std::string path = writeSound("Whistle.wav", {.rate = 22050, .channels = 1, .frames = 2205});
    EXPECT_NO_DIALOG(drop({path}));
    // Set only after the window has connected and the file was dropped, and put back at the end of
    // the test.
    OfflineMode = true;
    bus.device(0).requests.clear();
    EXPECT_NO_DIALOG(Click(f.m_testFileButton));
    EXPECT_NO_DIALOG(beginDrag(rowOf("Engine")));
    // Neither the save nor the play of a test may go out, and the drag of a file the program has
    // no bytes for must not even offer to fetch it. The new file stays unsaved.
    EXPECT_TRUE(bus.device(0).requests.empty());
    EXPECT_FALSE(working().findRecord(working().FindFileByName(L"Whistle"))->onDevice);
    OfflineMode = false;
}

TEST_F(FilesPage, DroppedFolderAddsEveryFileAndAsksOncePerExistingName) {
    QELUIApp& f = OpenWithSamples();
    namespace fs = std::filesystem;
    // The tree has files on three levels, a hidden one, names that exist on the device, a script
    // and a file of no known use, so one drop goes through every way a file can be taken in.
    fs::create_directories(sources.file("drop/deeper/deepest"));
    writeSound("drop/Horn.wav", {.rate = 11025, .channels = 1, .frames = 1102});
    writeSound("drop/deeper/.quiet.wav", {.rate = 44100, .channels = 2, .frames = 441});
    writeSound("drop/deeper/deepest/Engine.ogg", {.type = "vorbis", .frames = 4410});
    const std::string notes = "light 1 on\n";
    test::WriteBytes(sources.file("drop/deeper/notes.txt"), {notes.begin(), notes.end()});
    test::WriteBytes(sources.file("drop/deeper/blob.zip"), std::vector<uint8_t>(200, 7));
    writeSound("single.wav", {.rate = 22050, .channels = 1, .frames = 220});
    // Neither a link back up the tree nor a named pipe is a file to add.
    fs::create_directory_symlink(sources.file("drop"), sources.file("drop/deeper/loop"));
    ASSERT_EQ(mkfifo(sources.file("drop/pipe.wav").c_str(), 0600), 0);

    // Given its full size at once, as pointers to the elements are handed out below and growing
    // the vector would make them invalid.
    std::vector<SeenMessage> asked(2);
    std::vector<wxString> progress;
    // What the busy notice says while a question is up.
    std::function<wxString(wxWindow*)> findProgress = [&](wxWindow* window) -> wxString {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel().Contains(" of "))
                return text->GetLabel();
            if (wxString found = findProgress(child); !found.empty()) return found;
        }
        return {};
    };
    // Runs while each question is open and notes one text per question, stopping at the first
    // window that shows one.
    auto noteProgress = [&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (wxString found = findProgress(top); !found.empty()) return progress.push_back(found);
    };
    // Files in path order: Horn is replaced, Engine kept.
    wxTEST_DIALOG(drop({sources.file("drop"), sources.file("single.wav")}),
                  ExpectMessage(wxID_YES, &asked[0], noteProgress),
                  ExpectMessage(wxID_NO, &asked[1], noteProgress));

    EXPECT_EQ(asked[0].caption, "Replace Existing File");
    EXPECT_EQ(asked[0].message, "A file named Horn is already on the zolt.  Replace file?");
    EXPECT_EQ(asked[1].message, "A file named Engine is already on the zolt.  Replace file?");
    // Six files count: the link and the pipe are left out of the total too. In path order they are
    // Horn, .quiet, blob, Engine, notes and single, which makes Engine the fourth.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_TRUE(progress[0].Contains("Horn (1 of 6)")) << progress[0];
    EXPECT_TRUE(progress[1].Contains("Engine (4 of 6)")) << progress[1];

    // Three files were there. Horn takes the place of the old one and Engine is refused, so
    // .quiet, blob, notes and single make it seven.
    ASSERT_EQ(rows(), 7);
    // The sources differ in rate, channels and format, but every converted sound ends up at 22050
    // Hz and 16 bits. The other files have neither rate nor bits.
    const struct {
        const wchar_t* name;
        int rate, bits;
        uint16_t attributes;
    } expected[] = {
        {L"Horn", 22050, 16, 0},                               // replaced: converted at the highest quality
        {L".quiet", 22050, 16, 0},                             // hidden, converted
        {L"blob", 0, 0, 0x2000},   {L"Engine", 22050, 16, 0},  // the device's, kept
        {L"notes", 0, 0, 0x1080},  {L"single", 22050, 16, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(ToNarrow(e.name));
        const int id = working().FindFileByName(e.name);
        ASSERT_GE(id, 0);
        const FileRecord* r = working().findRecord(id);
        EXPECT_EQ(r->sampleRate, e.rate);
        EXPECT_EQ(r->bits, e.bits);
        EXPECT_EQ(r->attributes, e.attributes);
    }
    // The answer was No, so this is still the device's file, whose bytes the program does not
    // have; a record made from the dropped Engine.ogg would have data.
    EXPECT_FALSE(working().findRecord(working().FindFileByName(L"Engine"))->hasData());
    const FileRecord* notesRecord = working().findRecord(working().FindFileByName(L"notes"));
    EXPECT_EQ(*notesRecord->data, std::vector<uint8_t>(notes.begin(), notes.end()));
    EXPECT_EQ(notesRecord->kind(), FileKind::Script);
    // The action that played the replaced Horn plays nothing now.
    EXPECT_EQ(working().actions.at(0, 2).soundAction, 0);
    EXPECT_EQ(selected(), rows() - 1);
    expectNoTemporaryFiles();
    // While it works the drop shows a busy notice; at its end the busy state must be lifted and
    // the window must take input again.
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(f.IsEnabled());
}

// A dropped file's name is cut to whole characters within the record's 32
// bytes, and dropping it again asks before replacing that file.
TEST_F(FilesPage, DroppedNameIsCutAtAWholeCharacterAndFoundAgain) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    std::string eAcutes;
    // Each of these characters takes two bytes in UTF-8, so the name has 1 + 40 = 41 bytes.
    for (int i = 0; i < 20; ++i) eAcutes += "\xC3\xA9";
    const std::string path = sources.file("a" + eAcutes + ".txt");
    test::WriteBytes(path, std::vector<uint8_t>(10, 'a'));

    EXPECT_NO_DIALOG(drop({path}));
    ASSERT_EQ(rows(), 1);
    // Cutting at 32 bytes would leave the "a", 15 whole characters and half of the 16th. The cut
    // therefore falls after 1 + 30 = 31 bytes.
    const std::string stored = "a" + eAcutes.substr(0, 30);
    EXPECT_EQ(working().findRecord(static_cast<int>(f.m_fileList->GetItemData(0)))->nameText(), stored);
    EXPECT_EQ(cell(0, Column::Name), wxString::FromUTF8(stored));

    SeenMessage asked;
    // The question appears only if the dropped name is cut before it is compared; the full 41
    // bytes would match no record and a second file would be added.
    wxTEST_DIALOG(drop({path}), ExpectMessage(wxID_NO, &asked));
    EXPECT_EQ(asked.message,
              wxString::FromUTF8("A file named " + stored + " is already on the zolt.  Replace file?"));
    EXPECT_EQ(rows(), 1);
}

// An interrupted recording is converted as far as it goes, not stored raw.
TEST_F(FilesPage, DroppedTruncatedRecordingIsConverted) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    std::string whole = writeSound("whole.wav", {.rate = 44100, .channels = 2, .frames = 44100});
    std::vector<uint8_t> bytes = test::ReadBytes(whole);
    // Half of the bytes go, while the header still announces a full second. 176444 / 2 = 88222
    // bytes remain, which without the 44 of the header are about 22044 stereo frames, or 0.5 s.
    bytes.resize(bytes.size() / 2);
    test::WriteBytes(sources.file("Interrupted.wav"), bytes);

    SeenMessage seen;
    // The sound is added and the user told, in a message of its own kind: shortened sounds are not
    // listed as refused files.
    wxTEST_DIALOG(drop({sources.file("Interrupted.wav")}), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message.utf8_string(), "These sounds are shorter than their files say:\n" +
                                              sources.file("Interrupted.wav") +
                                              ": The file ends early: 0.5 s of it were converted.");
    ASSERT_EQ(rows(), 1);
    const FileRecord* r = working().findRecord(working().FindFileByName(L"Interrupted"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sampleRate, 22050);
    EXPECT_EQ(r->bits, 16);
    EXPECT_NEAR(r->size, 44 + 22050, 40);  // the half second that arrived, mono
    EXPECT_EQ(cell(0, Column::Rate), "22.050 kHz");
    expectNoTemporaryFiles();
    (void)f;
}

// A dropped file that is audio (the audio library opens it, or its name or
// first bytes say so) but cannot be converted is refused with the
// converter's reason, as the Add File dialog refuses it: its bytes would
// reach the Zolt as a sound it cannot play. Files that are no audio at all
// still come byte for byte.
TEST_F(FilesPage, DroppedAudioTheConverterCannotUseIsRefusedWithItsReason) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    const std::string whole =
        writeSound("whole.flac", {.type = "flac", .rate = 22050, .channels = 1, .frames = 22050});
    std::vector<uint8_t> cutFlac = test::ReadBytes(whole);
    cutFlac.resize(cutFlac.size() / 2);
    std::filesystem::remove(whole);
    // This sound has the name of a data file, so only its first bytes give it away.
    std::vector<uint8_t> fakeWave = test::PcmWav(22050, 0, 16, 100);  // no channels, named as data

    const wxString notAudio = "The file is not an audio file this program can read.";
    const wxString noRate =
        "Its header gives a channel count or sample rate no audio file has (1 to 64 channels, 1000 to 768000 samples per second).";
    // Each row is refused at another stage: files the audio library cannot open, headers with
    // values outside the stated limits, a sound without samples, and one that breaks off during
    // conversion. The last row is no audio by name or content and must be added as it is.
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        wxString reason;  // "" when the file is added byte for byte
    } table[] = {
        {"onebyte.wav", {'R'}, notAudio},
        {"nochannels.wav", test::PcmWav(22050, 0, 16, 100), notAudio},
        {"nobits.wav", test::PcmWav(22050, 1, 0, 100), notAudio},
        {"sevenbits.wav", test::PcmWav(22050, 1, 7, 100), notAudio},
        {"manychannels.wav", test::PcmWav(22050, 65535, 16, 65535 * 2), noRate},
        {"Slow.wav", test::PcmWav(1, 1, 16, 10000), noRate},
        {"fast.wav", test::PcmWav(4000000000u, 1, 16, 100), noRate},
        {"headeronly.wav", test::WavHeader(22050, 1, 16, 0), "It holds no sound to convert."},
        {"cut.flac", cutFlac, "It could not be read and converted to its end."},
        {"wave.bin", fakeWave, notAudio},
        {"plain.bin", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}, ""},
    };
    std::vector<std::string> paths;
    std::string expected = "These files could not be read and were not added:";
    for (const auto& row : table) {
        paths.push_back(sources.file(row.file));
        test::WriteBytes(paths.back(), row.bytes);
        // Builds the expected text in the order of the drop, because the one message lists the
        // refused files in that order, each with its full path and its reason.
        if (!row.reason.empty()) expected += "\n" + paths.back() + ": " + row.reason.utf8_string();
    }
    SeenMessage seen;
    wxTEST_DIALOG(drop(paths), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message.utf8_string(), expected);
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        const FileRecord* r =
            working().findRecord(working().FindFileByName(wxFileName(row.file).GetName().ToStdWstring()));
        if (!row.reason.empty()) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        // A rate of 0 shows that the file was not converted, and the bytes are compared to show
        // that they were not touched.
        EXPECT_EQ(r->sampleRate, 0);
        ASSERT_TRUE(r->hasData());
        EXPECT_EQ(*r->data, row.bytes);
    }
    EXPECT_EQ(rows(), 1);
    expectNoTemporaryFiles();
    EXPECT_TRUE(f.IsEnabled());
}

TEST_F(FilesPage, DropThatDoesNotFitAddsNothing) {
    sim::SimConfig config;
    // Three blocks of 4096 bytes, one of them used by "taken", leave 8192 bytes. The two files
    // need 4096 + 4097 = 8193, one too many.
    config.fileCapacity = 3 * 4096;
    bus.addDevice(config);
    QELUIApp& f = OpenOnFiles();
    addRecord("taken", 4096, 22050, 16);
    f.RefreshFileList(-1);
    test::WriteBytes(sources.file("a.txt"), std::vector<uint8_t>(4096, 'a'));
    test::WriteBytes(sources.file("b.txt"), std::vector<uint8_t>(4097, 'b'));

    SeenMessage seen;
    wxTEST_DIALOG(drop({sources.file("a.txt"), sources.file("b.txt")}), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, QELUIApp::UiMessage(UiMessageCode::NotEnoughSpace));
    // The whole drop is turned away before its first file is added: a.txt alone would have fitted,
    // but it is not taken either.
    EXPECT_EQ(rows(), 1);

    // The unrounded sizes count: exactly the free bytes fit.
    test::WriteBytes(sources.file("b.txt"), std::vector<uint8_t>(4096, 'b'));
    EXPECT_NO_DIALOG(drop({sources.file("a.txt"), sources.file("b.txt")}));
    EXPECT_EQ(rows(), 3);
}

// A compressed source passes the space check but, converted, needs more room
// than is left: it is not added, and the user hears why; what fits still comes.
TEST_F(FilesPage, DroppedAudioThatGrowsBeyondTheRoomIsNotAdded) {
    sim::SimConfig config;
    config.fileCapacity = 3 * 4096;
    bus.addDevice(config);
    QELUIApp& f = OpenOnFiles();
    // Half a second becomes 11025 samples of 2 bytes plus a header of 44, or 22094 bytes, which is
    // more than the whole capacity of 12288.
    const std::string ogg =
        writeSound("Long.ogg", {.type = "vorbis", .rate = 22050, .channels = 1, .frames = 11025});
    // Makes sure the compressed file and the 10 bytes of small.txt together stay within the
    // capacity; otherwise the check before the drop would refuse both and the conversion would not
    // be reached.
    ASSERT_LT(std::filesystem::file_size(ogg), 3 * 4096u - 10);
    test::WriteBytes(sources.file("small.txt"), std::vector<uint8_t>(10, 's'));

    SeenMessage seen;
    wxTEST_DIALOG(drop({ogg, sources.file("small.txt")}), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, QELUIApp::UiMessage(UiMessageCode::NotEnoughSpace));
    EXPECT_LT(working().FindFileByName(L"Long"), 0);
    EXPECT_GE(working().FindFileByName(L"small"), 0);
    EXPECT_EQ(rows(), 1);
    EXPECT_LE(working().MemoryUsed(), working().fileCapacity);
    expectNoTemporaryFiles();
    EXPECT_TRUE(f.IsEnabled());
}

// A dropped file that is gone by the time it is read replaces nothing: the
// file of that name and the actions that play it stay, and the user is told.
TEST_F(FilesPage, DroppedFileThatCannotBeReadKeepsTheFileItWouldReplace) {
    QELUIApp& f = OpenWithSamples();
    const std::string horn = writeSound("Horn.wav", {.rate = 22050, .channels = 1, .frames = 2205});
    writeSound("Whistle.wav", {.rate = 22050, .channels = 1, .frames = 2205});
    const int hornId = working().FindFileByName(L"Horn");
    ASSERT_GE(hornId, 0);
    // A copy, not a pointer, so that the comparison below is with the state before the drop.
    const FileRecord before = *working().findRecord(hornId);
    const auto playsHorn = working().actions.at(0, 2).soundAction;
    ASSERT_NE(playsHorn, 0);

    SeenMessage asked, told;
    // The source disappears while the question is open: the drop has found the file by then but
    // not read it. The answer is Yes, so only the failed read can protect the old Horn.
    wxTEST_DIALOG(drop({horn, sources.file("Whistle.wav")}),
                  ExpectMessage(wxID_YES, &asked, [&] { std::filesystem::remove(horn); }),
                  ExpectMessage(wxID_OK, &told));
    EXPECT_EQ(asked.caption, "Replace Existing File");
    EXPECT_EQ(told.caption, "Message");
    EXPECT_EQ(told.message.utf8_string(),
              "These files could not be read and were not added:\n" + horn + ": No such file or directory");

    // The old record and the action may be given up only when the new content is in hand. Removing
    // them on the answer alone would lose the sound with nothing to put in its place.
    const FileRecord* kept = working().findRecord(hornId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->nameText(), "Horn");
    EXPECT_EQ(kept->size, before.size);
    EXPECT_EQ(kept->onDevice, before.onDevice);
    EXPECT_EQ(working().actions.at(0, 2).soundAction, playsHorn);
    // The readable file of the same drop still arrives.
    EXPECT_GE(working().FindFileByName(L"Whistle"), 0);
    EXPECT_EQ(selected(), rowOf("Whistle"));
    expectNoTemporaryFiles();
    EXPECT_TRUE(f.IsEnabled());
}

// A dropped file's name loses the spaces around it; nothing but spaces
// becomes "_".
TEST_F(FilesPage, DroppedFileNamesLoseTheirOuterSpaces) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // Only the spaces at either end go; the double space between the words has to stay.
    const struct {
        const char* file;
        const wchar_t* name;
    } table[] = {
        {"   .txt", L"_"},
        {"  two  words  .txt", L"two  words"},
    };
    std::vector<std::string> paths;
    for (const auto& row : table) {
        paths.push_back(sources.file(row.file));
        test::WriteBytes(paths.back(), {'x'});
    }
    EXPECT_NO_DIALOG(drop(paths));
    EXPECT_EQ(rows(), 2);
    for (const auto& row : table) EXPECT_GE(working().FindFileByName(row.name), 0) << row.file;
    (void)f;
}

// The Zolt holds at most 60 files: dropped files beyond that are named in
// the refusal with the reason, never dropped silently.
TEST_F(FilesPage, DroppedFilesBeyondTheLastFreeRecordAreNamed) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // Leaves exactly two free records for four files. They are filled in the order of the drop, so
    // a.txt and b.txt arrive and the other two are named.
    for (int i = 0; i < MaxFiles - 2; ++i) addRecord("held" + std::to_string(i), 16, 22050, 16);
    f.RefreshFileList(-1);
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        paths.push_back(sources.file(name));
        test::WriteBytes(paths.back(), {'x'});
    }
    SeenMessage seen;
    wxTEST_DIALOG(drop(paths), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message.utf8_string(), "These files could not be read and were not added:\n" + paths[2] +
                                              ": the Zolt holds at most 60 files\n" + paths[3] +
                                              ": the Zolt holds at most 60 files");
    EXPECT_EQ(rows(), MaxFiles);
    EXPECT_GE(working().FindFileByName(L"a"), 0);
    EXPECT_GE(working().FindFileByName(L"b"), 0);
    EXPECT_LT(working().FindFileByName(L"c"), 0);
    EXPECT_LT(working().FindFileByName(L"d"), 0);
}

// A dropped file whose name is no valid UTF-8 is found under exactly its
// bytes, as the toolkit hands them over.
TEST_F(FilesPage, DroppedFilesWithNamesThatAreNoUtf8AreFound) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // The bytes 0xFF and 0xFE do not occur in UTF-8. A hexadecimal escape takes in as many hex
    // digits as follow it, so the letter after it must not be one of a to f.
    const std::string sound =
        writeSound("bad\xFF\xFEutf.wav", {.rate = 22050, .channels = 1, .frames = 2205});
    const std::string script = sources.file("bad\xFFscript.txt");
    test::WriteBytes(script, {'g', 'o'});

    const std::vector<std::string> paths = {sound, script};
    auto* files = new wxString[paths.size()];
    // Converted with the file name conversion, which the program can reverse to the same bytes.
    // FromUTF8, as drop() uses it, would give an empty path here.
    for (size_t i = 0; i < paths.size(); ++i) files[i] = wxString(paths[i].c_str(), *wxConvFileName);
    wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
    event.SetEventObject(frame->m_fileList);
    EXPECT_NO_DIALOG(frame->m_fileList->HandleWindowEvent(event));

    ASSERT_EQ(rows(), 2);
    const FileRecord* converted = nullptr;
    const FileRecord* taken = nullptr;
    // The records are told apart by their rate and not by their names: the converted sound has one
    // and the script has none.
    for (const FileRecord& r : working().files) {
        if (r.empty()) continue;
        (r.sampleRate ? converted : taken) = &r;
    }
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->sampleRate, 22050);
    // 2205 samples of 2 bytes and the header of 44.
    EXPECT_EQ(converted->size, 44u + 2205 * 2);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken->data, (std::vector<uint8_t>{'g', 'o'}));
    expectNoTemporaryFiles();
    (void)f;
}

// Cancel stops a drop at once, even while the audio library is still
// opening a source and cannot be interrupted (a large MP3 of zeros): the
// files added before stay, nothing of the cancelled one or those after it
// arrives, and the worker's late result is thrown away.
TEST_F(FilesPage, CancelWhileADroppedSourceOpensStopsTheDropAtOnce) {
    // Room enough for the source as it is, so that the drop tries it.
    sim::SimConfig config;
    config.fileCapacity = uint32_t{512} << 20;
    bus.addDevice(config);
    QELUIApp& f = OpenOnFiles();
    test::WriteBytes(sources.file("first.txt"), {'o', 'n', 'e'});
    test::WriteBytes(sources.file("last.txt"), {'t', 'w', 'o'});
    // 256 MB of zeros, sparse: seconds of searching, no byte on the disk.
    const std::string blocking = sources.file("zeros.mp3");
    test::WriteBytes(blocking, {0});
    std::filesystem::resize_file(blocking, uint64_t{256} << 20);

    int waitsAfterCancel = -1;
    // Replaces the sleep between two looks at the worker. Until the progress display appears each
    // wait really sleeps a millisecond, then the display is sent a click on Cancel. From then on
    // the waits are only counted.
    auto previous = SetSleeper([&](unsigned) {
        if (waitsAfterCancel >= 0) {
            ++waitsAfterCancel;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown()) continue;
            // Sent as the display's own Cancel button would send it, so the regular handling of
            // the dialog takes place.
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(progress);
            progress->GetEventHandler()->ProcessEvent(click);
            waitsAfterCancel = 0;
            break;
        }
    });
    EXPECT_NO_DIALOG(drop({sources.file("first.txt"), blocking, sources.file("last.txt")}));
    // Put back before anything is checked, because the lambda refers to locals of this test and
    // must not be called after it.
    SetSleeper(previous);
    ASSERT_GE(waitsAfterCancel, 0) << "no progress display to cancel";
    // One more wait is allowed, for a look at the worker that had already begun. A drop that
    // waited for the library to finish with the 256 MB would count many more.
    EXPECT_LE(waitsAfterCancel, 1) << "the drop kept waiting after Cancel";
    EXPECT_EQ(rows(), 1);
    EXPECT_GE(working().FindFileByName(L"first"), 0);
    EXPECT_LT(working().FindFileByName(L"zeros"), 0);
    EXPECT_LT(working().FindFileByName(L"last"), 0);
    expectNoTemporaryFiles();
    EXPECT_TRUE(f.IsEnabled());
}

// Awkward files dropped onto the list get what the Add File dialog gives
// them: no empty file, pipe, device or unreadable file is added, the user
// reads each one's reason, control characters leave the names, and a clip
// cut short arrives with a word about it.
TEST_F(FilesPage, DroppedAwkwardFilesAreRefusedWithTheirReason) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // Opening a pipe that no one writes to blocks the reader, and /dev/zero has no end. Both have
    // to be recognized by their type before anything is read, or the drop would hang.
    ASSERT_EQ(mkfifo(sources.file("pipe.txt").c_str(), 0600), 0);
    test::WriteBytes(sources.file("empty.txt"), {});
    test::WriteBytes(sources.file("new\nline.txt"), {'g', 'o'});
    const std::string whole = writeSound("whole.wav", {.rate = 22050, .channels = 1, .frames = 22050});
    std::vector<uint8_t> bytes = test::ReadBytes(whole);
    bytes.resize(bytes.size() / 2);
    test::WriteBytes(sources.file("Cut.wav"), bytes);

    SeenMessage refused, shortened;
    // Two messages follow one drop, first the refused files in drop order, then the sound that was
    // shortened but added.
    wxTEST_DIALOG(drop({sources.file("pipe.txt"), "/dev/zero", sources.file("empty.txt"),
                        sources.file("new\nline.txt"), sources.file("Cut.wav")}),
                  ExpectMessage(wxID_OK, &refused), ExpectMessage(wxID_OK, &shortened));
    EXPECT_EQ(refused.message.utf8_string(), "These files could not be read and were not added:\n" +
                                                 sources.file("pipe.txt") + ": it is not a regular file\n" +
                                                 "/dev/zero: it is not a regular file\n" +
                                                 sources.file("empty.txt") + ": it is empty");
    EXPECT_EQ(shortened.message.utf8_string(), "These sounds are shorter than their files say:\n" +
                                                   sources.file("Cut.wav") +
                                                   ": The file ends early: 0.5 s of it were converted.");

    EXPECT_EQ(rows(), 2);
    EXPECT_LT(working().FindFileByName(L"pipe"), 0);
    EXPECT_LT(working().FindFileByName(L"empty"), 0);
    // The line break in the name became an underscore, as it would otherwise split the row and the
    // messages that list names line by line.
    const FileRecord* script = working().findRecord(working().FindFileByName(L"new_line"));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(*script->data, (std::vector<uint8_t>{'g', 'o'}));
    const FileRecord* cut = working().findRecord(working().FindFileByName(L"Cut"));
    ASSERT_NE(cut, nullptr);
    EXPECT_NEAR(cut->size, 44 + 22050, 64);  // the half second that is there

    // A file the user may not read (the test runs as an ordinary user for it).
    const std::string locked = sources.file("locked.txt");
    test::WriteBytes(locked, {'x'});
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The link has to be reported under its own path, the one the user dropped, and not under that
    // of its target.
    std::filesystem::create_symlink(locked, sources.file("link.txt"));
    SeenMessage unreadable;
    {
        // Root may read a file whatever its mode is, so the refusal can be tested only as another
        // user. The block keeps this to the drop alone.
        test::AsOrdinaryUser user;
        wxTEST_DIALOG(drop({locked, sources.file("link.txt")}), ExpectMessage(wxID_OK, &unreadable));
    }
    EXPECT_EQ(unreadable.message.utf8_string(), "These files could not be read and were not added:\n" +
                                                    locked + ": Permission denied\n" +
                                                    sources.file("link.txt") + ": Permission denied");
    EXPECT_EQ(rows(), 2);
    expectNoTemporaryFiles();
    EXPECT_TRUE(f.IsEnabled());
}

// A save the Zolt's file rules refuse names the file and the rule, and sends
// nothing; the edits stay.
TEST_F(FilesPage, SaveRefusedByTheFileRulesNamesTheFile) {
    bus.addDevice();
    QELUIApp& f = OpenOnFiles();
    // A size of 0 is below the smallest the rules allow. The record is added directly, since a
    // drop would refuse an empty file beforehand.
    addRecord("Silence", 0, 22050, 16);
    f.RefreshFileList(-1);
    SeenMessage seen;
    // Starts as true, so that the false checked below must have come from SaveChanges.
    bool saved = true;
    wxTEST_DIALOG(saved = f.SaveChanges(), ExpectMessage(wxID_OK, &seen));
    EXPECT_FALSE(saved);
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message,
              "The changes were not saved.\nFile \"Silence\": size 0 is outside 1-16773120 bytes.");
    EXPECT_GE(working().FindFileByName(L"Silence"), 0);
    EXPECT_TRUE(f.IsEnabled());
}

TEST_F(FilesPage, ManyLargeDroppedFilesAllArriveAndLeaveNothingBehind) {
    // Room for the sources as they are (the space check counts them
    // unconverted), although converted they take a quarter of it.
    sim::SimConfig config;
    // The 50 sources take a little over 50 MB as they are, which fits into 64 MB.
    config.fileCapacity = 64u << 20;
    bus.addDevice(config);
    QELUIApp& f = OpenOnFiles();
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        // 1 MB each: 16-bit stereo at 44100 Hz.
        paths.push_back(writeSound("clip" + std::to_string(i) + ".wav",
                                   {.rate = 44100, .channels = 2, .frames = (1 << 20) / 4}));
    }
    EXPECT_NO_DIALOG(drop(paths));
    ASSERT_EQ(rows(), 50);
    for (const FileRecord& r : working().files) {
        if (r.empty()) continue;
        EXPECT_EQ(r.sampleRate, 22050);
        // Half the rate and one channel instead of two leave a quarter of the 1048576 bytes,
        // 262144, and the header adds 44. The small tolerance is for a few samples more or less at
        // the ends.
        EXPECT_NEAR(r.size, (1 << 20) / 4 + 44, 8);
    }
    expectNoTemporaryFiles();
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(f.IsEnabled());
}

TEST_F(FilesPage, DragOutWritesTheFileIntoThePrivateFolder) {
    QELUIApp& f = OpenWithSamples();
    // The name tries to climb out of the folder. Used as it is, it would put x.wav beside the
    // private folder, directly in the temporary one.
    const int id = addRecord("../x", 5000, 22050, 16);
    f.RefreshFileList(-1);
    beginDrag(rowOf("../x"));

    // A copy, because the window that knows the folder is closed before the last check.
    const std::string folder = f.Files().DragOutFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(std::filesystem::path(folder).parent_path().string(), temp.path());
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Only the owner may enter the folder, which matters as the temporary folder is often shared
    // with other users.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Both dots and the slash become underscores, so "../x" is written as "___x.wav" with the
    // record's bytes unchanged.
    EXPECT_EQ(test::ReadBytes(folder + "/___x.wav"), *working().findRecord(id)->data);
    EXPECT_FALSE(std::filesystem::exists(temp.file("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(sources.file("x.wav")));
    EXPECT_EQ(cell(rowOf("../x"), Column::Name), "../x");  // the name shown is unchanged
    expectNoTemporaryFiles();

    // The folder goes with the window.
    CloseWindow();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FilesPage, DragOfAFileOnlyOnTheDeviceOffersToFetchItFirst) {
    QELUIApp& f = OpenWithSamples();
    test::ProgressRecorder recorder(f.ProgressReporter());
    Progress::Current = &recorder;
    SeenMessage seen;
    // With No, nothing is fetched and the record stays without data.
    wxTEST_DIALOG(beginDrag(rowOf("Engine")), ExpectMessage(wxID_NO, &seen));
    EXPECT_EQ(seen.caption, "Get File from Qel Zolt");
    EXPECT_EQ(
        seen.message,
        "The file Engine is on the Qel Zolt but not your computer.  Do you want to transfer the file from the Qel Zolt?");
    EXPECT_FALSE(working().findRecord(1)->hasData());

    // Forgets earlier waits, so that the one pause compared below belongs to this transfer.
    sleeper.waits.clear();
    wxTEST_DIALOG(beginDrag(rowOf("Engine")), ExpectMessage(wxID_YES));
    ASSERT_TRUE(working().findRecord(1)->hasData());
    EXPECT_EQ(*working().findRecord(1)->data, bus.device(0).flash.find(1)->bytes);
    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"Get File from Qel Zolt"}));
    EXPECT_EQ(recorder.phases, (std::vector<std::string>{"Transfering file from Qel Zolt..."}));
    EXPECT_EQ(recorder.dialogTitles, (std::vector<wxString>{"Get File from Qel Zolt"}));
    EXPECT_EQ(sleeper.waits, (std::vector<unsigned>{500}));  // the pause before the dialog closes
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(cell(rowOf("Engine"), Column::App), Black);
    // Fetching takes a drag of its own: the mouse button has long been released when the questions
    // are answered, so the user drags again.
    EXPECT_TRUE(f.Files().DragOutFolder().empty());  // no drag followed

    // Now it drags.
    EXPECT_NO_DIALOG(beginDrag(rowOf("Engine")));
    EXPECT_EQ(test::ReadBytes(f.Files().DragOutFolder() + "/Engine.wav"), bus.device(0).flash.find(1)->bytes);
    // The recorder ends with this test, so the window's own reporter takes over again.
    Progress::Current = &f.ProgressReporter();
}

}  // namespace
