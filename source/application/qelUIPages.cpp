// The pages' refresh and store operations that the controller calls. The
// pages themselves (actions, files, motor and settings) fill these in; until
// then the controller's own view of the device is all the window shows.
#include "application/qelUIApp.h"

void QELUIApp::AdaptToModel() {}
void QELUIApp::RefreshActionSummaries() {}
void QELUIApp::ShowMotor(bool) {}
void QELUIApp::ShowSettings() {}
void QELUIApp::StoreMotor() {}
void QELUIApp::StoreSettings() {}

void QELUIApp::OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) {
    m_minSpeedSpin->SetValue(static_cast<int>(low));
    m_midSpeedSpin->SetValue(static_cast<int>(mid));
    m_maxSpeedSpin->SetValue(static_cast<int>(high));
}
