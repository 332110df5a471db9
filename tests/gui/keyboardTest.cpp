// The main window by keyboard: on every page Tab reaches each shown control
// the user can work, once, and stops nowhere else (no empty panel, no display).
#include <wx/notebook.h>

#include <algorithm>
#include <vector>

#include "appTestSupport.h"
#include "ui/memoryGauge.h"
#include "ui/speedCurve.h"

namespace {

using test::CollectWorkable;
using test::Describe;

using Keyboard = test::MainWindowTest;

TEST_F(Keyboard, TabReachesEveryControlOfEachPageAndNothingElse) {
    bus.addDevice(test::NamedZolt("Keys"));
    QELUIApp& f = Open();
    // Stops that are not controls but take the keyboard on purpose: the
    // remote pictures (arrow keys, Enter, the menu key).
    const std::vector<int> pictureIds{ID_REMOTE_PICTURE_PANEL};
    for (size_t page = 0; page < f.m_notebook->GetPageCount(); ++page) {
        SCOPED_TRACE(f.m_notebook->GetPageText(page).ToStdString());
        f.m_notebook->SetSelection(page);
        test::ProcessPendingEvents();
        const std::vector<wxWindow*> walk = test::TabWalk(f.m_notebook);
        std::vector<wxWindow*> expected{f.m_notebook};
        CollectWorkable(f.m_notebook->GetPage(page), expected);
        CollectWorkable(f.m_devicePanel, expected);
        expected.push_back(f.m_deviceList);
        if (f.m_refreshButton->IsEnabled()) expected.push_back(f.m_refreshButton);
        for (wxWindow* control : expected)
            EXPECT_EQ(std::count(walk.begin(), walk.end(), control), 1) << Describe(control);
        for (wxWindow* stop : walk) {
            const bool picture =
                std::find(pictureIds.begin(), pictureIds.end(), stop->GetId()) != pictureIds.end();
            EXPECT_TRUE(picture || std::find(expected.begin(), expected.end(), stop) != expected.end())
                << "stray stop: " << Describe(stop);
        }
    }
}

}  // namespace
