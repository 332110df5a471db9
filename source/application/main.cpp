// Process entry: wx creates MyApp and runs its event loop.
#include "application/myApp.h"

wxIMPLEMENT_APP(MyApp);
