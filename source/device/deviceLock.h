// One program at a time per Zolt. Every open handle of a device node gets a
// copy of each answer, so two programs talking to one Zolt would read each
// other's answers. A program therefore holds an exclusive flock(2) on the
// Zolt's command interface node itself while it has the Zolt open: every
// program that can open the node (any user, root included) sees the lock, no
// folder anyone else controls is involved, and the lock goes away with the
// program, even when it crashes.
#pragma once

#include <string>

namespace DeviceLock {

// The program that holds a lock, where the system tells (/proc/locks and the
// holder's /proc entry).
struct Holder {
    std::string program;  // empty when unknown
    long pid = 0;         // 0 when unknown
};

enum class Outcome {
    Acquired,     // this program holds the lock now
    HeldByOther,  // another program holds it; holder says which
    Unavailable,  // no lock can be kept; error says why (the device may still be opened)
    Refused,      // the device must not be opened; error says why
};

struct Result {
    Outcome outcome = Outcome::Unavailable;
    std::string name;   // Acquired: what to give back to Release
    Holder holder;      // HeldByOther
    std::string error;  // Unavailable, Refused
};

// Locks the device node at path without waiting. Inside one program the same
// node may be taken again; each Acquired needs one Release of its name.
Result Acquire(const std::string& nodePath);
// Gives back one Acquired; the last one unlocks.
void Release(const std::string& name);
// True while this program holds the lock of that name.
bool Holds(const std::string& name);

// Locks an open file without waiting: true when locked, false with
// `holder` filled when another open file holds it (error empty), or with
// error set when it cannot be locked at all.
bool LockFile(int fd, Holder& holder, std::string& error);
// Who holds the flock on the file open as fd, as far as the system tells.
Holder FindHolder(int fd);

// This program's name, for messages.
const std::string& ProgramName();

}  // namespace DeviceLock
