// The reference for the start-up measurement: a bare frame of the window's
// size with a six-page notebook and nothing else, built with the same
// toolkit and flags as the program.
#include <wx/notebook.h>
#include <wx/wx.h>

namespace {

class BareApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare", wxDefaultPosition, wxSize(900, 600));
        auto* notebook = new wxNotebook(frame, wxID_ANY);
        for (const char* name : {"IR Remote", "Remote", "Startup", "Files", "Motor", "Settings"})
            notebook->AddPage(new wxPanel(notebook), name);
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
