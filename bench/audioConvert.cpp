// Converting one minute of stereo 44.1 kHz 16-bit audio to each quality
// preset, against the sox command-line program doing the same conversion
// (rate, then channels, no dither) in the same run.
//
// Reported per preset: library_ms (ConvertAudioFile), sox_cli_ms (the sox
// program, process start included) and ratio = library / sox program.
//
// Then the memory a conversion takes whatever its source promises: the peak
// resident size of a process converting a source whose output would grow to
// 17.6 MB (seven minutes at 1000 Hz, which the conversion stops at the
// largest file a Zolt holds), against one converting the minute above.
// Reported: stopped_peak_mb, minute_peak_mb and ratio = stopped / minute.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audioConversion.h"
#include "base/text.h"
#include "support/process.h"

namespace {

struct Workspace {
    std::filesystem::path directory;
    std::string source;
    bool ready = false;

    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-bench-audio-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        directory = pattern;
        source = (directory / "minute.wav").string();
        // A sweep with a little noise, so the resampler has real work.
        ready = test::RunProgram({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "60", "sine",
                     "100-8000", "whitenoise", "vol", "0.5"});
    }
    ~Workspace() {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

using Clock = std::chrono::steady_clock;

void ConvertMinute(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    Workspace& work = workspace();
    if (!work.ready) {
        state.SkipWithError("the sox program could not make the source file");
        return;
    }
    const AudioQualityPreset format = QualityPreset(preset);
    const std::string cliOutput = (work.directory / "cli.wav").string();
    const std::vector<std::string> cli = {"sox",
                                          "-q",
                                          "-D",
                                          work.source,
                                          "-t",
                                          "wav",
                                          "-b",
                                          std::to_string(format.bitsPerSample),
                                          cliOutput,
                                          "rate",
                                          std::to_string(format.sampleRate),
                                          "channels",
                                          "1"};
    double library = 0, program = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::wstring output;
        bool converted = ConvertAudioFile(ToWide(work.source), preset, output);
        auto middle = Clock::now();
        bool ran = test::RunProgram(cli);
        auto end = Clock::now();
        if (!converted || !ran) {
            state.SkipWithError(converted ? "the sox program failed" : "ConvertAudioFile failed");
            break;
        }
        std::filesystem::remove(ToNarrow(output));
        const double libraryTime = std::chrono::duration<double>(middle - start).count();
        library += libraryTime;
        program += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(libraryTime);
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0 && program > 0) {
        state.counters["library_ms"] = 1000 * library / runs;
        state.counters["sox_cli_ms"] = 1000 * program / runs;
        state.counters["ratio"] = library / program;
    }
    state.SetLabel(ToNarrow(QualityPresetLabel(preset)));
}

BENCHMARK(ConvertMinute)
    ->DenseRange(0, AudioQualityPresetCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The peak resident size, in MB, of a child process that runs one conversion;
// negative when the child did not get through it as expected.
double ConversionPeakMb(const std::string& source, bool expectConverted) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::wstring output;
        const bool converted = ConvertAudioFile(ToWide(source), 3, output);
        if (converted) std::filesystem::remove(ToNarrow(output));
        _exit(converted == expectConverted ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ConversionMemory(benchmark::State& state) {
    Workspace& work = workspace();
    const std::string slow = (work.directory / "slow.wav").string();
    if (!work.ready || !test::RunProgram({"sox", "-q", "-n", "-r", "1000", "-c", "1", "-b", "8", slow,
                                          "synth", "420", "sine", "50-400"})) {
        state.SkipWithError("the sox program could not make the source files");
        return;
    }
    double stopped = 0, minute = 0;
    for (auto _ : state) {
        stopped = ConversionPeakMb(slow, false);
        minute = ConversionPeakMb(work.source, true);
        if (stopped < 0 || minute < 0) {
            state.SkipWithError("a conversion did not end as expected");
            break;
        }
    }
    state.counters["stopped_peak_mb"] = stopped;
    state.counters["minute_peak_mb"] = minute;
    if (minute > 0) state.counters["ratio"] = stopped / minute;
}

BENCHMARK(ConversionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
