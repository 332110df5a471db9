#include "device/immediateCommand.h"

#include "device/protocol.h"
#include "device/zolt.h"
#include "model/actionTable.h"

namespace {

constexpr int RunStateByte = 62;  // in the answer to Read run state: non-zero while a script runs
constexpr uint8_t StopScript = 0xFF;
constexpr int PlayOnce = 1;     // sound action
constexpr int RestartPlay = 1;  // its first parameter: start over when already playing

}  // namespace

ResultCode ExecuteActionNow(const Zolt& zolt, const Action& action) {
    CommandPacket packet(zolt.deviceIndex, Cmd::ExecuteAction);
    packet.append(action.encode());
    return Transact(packet);
}

ResultCode PlayFileNow(const Zolt& zolt, int fileId) {
    Action action;
    action.setSoundAction(PlayOnce);
    action.soundParams[0].value = RestartPlay;
    action.soundFile = fileId;
    return ExecuteActionNow(zolt, action);
}

ResultCode PressRemoteButton(const Zolt& zolt, uint8_t clickCode) {
    CommandPacket packet(zolt.deviceIndex, Cmd::RemoteButton);
    packet.append(clickCode);
    return Transact(packet);
}

ResultCode ToggleScript(const Zolt& zolt, int fileId, bool& started) {
    CommandPacket state(zolt.deviceIndex, Cmd::ReadRunState);
    ResultCode result = Transact(state);
    // A run state that could not be read counts as no script running, so the
    // press still tries to run the file.
    const bool running = result == Result::Success && state.response[RunStateByte] != 0;
    CommandPacket run(zolt.deviceIndex, Cmd::RunScript);
    run.append(running ? StopScript : static_cast<uint8_t>(fileId));
    const ResultCode runResult = Transact(run);
    started = !running;
    return result != Result::Success ? result : runResult;
}
