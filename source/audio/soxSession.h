// The lifetime of libsox around one piece of work: sox_init when a session
// starts, sox_quit when it ends, so no SoX state outlives the work. The first
// session loads libsox (soxLibrary.h). SoX's own messages are discarded while
// a session runs; results tell what happened. Sessions of several threads
// share one initialisation: the last to end quits libsox.
#pragma once

#include <string>

#include "audio/soxLibrary.h"

class SoxSession {
  public:
    SoxSession();
    ~SoxSession();
    SoxSession(const SoxSession&) = delete;
    SoxSession& operator=(const SoxSession&) = delete;

    // Whether libsox is loaded and sox_init succeeded.
    bool ready() const { return ready_; }

    // libsox's functions; only when it loaded (loadProblem() is empty).
    const SoxLibrary& sox() const { return *sox_; }

    // Why libsox could not be loaded; empty when it was.
    const std::string& loadProblem() const { return loadProblem_; }

  private:
    const SoxLibrary* sox_ = nullptr;
    std::string loadProblem_;
    bool ready_ = false;
};
