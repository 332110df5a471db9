// The three action pages of the default simulated Zolt and the Edit Action
// dialog for a motor, a light (individual and combination) and a sound action.
#include "application/qelUIApp.h"
#include "model/vocabulary.h"
#include "shots.h"
#include "ui/editActionDialog.h"

QEL_SCREENSHOTS("actions") {
    QELUIApp& f = session.Open();
    const char* const pages[] = {"actions-speed-remote", "actions-dual-joystick", "actions-startup"};
    for (int page = 0; page < 3; ++page) {
        session.ShowPage(page);
        session.Save(&f, pages[page]);
    }

    Action motor;
    motor.setMotorAction(11);  // Oscillate: speed, period and off period
    motor.motorOutput = 2;
    Action individual;
    individual.lightAction = LightIndividual;
    individual.setLightEffect(4);  // Broken Light
    individual.lights[0] = individual.lights[2] = 1;
    individual.motorLights[1] = 1;
    individual.lightParams[3].value = 0x53;  // turn on for 4 seconds
    Action combination;
    combination.lightAction = LightCombination;
    combination.setLightEffect(20);  // Linear Sweep
    combination.lights.fill(1);      // as its Size "8 lights" leaves them
    Action sound;
    sound.setSoundAction(3);  // Play Multiple Times
    sound.soundParams[0].value = 3;
    const struct {
        const char* name;
        const Action& action;
        int event;
    } dialogs[] = {
        {"edit-action-motor", motor, 3},
        {"edit-action-light-individual", individual, 15},
        {"edit-action-light-combination", combination, 7},
        {"edit-action-sound", sound, 1},
    };
    for (const auto& d : dialogs) {
        EditActionDialog dialog(&f, f.CurrentZolt(), d.action, wxString(eventName(d.event)));
        dialog.InitDialog();
        session.SaveDialog(dialog, d.name);
    }
}
