// What the remote pages and the start-up page share: boxes that show the
// summary of an event's action, each with an "Edit..." button that opens the
// Edit Action dialog on the event's slot.
#pragma once

#include <string>
#include <vector>

#include "ui/appFrameTemplate.h"

class QELUIApp;
class Zolt;

class ActionBoxPage {
  public:
    virtual ~ActionBoxPage() = default;
    ActionBoxPage(const ActionBoxPage&) = delete;
    ActionBoxPage& operator=(const ActionBoxPage&) = delete;

    // The event index (0..13, 15..22) of an "Edit..." button id, or -1.
    static int EventOfEditButton(int editId);
    // The table row that holds an event's slot on this page.
    virtual int RowOfEvent(int event) const = 0;

  protected:
    // The boxes of the events first..last, as far as their pages are built.
    ActionBoxPage(QELUIApp& window, AppFrameTemplate& frame, int firstEvent, int lastEvent);

    // Every box's summary of its slot's action in the Zolt's working configuration.
    void ShowSummaries(const Zolt& zolt);
    // Opens the Edit Action dialog on the event's slot of the current Zolt;
    // on OK the slot takes the edited action and the window shows it (the
    // dialog may have added files too).
    void EditEvent(int event);
    // Asks with Yes and No; true on Yes.
    bool Confirm(const char* caption, const char* text);

    std::vector<AppFrameTemplate::EventBox*> Boxes() const;

    QELUIApp& window_;
    AppFrameTemplate& frame_;
    int firstEvent_;
    int lastEvent_;
};
