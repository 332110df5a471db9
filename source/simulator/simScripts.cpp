// Simulated Zolt: running a script file. One script runs at a time; the run
// state answer tells whether one does.
#include "device/protocol.h"
#include "simulator/simulatedZolt.h"

namespace sim {

namespace {

constexpr uint8_t StopScript = 0xFF;
constexpr int RunStateByte = 62;

// Run state: byte 62 is non-zero while a script runs, byte 61 its file id.
void readRunState(SimulatedZolt& zolt, const Report&, Report& answer, int) {
    if (zolt.runningScript >= 0) {
        answer[RunStateByte - 1] = static_cast<uint8_t>(zolt.runningScript);
        answer[RunStateByte] = 1;
    }
}

// Byte 1: the file id to run, or 0xFF to stop. A file the flash does not hold
// runs nothing.
void runScript(SimulatedZolt& zolt, const Report& request, Report&, int) {
    if (request[1] == StopScript)
        zolt.runningScript = -1;
    else if (zolt.flash.find(request[1]))
        zolt.runningScript = request[1];
}

}  // namespace

void RegisterScriptCommands(CommandTable& table) {
    table.add(Cmd::ReadRunState, readRunState);
    table.add(Cmd::RunScript, runScript);
}

}  // namespace sim
