// GUI cost of a save: the same save of a new file, once through the progress
// dialog and once with the progress pointer null, timed per transfer pass.
// Needs an X display: xvfb-run -a build/bench/bench_guiSave
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "base/progress.h"
#include "base/sleep.h"
#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "model/zoltConfig.h"
#include "simulator/simBus.h"
#include "ui/progressUI.h"

namespace {

// Holds running sums, not averages. Save adds one call's totals at a time, so a benchmark the
// library calls repeatedly, as it may under MinTime, is weighted by its passes, and the division
// waits for printRatio.
struct Timing {
    double seconds = 0;
    double passes = 0;
};
// Keyed by the string each BENCHMARK_CAPTURE hands to Save. main looks up the same strings, and a
// key that differs makes printRatio drop its line without a message.
std::map<std::string, Timing> timings;

// The content repeats every 256 bytes, since the cast keeps i * 13 modulo 256: byte 20 holds 260 -
// 256 = 4.
FileRecord newFile(uint32_t bytesCount) {
    FileRecord r;
    r.setName("Bench");
    std::vector<uint8_t> bytes(bytesCount);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    r.SetFileData(bytes.data(), bytes.size());
    r.sampleRate = 22050;
    r.bits = 16;
    return r;
}

void Save(benchmark::State& state, const std::string& key, bool withDialog,
          std::chrono::microseconds frameTime, uint32_t fileBytes) {
    sim::SimBus bus;
    // Declared after bus, so it is destroyed first, while the bus it refers to still exists.
    sim::ScopedBackend installed(bus);
    bus.addDevice();
    bus.frameTime = frameTime;
    auto previousSleeper = SetSleeper([](unsigned) {});  // the phase-end pauses are not GUI cost
    CloseAllDevices();
    DiscoverDevices();
    Zolt zolt;
    zolt.deviceIndex = 0;
    zolt.usbSerial = CommandChannel.slots[0].serial;
    if (LoadConfiguration(zolt) != Result::Success) {
        state.SkipWithError("the simulated Zolt did not load");
        return;
    }
    int channels = zolt.fileStore.channelCount;
    // Built in both modes, outside the timed part. Only the pointer below decides whether the save
    // reports to it.
    ProgressUI progress;
    Progress::Current = withDialog ? &progress : nullptr;
    const FileRecord file = newFile(fileBytes);
    // The cast keeps the division from truncating before ceil, so a partly filled last chunk
    // counts. With 61-byte chunks, 262144 bytes give 4298 chunks, which is 1075 passes over four
    // channels.
    double chunks = std::ceil(static_cast<double>(fileBytes) / WriteChunkBytes);
    double seconds = 0;

    for (auto _ : state) {
        state.PauseTiming();
        // Erasing comes before the load so that the load reads an emptied device, and the file
        // added afterwards is new to it in every iteration. None of this is timed.
        bus.device(0).flash.eraseAll();
        LoadConfiguration(zolt);
        zolt.workingConfig.AddFile(file);
        size_t before = bus.device(0).requests.size();
        state.ResumeTiming();

        // This separate clock covers Begin to End, so opening and closing the dialog count as GUI
        // cost. The us_per_pass figure and the closing ratios come from it, not from the library's
        // own timer.
        auto start = std::chrono::steady_clock::now();
        Progress::Begin("Save Configuration");
        ResultCode result = SaveConfiguration(zolt);
        if (Progress::Current) Progress::Current->End();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        if (result != Result::Success) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(bus.device(0).requests.size() - before);
        state.ResumeTiming();
    }
    // A pass sends one chunk on each data interface in use.
    double passes = std::ceil(chunks / std::max(1, channels)) * static_cast<double>(state.iterations());
    // passes covers the whole run, as seconds does, so it is divided by the iterations here but
    // used undivided for us_per_pass.
    state.counters["passes"] = passes / static_cast<double>(state.iterations());
    state.counters["us_per_pass"] = seconds * 1e6 / passes;
    state.counters["dialog_updates"] =
        static_cast<double>(progress.Updates()) / static_cast<double>(state.iterations());
    Timing& t = timings[key];
    t.seconds += seconds;
    t.passes += passes;

    // The dialog is a local of this function, so the global pointer must be cleared before it goes
    // out of scope.
    Progress::Current = nullptr;
    SetSleeper(previousSleeper);
    CloseAllDevices();
}

constexpr auto Usb = std::chrono::microseconds(1000);
// With no simulated frame time to wait for, the dialog's processor cost is no longer hidden behind
// the transfer.
constexpr auto NoTiming = std::chrono::microseconds(0);
// Each size is saved once silently and once through the dialog.
BENCHMARK_CAPTURE(Save, SilentUsb256k, "silent-usb-256k", false, Usb, 256 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Save, DialogUsb256k, "dialog-usb-256k", true, Usb, 256 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Save, SilentUsb1M, "silent-usb-1m", false, Usb, 1024 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Save, DialogUsb1M, "dialog-usb-1m", true, Usb, 1024 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Save, SilentUsb4M, "silent-usb-4m", false, Usb, 4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Save, DialogUsb4M, "dialog-usb-4m", true, Usb, 4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Save, SilentCpu256k, "silent-cpu-256k", false, NoTiming, 256 * 1024)
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Save, DialogCpu256k, "dialog-cpu-256k", true, NoTiming, 256 * 1024)
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Uses find, not indexing, so a benchmark left out by a command-line filter adds no empty entry
// and its comparison is skipped. For example, 1020 us against 1000 us per pass prints 1.020x.
void printRatio(const char* label, const std::string& dialog, const std::string& silent) {
    auto d = timings.find(dialog), s = timings.find(silent);
    if (d == timings.end() || s == timings.end() || d->second.passes == 0 || s->second.passes == 0) return;
    double withDialog = d->second.seconds * 1e6 / d->second.passes;
    double without = s->second.seconds * 1e6 / s->second.passes;
    std::printf("%-40s %9.3f us/pass with dialog, %9.3f us/pass silent: %.3fx\n", label, withDialog, without,
                withDialog / without);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before wxEntryStart, which initialises this instance. wxEntryCleanup deletes it,
    // so there is no delete here.
    wxApp::SetInstance(new wxApp);
    // The toolkit sees only the program name, which leaves the benchmark flags in argv for
    // benchmark::Initialize.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "Cannot initialise wxWidgets (is there an X display?)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nGUI cost of a save per transfer pass (goal: at most 1.05x with USB timing)\n");
    // Has to follow the benchmark run, which fills timings. The dialog key goes first because it
    // is the numerator of the ratio.
    printRatio("256 KB file, USB timing (1 ms frames):", "dialog-usb-256k", "silent-usb-256k");
    printRatio("1 MB file, USB timing (1 ms frames):", "dialog-usb-1m", "silent-usb-1m");
    printRatio("4 MB file, USB timing (1 ms frames):", "dialog-usb-4m", "silent-usb-4m");
    printRatio("256 KB file, no device timing (CPU only):", "dialog-cpu-256k", "silent-cpu-256k");
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
