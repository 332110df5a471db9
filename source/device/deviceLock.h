// One program at a time per Zolt. Every open handle of a device node gets a
// copy of each answer, so two programs talking to one Zolt would read each
// other's answers. A program therefore holds a lock per device, a file in the
// user's runtime folder locked with flock(2), while it has the device open;
// the lock goes away with the program, even when it crashes, and the file
// names the program that holds it.
#pragma once

#include <string>

namespace DeviceLock {

// The program that holds a lock, as its lock file records it.
struct Holder {
    std::string program;  // empty when the file names none (yet)
    long pid = 0;         // 0 when unknown
};

enum class Outcome {
    Acquired,     // this program holds the lock now
    HeldByOther,  // another program holds it; holder says which
    Unavailable,  // no lock can be kept here; error says why
};

struct Result {
    Outcome outcome = Outcome::Unavailable;
    Holder holder;      // HeldByOther
    std::string error;  // Unavailable
};

// Takes the lock called name (letters, digits, '.', '_' and '-' only)
// without waiting. Inside one program the same name may be taken again; each
// Acquired needs one Release.
Result Acquire(const std::string& name);
// Gives back one Acquired of name; the last one unlocks.
void Release(const std::string& name);
// True while this program holds name.
bool Holds(const std::string& name);

// The name recorded in lock files for this program; the executable's name
// unless set.
void SetProgramName(const std::string& program);
const std::string& ProgramName();

// The folder lock files go into: $XDG_RUNTIME_DIR when it is an absolute
// path, else a folder qel-<uid> in the temporary folder that this user owns
// and no one else may enter. Empty with error set when neither can be used.
std::string Folder(std::string& error);

}  // namespace DeviceLock
