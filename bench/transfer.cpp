// File transfer throughput against the simulated Zolt.
//
// With the timing model on (every report exchange occupies its interface for a
// 1 ms USB frame, interfaces in parallel) each result is printed beside the
// protocol's own ceiling: 4 interfaces x 61 bytes per frame when writing (62
// when reading), plus the fixed waits the device demands (500 ms after creating
// a file and 500 ms after its last close). Those waits are recorded through the
// sleep seam instead of spent, and added to the measured time.
//
// With the timing model off, the CPU cost of one pass (one chunk on each of
// the four interfaces) is printed beside the cost of the bare report exchanges
// it consists of.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "base/sleep.h"
#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "simulator/simBus.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return bytes;
}

// A simulated Zolt on its own bus with a loaded Zolt object; waits are
// recorded, not spent.
struct Rig {
    explicit Rig(std::chrono::microseconds frame) {
        bus.addDevice();
        bus.frameTime = frame;
        previous = SetSleeper([this](unsigned ms) { waitedMs += ms; });
        DiscoverDevices();
        zolt.deviceIndex = 0;
        zolt.usbSerial = CommandChannel.slots[0].serial;
        LoadConfiguration(zolt);
    }
    ~Rig() {
        zolt.fileStore.CloseDataChannels();
        CloseAllDevices();
        SetSleeper(previous);
    }

    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    std::function<void(unsigned)> previous;
    uint64_t waitedMs = 0;
    Zolt zolt;
};

// The sizes of a full 16 MB configuration: fifteen files of 1 MiB and one of
// the rest, 16,773,120 bytes in all.
std::vector<uint32_t> FullConfiguration() {
    std::vector<uint32_t> sizes(15, 1u << 20);
    sizes.push_back(16773120u - 15u * (1u << 20));
    return sizes;
}

// Frames the data of a file needs: its largest portion in chunks.
uint64_t DataFrames(uint32_t size, uint32_t chunk) {
    uint32_t portion = ((size / 4096) + 1) / 4 * 4096;
    uint32_t largest = std::max(portion, size - 3 * portion);
    return (largest + chunk - 1) / chunk;
}

void Report(benchmark::State& state, uint64_t bytes, double seconds, double ceilingSeconds) {
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = bytes / seconds / 1e6;
    state.counters["ceiling_MB/s"] = bytes / ceilingSeconds / 1e6;
    state.counters["ratio"] = ceilingSeconds / seconds;
}

// Uploads (and, if download is set, then downloads) files of these sizes.
void RunFiles(benchmark::State& state, const std::vector<uint32_t>& sizes, bool download) {
    const auto frame = std::chrono::milliseconds(1);
    uint64_t bytes = 0;
    double ceiling = 0;
    for (uint32_t size : sizes) {
        bytes += size;
        ceiling += download ? DataFrames(size, 62) * 1e-3 : DataFrames(size, 61) * 1e-3 + 1.0;
    }
    for (auto _ : state) {
        Rig rig(frame);
        ZoltConfig& working = rig.zolt.workingConfig;
        for (size_t i = 0; i < sizes.size(); ++i) {
            FileRecord source;
            std::vector<uint8_t> content = Bytes(sizes[i], static_cast<uint32_t>(i));
            source.SetFileData(content.data(), content.size());
            source.setName("file" + std::to_string(i));
            working.AddFile(source);
        }
        if (download) {
            SaveConfiguration(rig.zolt);
            LoadConfiguration(rig.zolt);
        }
        rig.waitedMs = 0;
        auto start = Clock::now();
        // A single file moves through the store alone; a whole configuration
        // through the save or retrieval with all their other commands.
        ResultCode result;
        if (sizes.size() == 1)
            result = download ? DownloadFile(rig.zolt.fileStore, working.files[0])
                              : UploadFile(rig.zolt.fileStore, working.files[0]);
        else
            result = download ? RetrieveFiles(rig.zolt) : SaveConfiguration(rig.zolt);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count() + rig.waitedMs / 1000.0;
        if (result != 0) state.SkipWithError("transfer failed");
        if (download) {
            for (size_t i = 0; i < sizes.size(); ++i)
                if (!working.files[i].hasData() ||
                    *working.files[i].data != Bytes(sizes[i], static_cast<uint32_t>(i)))
                    state.SkipWithError("downloaded content differs");
        } else if (rig.bus.device(0).flash.files.size() != sizes.size()) {
            state.SkipWithError("device does not hold the files");
        }
        Report(state, bytes, seconds, ceiling);
    }
}

