/*
 * Puts a recording sleeper in place of the current one for the object's lifetime, and keeps copies
 * of logged commands.
 */
#include "support/recorders.h"

#include <algorithm>
#include <numeric>

#include "base/sleep.h"

namespace test {

// The installed function holds this, so nested recorders must end in reverse order.
RecordingSleeper::RecordingSleeper()
    : previous_(SetSleeper([this](unsigned ms) { waits.push_back(ms); })) {}

RecordingSleeper::~RecordingSleeper() { SetSleeper(previous_); }

unsigned RecordingSleeper::total() const { return std::accumulate(waits.begin(), waits.end(), 0u); }

void RecordingLogger::LogCommand(const uint8_t* request, const uint8_t* response, int result) {
    Command c;
    // Both buffers must hold at least 64 bytes.
    std::copy(request, request + 64, c.request.begin());
    std::copy(response, response + 64, c.response.begin());
    c.result = result;
    commands.push_back(c);
}

}  // namespace test
