// Progress of long device operations. The device link reports through the
// process-wide pointer; the main window supplies the dialog behind it. A null
// pointer makes operations run silently.
#pragma once

#include <string>

namespace Progress {

class ProgressInterface {
public:
    virtual void Begin(std::string title) = 0;
    virtual void StartPhase(std::string message, unsigned total) = 0;
    virtual void Advance(int amount) = 0;
    virtual void Pause() = 0;
    virtual void End() = 0;

protected:
    ~ProgressInterface() = default;
};

extern ProgressInterface* Current;

// Forward to the current implementation, if there is one.
void Begin(const std::string& title);
void StartPhase(const std::string& message, unsigned total);

}  // namespace Progress
