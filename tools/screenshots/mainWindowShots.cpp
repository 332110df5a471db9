// The main window in each of its view states.
#include "application/qelUIApp.h"
#include "shots.h"

// Walks a table of simulator specifications and window sizes and saves one picture per row, named
// after the row. Open closes the previous window and simulation first, so no row inherits state
// from the one before it.
QEL_SCREENSHOTS("main-window") {
    struct State {
        const char* name;
        const char* simulate;
        wxSize size;
    };
    const State states[] = {
        {"no-device", "none", {900, 600}},
        {"connected", "", {900, 600}},
        {"connected-minimum-size", "", {860, 600}},
        {"two-devices", "name=Workshop+product=0x2208,name=Garage", {900, 600}},
        {"service-mode", "service", {900, 600}},
        {"incompatible", "mode=X", {900, 600}},
        {"product-1200", "product=0x1200", {900, 600}},
        {"model-2701", "product=0x2701", {900, 600}},
    };
    for (const State& state : states) {
        QELUIApp& frame = session.Open(state.simulate, state.size);
        session.Save(&frame, state.name);
    }
}
