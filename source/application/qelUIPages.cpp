// The pages' refresh and store operations that the controller calls. The
// pages themselves (actions, files, motor and settings) fill these in; until
// then the controller's own view of the device is all the window shows.
#include "application/qelUIApp.h"

void QELUIApp::RefreshActionSummaries() {}
