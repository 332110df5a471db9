// Start-up time and memory of the window against a bare frame: both are
// started in turn on the same X display, each timed from its start to the
// moment its first top-level window is mapped, and its resident memory read
// once it has settled. Prints the medians and their differences.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_startup [runs]
//
// The window runs with a simulated Zolt (`qel --simulate`); both programs are
// found beside this one in the build folder.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Sample {
    double seconds = 0;
    double residentMB = 0;
};

// The process id a top-level window belongs to (_NET_WM_PID), or 0.
pid_t WindowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

double ResidentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

int NoErrors(Display*, XErrorEvent*) {
    return 0;
}

// Starts the program and waits for one of its top-level windows to be mapped.
std::optional<Sample> Measure(Display* display, std::vector<std::string> args) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const auto start = Clock::now();
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;

    std::optional<Sample> sample;
    const auto deadline = start + std::chrono::seconds(30);
    while (!sample && Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                WindowPid(display, event.xmap.window) == child) {
                sample = Sample{std::chrono::duration<double>(Clock::now() - start).count(), 0};
                break;
            }
        }
        if (!sample) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (sample) {
        // What it holds once the first paint and the start-up timers are done.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sample->residentMB = ResidentMB(child);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XSelectInput(display, root, NoEventMask);
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string bare = (here / "bench_bareFrame").string();
    const std::string window = (here.parent_path() / "source/application/qel").string();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no X display (run it under xvfb-run)\n");
        return 1;
    }
    XSetErrorHandler(NoErrors);
    std::vector<double> bareTime, bareMemory, windowTime, windowMemory;
    // One uncounted start of each first: the first program on a fresh X
    // server also pays for the server's and the caches' own set-up.
    for (int i = -1; i < runs; ++i) {
        // Alternating, so a slower stretch of the machine falls on both.
        const auto b = Measure(display, {bare});
        const auto w = Measure(display, {window, "--simulate"});
        if (!b || !w) {
            std::fprintf(stderr, "bench_startup: %s did not show a window within 30 s\n",
                         !b ? bare.c_str() : window.c_str());
            return 1;
        }
        std::printf("%s %d: bare %.3f s %.1f MB, window %.3f s %.1f MB\n", i < 0 ? "warm-up" : "run", i + 1,
                    b->seconds, b->residentMB, w->seconds, w->residentMB);
        if (i < 0) continue;
        bareTime.push_back(b->seconds);
        bareMemory.push_back(b->residentMB);
        windowTime.push_back(w->seconds);
        windowMemory.push_back(w->residentMB);
    }
    const double bt = Median(bareTime), wt = Median(windowTime);
    const double bm = Median(bareMemory), wm = Median(windowMemory);
    std::printf("median of %d: bare frame %.3f s %.1f MB, window %.3f s %.1f MB\n", runs, bt, bm, wt, wm);
    std::printf("difference: %+.3f s, %+.1f MB\n", wt - bt, wm - bm);
    XCloseDisplay(display);
    return 0;
}
