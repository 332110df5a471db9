// The IR, Bluetooth and start-up brightness dialogs: what they show of a
// Zolt's working configuration and what OK and Cancel leave in it.
#include <gtest/gtest.h>
#include <wx/button.h>

#include <array>

#include "device/zolt.h"
#include "dialogDriver.h"
#include "guiTest.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/irSettingsDialog.h"

namespace {

using test::Click;

// Turning one radio button on turns off the others of its wx group, so one call moves a choice.
// SetValue raises no event, so the dialogs learn of it only when they read the buttons on OK.
void select(wxRadioButton* radio) {
    radio->SetValue(true);
}

// The "All" slider moved by the user: each scroll step reaches the dialog.
void dragAll(BrightnessSettingsDialog& dialog, int position) {
    test::Slide(dialog.m_allSlider, position);
}

// Returns -1 when no button is on, so a group without a choice fails the comparison instead of
// passing as button 0.
template <size_t N>
int selectedIndex(const std::array<wxRadioButton*, N>& radios) {
    for (size_t i = 0; i < N; ++i)
        if (radios[i]->GetValue()) return static_cast<int>(i);
    return -1;
}

// Gathers the ten channel sliders in channel order, so a single comparison covers them all and
// prints every position when it fails.
std::array<int, 10> positions(const BrightnessSettingsDialog& dialog) {
    std::array<int, 10> p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = dialog.m_channelSliders[i]->GetValue();
    return p;
}

std::array<int, 10> filled(int value) {
    std::array<int, 10> a{};
    a.fill(value);
    return a;
}

// The dialogs work on a Zolt that exists only in memory. GoogleTest builds the fixture anew for
// each test, so edits do not carry over, and values a test does not set are the defaults of
// ZoltConfig.
class SettingsDialogs : public ::testing::Test {
  protected:
    Zolt zolt;
    // A reference into zolt, not a copy, so what a dialog writes on OK is visible here at once.
    // Keep it declared after zolt, since members are initialised in that order.
    ZoltConfig& config = zolt.workingConfig;

