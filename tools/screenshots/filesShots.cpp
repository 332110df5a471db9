// The Files page of the default simulated Zolt and the dialogs it opens.
#include "application/qelUIApp.h"
#include "shots.h"
#include "ui/addAudioFileDialog.h"
#include "ui/fileAttributesDialog.h"
#include "ui/motorIndexSettingsDialog.h"

// Saves two notebook pages and then four dialogs, all on one simulated Zolt whose working
// configuration is edited between pictures. Those edits stay in place for the later dialogs, so
// the order of the blocks matters.
QEL_SCREENSHOTS("files") {
    QELUIApp& f = session.Open();
    session.ShowPage(f.m_filesPage);
    session.Save(&f, "files-page");
    session.ShowPage(f.m_settingsPage);
    session.Save(&f, "files-settings-page");

    Zolt& zolt = f.CurrentZolt();
    {
        AddAudioFileDialog d(&f, zolt, FileKind::Audio, EmptyFileId);
        d.InitDialog();
        session.SaveDialog(d, "add-audio-file");
    }
    {
        AddAudioFileDialog d(&f, zolt, FileKind::Script, EmptyFileId);
        d.InitDialog();
        session.SaveDialog(d, "add-script-file");
    }
    {
        // The engine sound as the loop of the first notch.
        if (FileRecord* engine = zolt.workingConfig.findRecord(1)) engine->setRole(3);
        FileAttributesDialog d(&f, zolt, 1);
        session.SaveDialog(d, "file-attributes");
    }
    {
        zolt.workingConfig.notchCount = 4;
        // The four notches use the first four entries, which rise 64, 128, 192, 255; the other
        // three repeat the top value 255.
        zolt.workingConfig.speedBoundaries = {64, 128, 192, 255, 255, 255, 255};
        MotorIndexSettingsDialog d(&f, zolt);
        d.InitDialog();
        session.SaveDialog(d, "motor-index-settings");
    }
}
