// Shared main of the GUI test programs: initialises GoogleTest, then wx (which
// needs an X display: each test process gets one of its own), runs the tests and shuts wx
// down again. Listing the tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "support/scratchDirectory.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // Copies of unsaved work go to a folder of this process, never the user's.
    static test::ScratchDirectory state;
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "Cannot initialise wxWidgets (is there an X display?)\n");
        return 1;
    }
    wxTheApp->SetAppName("qel-tests");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
