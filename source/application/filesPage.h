// The Files page: the Zolt's files and their memory use; adding, replacing,
// removing, describing and trying out files; files dragged in from the
// desktop and out to it.
#pragma once

#include <wx/arrstr.h>
#include <wx/listctrl.h>

#include <string>

#include "base/privateFolder.h"
#include "model/fileRecord.h"
#include "ui/appFrameTemplate.h"

class MultiMemoryGauge;
class QELUIApp;
class Zolt;

class FilesPage {
  public:
    // Takes the page's controls from the layout, puts the memory gauge into
    // its place and gives the list its columns.
    FilesPage(QELUIApp& window, AppFrameTemplate& frame);
    FilesPage(const FilesPage&) = delete;
    FilesPage& operator=(const FilesPage&) = delete;

    // The list, the gauge and its label for the Zolt's working configuration,
    // with `row` selected (a row outside the list selects the last one).
    void show(const Zolt& zolt, int row);

    // Adds one file from the desktop: audio converted, anything else as it is.
    void AddDroppedFile(const wxString& path);
    // The program's own folder for files dragged out of the list ("" until the first drag).
    const std::string& DragOutFolder() const { return dragOutFolder_.path(); }
    MultiMemoryGauge* MemoryGauge() const { return memoryGauge_; }

    // Handlers.
    void OnAddAudio(wxCommandEvent& event);
    void OnAddScript(wxCommandEvent& event);
    void OnReplaceFile(wxCommandEvent& event);
    void OnRemoveFile(wxCommandEvent& event);
    void OnFileAttributes(wxCommandEvent& event);
    void OnTestFile(wxCommandEvent& event);
    void OnRemoveAllFiles(wxCommandEvent& event);
    void OnFileSelectionChanged(wxListEvent& event);
    void OnFileBeginDrag(wxListEvent& event);
    void OnFilesDropped(wxDropFilesEvent& event);

  private:
    int SelectedFileRow() const;  // -1: none
    FileRecord* SelectedFileRecord();
    void AddFileWithDialog(FileKind kind);
    // The columns' widths for the list's width: all of them visible, the
    // name's giving up room first.
    void FitColumns();
    void AddDroppedFiles(const wxArrayString& paths);

    QELUIApp& window_;
    wxPanel* page_;
    FileListCtrl* fileList_;
    wxButton* addAudioButton_;
    wxButton* addScriptButton_;
    wxButton* replaceFileButton_;
    wxButton* removeFileButton_;
    wxButton* fileAttributesButton_;
    wxButton* testFileButton_;
    wxButton* removeAllFilesButton_;
    wxStaticText* gaugeLabel_;
    MultiMemoryGauge* memoryGauge_ = nullptr;

    bool dragging_ = false;
    PrivateFolder dragOutFolder_;
};
