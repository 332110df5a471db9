// Helpers shared by the GUI test programs. guiTestMain.cpp brings wx up (a plain
// wxApp, the PNG handler) before the tests run and shuts it down afterwards.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

namespace test {

// Lets wx handle what is queued: pending events, size and paint events, idle.
inline void ProcessPendingEvents(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

}  // namespace test
