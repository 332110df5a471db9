// The Motor Configuration and Settings pages of a full Zolt and of a Qel Mini,
// and the IR, Bluetooth and start-up brightness dialogs.
#include "application/qelUIApp.h"
#include "shots.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/irSettingsDialog.h"

// Each block holds its own reference because the next Open closes the window that the previous one
// refers to; no reference may be used after that.
QEL_SCREENSHOTS("motor-settings") {
    {
        QELUIApp& f = session.Open();
        session.ShowPage(f.m_motorPage);
        session.Save(&f, "motor-page");
        session.ShowPage(f.m_settingsPage);
        session.Save(&f, "settings-page");

        Zolt& zolt = f.CurrentZolt();
        // Values are written to the working configuration before a dialog is constructed and
        // InitDialog called, so they are in place when the picture is taken. The same Zolt serves
        // all three dialogs.
        zolt.workingConfig.irSensorMode = 1;
        zolt.workingConfig.irLockoutMode = 2;
        IRSettingsDialog ir(&f, zolt);
        ir.InitDialog();
        session.SaveDialog(ir, "ir-settings-dialog");

        zolt.workingConfig.bleRadioMode = 2;
        zolt.workingConfig.bleStopMotorsOnDisconnect = true;
        zolt.workingConfig.blePowerAdvertising = 1;
        zolt.workingConfig.blePowerConnected = 3;
        BLESettingsDialog ble(&f, zolt);
        ble.InitDialog();
        session.SaveDialog(ble, "bluetooth-settings-dialog");

        zolt.workingConfig.startupBrightnessAll = 0;
        // Gives ten different levels from 0 to 225 in steps of 25; the last is 25 * 9, still
        // within a byte.
        for (int i = 0; i < 10; ++i) zolt.workingConfig.startupBrightness[static_cast<size_t>(i)] = 25 * i;
        BrightnessSettingsDialog brightness(&f, zolt);
        brightness.InitDialog();
        session.SaveDialog(brightness, "startup-brightness-dialog");
    }
    {
        QELUIApp& f = session.Open("", wxSize(860, 600));
        session.ShowPage(f.m_settingsPage);
        session.Save(&f, "settings-page-minimum-size");
    }
    {
        QELUIApp& f = session.Open("product=0x2701");
        // Saved without a ShowPage call, so it captures whichever page is selected after opening.
        session.Save(&f, "mini-first-page");
        session.ShowPage(f.m_settingsPage);
        session.Save(&f, "mini-settings-page");
    }
}
