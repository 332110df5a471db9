// Memory of the undo history: 100 steps of every kind over a configuration
// holding 16 MB of files, against the reference of the files themselves
// measured in the same run (a history that copied them would cost at least
// that much per step).
//
// Reported: history_MB (heap the 100 steps take, from glibc's allocation
// counters), files_MB (heap the files' contents take), ratio = history /
// files, step_KB = history per step.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "model/products.h"
#include "model/undoHistory.h"
#include "model/zoltConfig.h"

namespace {

size_t HeapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return bytes;
}

void UndoHistoryMemory(benchmark::State& state) {
    double history = 0, files = 0;
    for (auto _ : state) {
        const size_t start = HeapInUse();
        auto working = std::make_unique<ZoltConfig>();
        working->fileCapacity = LargestFileCapacity;
        // Four files that fill a 16 MB Zolt.
        for (int i = 0; i < 4; ++i) {
            FileRecord r;
            r.setName("clip" + std::to_string(i) + ".wav");
            r.setContent(Bytes(4190208, 77u + i));
            working->AddFile(r);
        }
        const size_t withFiles = HeapInUse();

        UndoHistory undo;
        undo.reset(*working, false);
        for (int step = 0; step < 100; ++step) {
            ZoltConfig& c = *working;
            switch (step % 5) {
                case 0:
                    c.actions.at(step % ActionRows, step % RemoteEvents).setMotorAction(1 + step % 16);
                    undo.record(L"Edit Action", c, false);
                    break;
                case 1:
                    c.files[step % 4].setRole(1 + step % 28);
                    undo.record(L"File Attributes", c, false);
                    break;
                case 2:
                    c.motors[step % MotorCount].acceleration = step % 16;
                    undo.record(L"Motor Settings", c, false);
                    break;
                case 3:
                    c.bassLevel = step % 12;
                    undo.record(L"Settings", c, false);
                    break;
                default:
                    c.startupBrightness[step % LightChannels] = step;
                    undo.record(L"Startup Brightness", c, false);
                    break;
            }
        }
        const size_t withHistory = HeapInUse();
        if (undo.stepCount() != 100) {
            state.SkipWithError("a step was not recorded");
            break;
        }
        benchmark::DoNotOptimize(undo.current());
        history += static_cast<double>(withHistory - withFiles);
        files += static_cast<double>(withFiles - start);
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs <= 0 || files <= 0) return;
    state.counters["history_MB"] = history / runs / 1e6;
    state.counters["files_MB"] = files / runs / 1e6;
    state.counters["ratio"] = history / files;
    state.counters["step_KB"] = history / runs / 100 / 1e3;
}
BENCHMARK(UndoHistoryMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
