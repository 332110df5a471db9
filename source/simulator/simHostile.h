// A bus of simulated Zolts whose answers a script rewrites on their way to
// the host: a hostile or broken device, for fuzzing the host side. Each
// answer the host reads takes one step of the script (a read that finds no
// answer takes none); once the script is used up, answers arrive as the
// simulated devices give them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "simulator/simBus.h"

namespace sim {

// One script step is a control byte, by its value modulo 9:
//   0-2  the answer as the device gives it
//   3    nothing arrives this time (the answer stays pending)
//   4    the read fails
//   5    the answer with patched bytes: a count byte (1-4 patches) and that
//        many pairs of offset (modulo 64) and value
//   6    an answer of the next 64 script bytes (zeros past the script's end)
//   7    the answer without the echo bit
//   8    every device is unplugged
class HostileBus : public SimBus {
  public:
    void setScript(const uint8_t* data, size_t size);
    bool scriptUsedUp() const { return at_ >= script_.size(); }

    int read(hid::Device* device, uint8_t* data, size_t length, int timeoutMs) override;
    void close(hid::Device* device) override;

  private:
    uint8_t next() { return at_ < script_.size() ? script_[at_++] : 0; }

    std::vector<uint8_t> script_;
    size_t at_ = 0;
    // Answers taken from a collection and held back by a silent step.
    std::map<hid::Device*, std::vector<uint8_t>> held_;
};

}  // namespace sim
