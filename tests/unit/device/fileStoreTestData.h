// Test data for the file store tests: WAV and plain byte contents and records
// holding them (support/fileRecordData.h), and a progress reporter that
// records its calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"
#include "device/fileStore.h"
#include "simulator/simulatedZolt.h"
#include "support/fileRecordData.h"

namespace test {

class RecordingProgress : public Progress::ProgressInterface {
  public:
    struct Phase {
        std::string message;
        unsigned total;
        long advanced = 0;
    };
    std::vector<std::string> titles;
    std::vector<Phase> phases;
    int pauses = 0;
    int ends = 0;
    long strayAdvance = 0;  // advanced outside any phase

    RecordingProgress() : previous_(Progress::Current) { Progress::Current = this; }
    ~RecordingProgress() { Progress::Current = previous_; }

    void Begin(std::string title) override { titles.push_back(std::move(title)); }
    void StartPhase(std::string message, unsigned total) override {
        phases.push_back({std::move(message), total});
    }
    void Advance(int amount) override {
        if (phases.empty())
            strayAdvance += amount;
        else
            phases.back().advanced += amount;
    }
    void Pause() override { ++pauses; }
    void End() override { ++ends; }

  private:
    Progress::ProgressInterface* previous_;
};

}  // namespace test