void BM_Upload1MiB(benchmark::State& state) {
    RunFiles(state, {1u << 20}, false);
}
void BM_Download1MiB(benchmark::State& state) {
    RunFiles(state, {1u << 20}, true);
}
void BM_SaveFull16MB(benchmark::State& state) {
    RunFiles(state, FullConfiguration(), false);
}
void BM_RetrieveFull16MB(benchmark::State& state) {
    RunFiles(state, FullConfiguration(), true);
}

// CPU cost per pass with the timing model off, beside the bare exchanges.
void BM_CpuPerPass(benchmark::State& state) {
    const bool reading = state.range(0) == 1;
    const uint32_t size = 4u << 20;
    std::vector<uint8_t> content = Bytes(size, 5);
    std::vector<uint8_t> back(size);
    double storeSeconds = 0, bareSeconds = 0;
    uint64_t passes = 0, exchanges = 0;
    for (auto _ : state) {
        Rig rig(std::chrono::microseconds(0));
        FileStore& store = rig.zolt.fileStore;
        if (reading) {
            FileRecord r;
            r.SetFileData(content.data(), content.size());
            r.id = 1;
            UploadFile(store, r);
            store.SetBuffer(back.data(), back.size());
            store.ReadStep(1);
        } else {
            store.SetBuffer(content.data(), content.size());
            store.total = size;
            store.WriteStep(1, "cpu");
        }
        auto start = Clock::now();
        uint8_t step;
        do {
            step = reading ? store.ReadStep(1) : store.WriteStep(1, "cpu");
            ++passes;
        } while (step == 0);
        storeSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        // The same number of report exchanges, written and read straight
        // through the HID seam.
        std::array<uint8_t, 64> report{};
        report[0] = reading ? Cmd::ReadChunk : Cmd::WriteChunk;
        report[1] = 1;
        report[2] = reading ? 0 : 61;
        if (reading) {
            for (int i = 0; i < store.channelCount; ++i) {
                std::array<uint8_t, 64> open{Cmd::OpenFile, 1, 1};
                my_hid_write(store.handles[i], open.data(), 64);
                hid::backend().read(store.handles[i], open.data(), 64, 0);
            }
        }
        uint64_t count = (size + 243) / 244;
        start = Clock::now();
        for (uint64_t p = 0; p < count; ++p) {
            for (int i = 0; i < 4; ++i) my_hid_write(store.handles[i], report.data(), 64);
            std::array<uint8_t, 64> answer;
            for (int i = 0; i < 4; ++i) hid::backend().read(store.handles[i], answer.data(), 64, 0);
        }
        bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        exchanges += count;
    }
    double perPass = storeSeconds / passes, bare = bareSeconds / exchanges;
    state.counters["us_per_pass"] = perPass * 1e6;
    state.counters["bare_us_per_pass"] = bare * 1e6;
    state.counters["ratio_to_bare"] = perPass / bare;
    state.counters["share_of_1ms_frame"] = perPass / 1e-3;
}

}  // namespace

BENCHMARK(BM_Upload1MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download1MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFull16MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveFull16MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuPerPass)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The frame model waits for each answer; a fine timer slack keeps the
    // wake-ups close to the frame boundary, as a USB host controller would.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
