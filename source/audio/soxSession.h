// The lifetime of libsox around one piece of work: sox_init when a session
// starts, sox_quit when it ends, so no SoX state outlives the work. SoX's own
// messages are discarded while a session runs; results tell what happened.
// Sessions do not nest.
#pragma once

#include <sox.h>

class SoxSession {
  public:
    SoxSession();
    ~SoxSession();
    SoxSession(const SoxSession&) = delete;
    SoxSession& operator=(const SoxSession&) = delete;

    // Whether sox_init succeeded.
    bool ready() const { return ready_; }

  private:
    sox_output_message_handler_t previousHandler_;
    bool ready_ = false;
};