  private:
    test::WxAssertsFail wxAsserts_;
};

// --- IR ---

TEST_F(SettingsDialogs, IRDialogShowsAndStoresBothGroups) {
    const struct {
        int sensor, lockout;              // stored before
        int shownSensor, shownLockout;    // selected buttons
        int storedSensor, storedLockout;  // after OK without changes
    } cases[] = {
        {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2},
        {3, 0, 3, 0, 3, 0}, {7, 3, 0, 0, 0, 0},  // out of range: first sensor button, "Disabled", stored as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << ", lockout " << c.lockout);
        config.irSensorMode = c.sensor;
        config.irLockoutMode = c.lockout;
        IRSettingsDialog dialog(nullptr, zolt);
        EXPECT_EQ(dialog.GetTitle(), "IR Settings");
        // The dialog is not run with ShowModal here, so the test sends the init event itself
        // before it looks at the controls.
        dialog.InitDialog();
        EXPECT_EQ(selectedIndex(dialog.m_sensorMode), c.shownSensor);
        EXPECT_EQ(selectedIndex(dialog.m_lockoutMode), c.shownLockout);
        // OK writes back what the buttons show, not what was stored: 3 stays 3, while 7 was shown
        // as button 0 and so becomes 0.
        Click(dialog.m_okButton);
        EXPECT_EQ(config.irSensorMode, c.storedSensor);
        EXPECT_EQ(config.irLockoutMode, c.storedLockout);
    }
}

TEST_F(SettingsDialogs, IRDialogStoresTheUsersChoiceOnOkOnly) {
    IRSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    select(dialog.m_sensorMode[2]);
    select(dialog.m_lockoutMode[1]);
    Click(dialog.m_cancelButton);
    EXPECT_EQ(config.irSensorMode, 0) << "Cancel changes nothing";
    EXPECT_EQ(config.irLockoutMode, 0);

    // A second dialog picks different buttons, 3 and 2, so the stored values cannot be left over
    // from the cancelled one.
    IRSettingsDialog again(nullptr, zolt);
    again.InitDialog();
    select(again.m_sensorMode[3]);
    select(again.m_lockoutMode[2]);
    Click(again.m_okButton);
    EXPECT_EQ(config.irSensorMode, 3);
    EXPECT_EQ(config.irLockoutMode, 2);
}

// --- Bluetooth ---

TEST_F(SettingsDialogs, BluetoothSlidersShowFiveMinusThePowerStep) {
    config.bleRadioMode = 1;
    config.bleStopMotorsOnDisconnect = true;
    config.blePowerAdvertising = 0;
    config.blePowerConnected = 9;  // outside the slider: clamped to its left end
    BLESettingsDialog dialog(nullptr, zolt);
    EXPECT_EQ(dialog.GetTitle(), "Bluetooth Settings");
    dialog.InitDialog();
    EXPECT_EQ(selectedIndex(dialog.m_radioMode), 1);
    EXPECT_TRUE(dialog.m_stopMotorsCheck->GetValue());
    EXPECT_EQ(dialog.m_advertisingSlider->GetValue(), 5) << "power step 0 stands at the right end";
    // 5 - 9 is -4, below the slider's range, so it stands at 0.
    EXPECT_EQ(dialog.m_connectedSlider->GetValue(), 0);

    dialog.m_advertisingSlider->SetValue(0);  // the user moves it to the left end
    dialog.m_connectedSlider->SetValue(3);
    select(dialog.m_radioMode[3]);
    dialog.m_stopMotorsCheck->SetValue(false);
    // The way back is the same subtraction: position 0 is stored as 5 and position 3 as 2.
    Click(dialog.m_okButton);
    EXPECT_EQ(config.blePowerAdvertising, 5);
    EXPECT_EQ(config.blePowerConnected, 2);
    EXPECT_EQ(config.bleRadioMode, 3);
    EXPECT_FALSE(config.bleStopMotorsOnDisconnect);
}

TEST_F(SettingsDialogs, BluetoothCancelKeepsTheConfiguration) {
    config.blePowerAdvertising = 2;
    BLESettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    dialog.m_advertisingSlider->SetValue(0);
    select(dialog.m_radioMode[2]);
    // Step 2 must survive although its slider now stands at 0, which OK would have stored as 5.
    Click(dialog.m_cancelButton);
    EXPECT_EQ(config.blePowerAdvertising, 2);
    EXPECT_EQ(config.bleRadioMode, 0);
}

// --- Startup brightness ---

TEST_F(SettingsDialogs, BrightnessConvertsBetweenStoredValuesAndPositions) {
    // The expected numbers follow from integer division that drops the fraction both ways: 127 *
    // 100 / 255 is 49, and 49 * 255 / 100 is 124. So OK can lower a value nobody touched: 128
    // becomes 127 and 1 becomes 0, while 255 stays.
    const struct {
        int stored, position, storedBack;
    } cases[] = {{127, 49, 124}, {255, 100, 255}, {128, 50, 127}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        config.startupBrightnessAll = c.stored;
        config.startupBrightness = filled(3);  // ignored while All is set
        BrightnessSettingsDialog dialog(nullptr, zolt);
        dialog.InitDialog();
        EXPECT_EQ(positions(dialog), filled(c.position));
        EXPECT_EQ(dialog.m_allSlider->GetValue(), c.position);
        Click(dialog.m_okButton);
        EXPECT_EQ(config.startupBrightness, filled(c.storedBack));
        EXPECT_EQ(config.startupBrightnessAll, c.storedBack);
    }
}

TEST_F(SettingsDialogs, BrightnessPositionFiftyIsStoredAs127) {
    BrightnessSettingsDialog dialog(nullptr, zolt);
    EXPECT_EQ(dialog.GetTitle(), "Startup Brightness Settings");
    dialog.InitDialog();
    // The channels are set one by one and All is left alone, so the common value stored below
    // shows that equal channels are recognised without it. 50 * 255 / 100 is 127.5, kept as 127.
    for (wxSlider* slider : dialog.m_channelSliders) slider->SetValue(50);
    Click(dialog.m_okButton);
    EXPECT_EQ(config.startupBrightness, filled(127));
    EXPECT_EQ(config.startupBrightnessAll, 127);
}

TEST_F(SettingsDialogs, EqualChannelsOpenWithAllAtTheirValueAndStoreItAsAll) {
    // With All at 0 the channels themselves are read. 204 is a value that survives the round trip:
    // 204 * 100 / 255 is exactly 80, and 80 * 255 / 100 is 204 again.
    config.startupBrightnessAll = 0;
    config.startupBrightness = filled(204);
    BrightnessSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    EXPECT_EQ(positions(dialog), filled(80));
    EXPECT_EQ(dialog.m_allSlider->GetValue(), 80);
    Click(dialog.m_okButton);
    EXPECT_EQ(config.startupBrightness, filled(204));
    EXPECT_EQ(config.startupBrightnessAll, 204) << "a common value is kept as All";
}

TEST_F(SettingsDialogs, DraggingAllMovesEveryChannel) {
    config.startupBrightnessAll = 0;
    // Ten different values, so a channel shown on another one's slider would be noticed. The
    // dropped fraction shows in 25, which gives 9 and not 10, and in 178, which gives 69.
    config.startupBrightness = {0, 25, 51, 76, 102, 127, 153, 178, 204, 255};
    BrightnessSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    EXPECT_EQ(positions(dialog), (std::array<int, 10>{0, 9, 20, 29, 40, 49, 60, 69, 80, 100}));
    EXPECT_EQ(dialog.m_allSlider->GetValue(), 0) << "different channels: All stands at 0";

    dragAll(dialog, 30);
    EXPECT_EQ(positions(dialog), filled(30));
    dragAll(dialog, 60);
    EXPECT_EQ(positions(dialog), filled(60)) << "the channels follow while the thumb moves";
    Click(dialog.m_okButton);
    EXPECT_EQ(config.startupBrightness, filled(153));
    EXPECT_EQ(config.startupBrightnessAll, 153);
}

TEST_F(SettingsDialogs, OneChannelApartStoresEachChannelAndNoCommonValue) {
    config.startupBrightnessAll = 255;
    BrightnessSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    // The nine untouched channels stand at 100 and go back as 255; position 20 becomes 51. One
    // differing channel is enough for All to be stored as 0, so that the next dialog reads the
    // channels.
    dialog.m_channelSliders[9]->SetValue(20);  // channel B
    Click(dialog.m_okButton);
    std::array<int, 10> expected = filled(255);
    expected[9] = 51;
    EXPECT_EQ(config.startupBrightness, expected);
    EXPECT_EQ(config.startupBrightnessAll, 0);
}

TEST_F(SettingsDialogs, AllChannelsAtZeroReopenAsIndividualZeros) {
    config.startupBrightnessAll = 100;
    BrightnessSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    // A stored All of 0 also means that there is no common value, so a common zero looks the same
    // as individual channels. The reopened dialog still shows zeros, because the channels were
    // stored as 0 too.
    dragAll(dialog, 0);
    Click(dialog.m_okButton);
    EXPECT_EQ(config.startupBrightnessAll, 0);
    EXPECT_EQ(config.startupBrightness, filled(0));

    BrightnessSettingsDialog again(nullptr, zolt);
    again.InitDialog();
    EXPECT_EQ(positions(again), filled(0));
    EXPECT_EQ(again.m_allSlider->GetValue(), 0);
}

TEST_F(SettingsDialogs, BrightnessCancelKeepsTheConfiguration) {
    config.startupBrightnessAll = 0;
    config.startupBrightness = filled(10);
    BrightnessSettingsDialog dialog(nullptr, zolt);
    dialog.InitDialog();
    // The drag moves the ten channels along with All, so Cancel has to discard both.
    dragAll(dialog, 90);
    Click(dialog.m_cancelButton);
    EXPECT_EQ(config.startupBrightness, filled(10));
    EXPECT_EQ(config.startupBrightnessAll, 0);
}

TEST_F(SettingsDialogs, DialogsLayOutTheirControlsWhole) {
    IRSettingsDialog ir(nullptr, zolt);
    BLESettingsDialog ble(nullptr, zolt);
    BrightnessSettingsDialog brightness(nullptr, zolt);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (wxDialog* dialog :
         {static_cast<wxDialog*>(&ir), static_cast<wxDialog*>(&ble), static_cast<wxDialog*>(&brightness)}) {
        SCOPED_TRACE(dialog->GetTitle().ToStdString());
        dialog->Show();
        // Shown without a modal loop, the dialog needs its pending events run before its controls
        // are measured.
        test::ProcessPendingEvents();
        test::ExpectTextsFit(dialog);
        test::ExpectControlsWhole(dialog);
        dialog->Hide();
    }
}

}  // namespace
