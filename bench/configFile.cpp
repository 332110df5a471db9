// Export and import of a 16 MB configuration, each against references made
// in the same iteration on a file of the same size: a plain copy (read and
// write in 1 MB blocks with stdio, then close), and reading the file into a
// freshly allocated vector.
//
// Reported: config_ms (WriteConfigurationFile or ImportConfiguration), copy_ms
// (the plain copy), ratio = config / copy; fresh_ms (the read into a fresh
// buffer), ratio_fresh = config / fresh. The export also makes the file
// durable (fsync) before it moves it into place, which the plain copy does
// not; copy_fsync_ms shows the copy with that same step, and ratio_fsync =
// config / copy_fsync compares like with like.

#include "model/configFile.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/operations.h"
#include "device/zolt.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Workspace {
    fs::path directory;
    std::unique_ptr<ZoltConfig> config = std::make_unique<ZoltConfig>();

    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-config-XXXXXX").string();
        if (mkdtemp(pattern.data())) directory = pattern;
        // Four files that fill a 16 MB Zolt, and actions in every slot.
        constexpr uint32_t Size = 4190208;
        ZoltConfig& c = *config;
        c.fileCapacity = LargestFileCapacity;
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> bytes(Size);
            uint32_t x = 12345u + i;
            for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
            FileRecord& r = c.files[i * 15];
            r.id = i;
            r.setName("clip" + std::to_string(i) + ".wav");
            r.SetFileData(bytes.data(), bytes.size());
        }
        for (const SlotAddress& s : CanonicalSlots())
            c.actions.at(s.row, s.slot).setMotorAction(1 + s.slot % 16);
    }
    ~Workspace() {
        std::error_code ignored;
        if (!directory.empty()) fs::remove_all(directory, ignored);
    }
    std::string file(const char* name) const { return (directory / name).string(); }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// The reference: a plain buffered copy.
bool CopyFile(const std::string& from, const std::string& to, bool durable) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        ok = ok && std::fwrite(buffer.data(), 1, n, out) == n;
    if (durable) ok = ok && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    std::fclose(in);
    return ok;
}

// The reference for reading: the whole file into a fresh vector.
bool ReadIntoFreshBuffer(const std::string& from) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(fs::file_size(from)));
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    std::fclose(in);
    benchmark::DoNotOptimize(bytes.data());
    return ok;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void Report(benchmark::State& state, double config, double copy, double fresh, double copyDurable) {
    const double runs = static_cast<double>(state.iterations());
    if (runs <= 0 || copy <= 0 || fresh <= 0) return;
    state.counters["config_ms"] = 1000 * config / runs;
    state.counters["copy_ms"] = 1000 * copy / runs;
    state.counters["fresh_ms"] = 1000 * fresh / runs;
    state.counters["copy_fsync_ms"] = 1000 * copyDurable / runs;
    state.counters["ratio"] = config / copy;
    state.counters["ratio_fresh"] = config / fresh;
    if (copyDurable > 0) state.counters["ratio_fsync"] = config / copyDurable;
    state.counters["MB"] = static_cast<double>(fs::file_size(workspace().file("export.qelconfig"))) / 1e6;
}

// Times one configuration operation on the file against a plain copy, a read
// into a fresh buffer and a copy flushed to disk, in the same iteration.
template <typename Operation>
void CompareWithCopy(benchmark::State& state, const std::string& file, Operation operation) {
    const std::string copy = workspace().file("copy.bin");
    double config = 0, plain = 0, fresh = 0, durable = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool done = operation();
        auto t1 = Clock::now();
        const bool copied = CopyFile(file, copy, false);
        auto t2 = Clock::now();
        const bool read = ReadIntoFreshBuffer(file);
        auto t3 = Clock::now();
        const bool copiedDurable = CopyFile(file, copy, true);
        auto t4 = Clock::now();
        if (!done || !copied || !read || !copiedDurable) {
            state.SkipWithError("the configuration or its copy failed");
            break;
        }
        config += Seconds(t0, t1);
        plain += Seconds(t1, t2);
        fresh += Seconds(t2, t3);
        durable += Seconds(t3, t4);
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, config, plain, fresh, durable);
}

void Export16MB(benchmark::State& state) {
    Workspace& work = workspace();
    const std::string target = work.file("export.qelconfig");
    CompareWithCopy(state, target, [&] {
        return WriteConfigurationFile(target, *work.config, 0xA216) == ExportStatus::Written;
    });
}

void Import16MB(benchmark::State& state) {
    Workspace& work = workspace();
    const std::string source = work.file("export.qelconfig");
    if (WriteConfigurationFile(source, *work.config, 0xA216) != ExportStatus::Written) {
        state.SkipWithError("the configuration could not be written");
        return;
    }
    CompareWithCopy(state, source, [&] {
        auto zolt = std::make_unique<Zolt>();
        zolt->workingConfig.fileCapacity = LargestFileCapacity;
        return ImportConfiguration(source, *zolt) == Result::Success;
    });
}

BENCHMARK(Export16MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Import16MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
