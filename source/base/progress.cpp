/*
 * Passes a title or a phase on to Current, and does nothing while it is null.
 */
#include "base/progress.h"

namespace Progress {

ProgressInterface* Current = nullptr;

void Begin(const std::string& title) {
    if (Current) Current->Begin(title);
}

void StartPhase(const std::string& message, unsigned total) {
    if (Current) Current->StartPhase(message, total);
}

}  // namespace Progress
