// zoltsim-uhid: puts simulated Zolts on the kernel's HID stack. Each device
// becomes five uhid collections that the kernel exposes as /dev/hidrawN, so
// hidapi finds and talks to them exactly as it does to a Zolt on USB.
//
//   zoltsim-uhid [--control] [--simulate=DEVICES | DEVICES]
//
// DEVICES is the text of the application's --simulate option; with state=FILE
// the devices keep what they store in FILE between runs. With --control
// the program reads commands from standard input, one per line, and answers
// each with one line on standard output:
//
//   unplug N        removes device N's collections from the kernel   -> ok
//   plug N          puts them back; the device keeps what it stored  -> ok
//   count N CODE    requests with command CODE device N received on
//                   each of its collections (usage 0 to 4)           -> five numbers
//   clear N         forgets device N's request log                   -> ok
//   quit            ends the program                                 -> ok
//
// A device that reboots drops off the bus for a while, as a real one does.
// It prints "ready N" when the kernel has started all N devices. It ends on
// SIGINT or SIGTERM, when standard input closes in control mode, or on
// "quit", and removes its devices from the kernel as it goes.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/simBus.h"
#include "simulator/simFirmware.h"
#include "simulator/simOptions.h"
#include "simulator/simPersistence.h"
#include "simulator/simulatedZolt.h"
#include "uhidNode.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
}

using Clock = std::chrono::steady_clock;

// The kernel side of one simulated device.
struct Attachment {
    std::vector<std::unique_ptr<uhid::Node>> nodes;   // empty while off the bus
    bool detached = false;                            // unplugged on request
    std::optional<Clock::time_point> rebootAnswered;  // when a restart was asked for
};

// A device asked to restart stays on the bus this long first, so that its
// answer reaches the host before the device goes, as it does on USB: hidraw
// reports a vanished device as failed even while its last answer waits unread.
constexpr std::chrono::milliseconds RestartDelay{250};

class Simulator {
  public:
    // The devices of the options, with their preloaded or saved content.
    bool start(const sim::SimulateOptions& options, std::string& error) {
        if (!sim::StartSimulation(options, bus_, error)) return false;
        attachments_.resize(bus_.deviceCount());
        lastTick_ = Clock::now();
        return sync(error);
    }

    size_t deviceCount() const { return bus_.deviceCount(); }
    const sim::SimBus& bus() const { return bus_; }

    void unplugAll() {
        for (Attachment& attachment : attachments_) attachment.nodes.clear();
    }

    // Lets real time pass for the device models (a rebooting device drops off
    // the bus and comes back), then puts on the bus exactly the devices that
    // are plugged in and not detached.
    bool tick(std::string& error) {
        Clock::time_point now = Clock::now();
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick_).count();
        if (elapsed > 0) lastTick_ = now;
        for (size_t d = 0; d < attachments_.size(); ++d) {
            sim::SimulatedZolt& model = bus_.device(d);
            std::optional<Clock::time_point>& answered = attachments_[d].rebootAnswered;
            if (model.firmware.rebootRequested) {
                if (!answered) answered = now;
                if (now - *answered < RestartDelay) continue;
                // The restart begins now; its downtime counts from here.
                answered.reset();
                model.firmware.elapse(model, 0);
            } else if (elapsed > 0) {
                model.firmware.elapse(model, static_cast<unsigned>(elapsed));
            }
        }
        return sync(error);
    }

    // How long the event loop may sleep: briefly while a device's clock matters.
    int pollTimeoutMs() {
        for (size_t i = 0; i < bus_.deviceCount(); ++i) {
            const sim::SimFirmware& firmware = bus_.device(i).firmware;
            if (firmware.rebootRequested || firmware.rebooting) return 20;
        }
        return -1;
    }

    // Serves the kernel's events until every collection on the bus has started.
    bool waitUntilStarted(std::chrono::milliseconds limit, std::string& error) {
        auto deadline = Clock::now() + limit;
        while (!allStarted()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                error = "the kernel did not start the HID devices in time (is hid-generic loaded?)";
                return false;
            }
            if (stopRequested) {
                error = "stopped";
                return false;
            }
            if (!serve(-1, static_cast<int>(std::min<long>(left.count(), 100)), error) || !tick(error))
                return false;
        }
        return true;
    }

    // Waits for events on the collections (and on controlFd unless it is -1)
    // and serves the collections' events. Returns false when /dev/uhid fails.
    // controlReady tells whether the control descriptor has input.
    bool serve(int controlFd, int timeoutMs, std::string& error, bool* controlReady = nullptr) {
        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, uhid::Node*>> owners;
        if (controlFd >= 0) fds.push_back({controlFd, POLLIN, 0});
        for (size_t d = 0; d < attachments_.size(); ++d) {
            for (auto& node : attachments_[d].nodes) {
                fds.push_back({node->fd(), POLLIN, 0});
                owners.emplace_back(d, node.get());
            }
        }
        if (controlReady) *controlReady = false;
        int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) return true;
            error = std::string("poll failed: ") + std::strerror(errno);
            return false;
        }
        size_t first = controlFd >= 0 ? 1 : 0;
        if (controlFd >= 0 && fds[0].revents && controlReady) *controlReady = true;
        for (size_t i = first; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto [device, node] = owners[i - first];
            if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ||
                !node->handleEvent(bus_.device(device))) {
                error = "/dev/uhid failed for device " + std::to_string(device);
                return false;
            }
        }
        return true;
    }

    // Runs one control command; returns the answer line.
    std::string command(const std::string& line, bool& quit) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb.empty()) return "error: empty command";
        if (verb == "quit") {
            quit = true;
            return "ok";
        }
        size_t index = 0;
        if (!(in >> index) || index >= attachments_.size())
            return "error: expected a device number below " + std::to_string(attachments_.size());
        sim::SimulatedZolt& model = bus_.device(index);
        std::string error;
        if (verb == "unplug") {
            attachments_[index].detached = true;
            if (!sync(error)) return "error: " + error;
            return "ok";
        }
        if (verb == "plug") {
            attachments_[index].detached = false;
            if (!sync(error) || !waitUntilStarted(std::chrono::seconds(10), error)) return "error: " + error;
            return "ok";
        }
        if (verb == "clear") {
            model.requests.clear();
            return "ok";
        }
        if (verb == "count") {
            std::string codeText;
            in >> codeText;
            char* end = nullptr;
            unsigned long code = std::strtoul(codeText.c_str(), &end, 0);
            if (codeText.empty() || *end || code > 0xFF) return "error: expected a command code";
            int counts[uhid::Collections] = {};
            for (const sim::LoggedRequest& r : model.requests)
                if (r.bytes[0] == code && r.usage >= 0 && r.usage < uhid::Collections) ++counts[r.usage];
            std::string answer;
            for (int c : counts) answer += (answer.empty() ? "" : " ") + std::to_string(c);
            return answer;
        }
        return "error: unknown command \"" + verb + "\"";
    }

  private:
    bool sync(std::string& error) {
        for (size_t d = 0; d < attachments_.size(); ++d) {
            Attachment& attachment = attachments_[d];
            const sim::SimulatedZolt& model = bus_.device(d);
            bool onBus = model.plugged && !attachment.detached;
            if (!onBus) {
                attachment.nodes.clear();
                continue;
            }
            if (!attachment.nodes.empty()) continue;
            for (int usage = 0; usage < uhid::Collections; ++usage) {
                std::unique_ptr<uhid::Node> node =
                    uhid::Node::create(model.config, static_cast<int>(d), usage, error);
                if (!node) {
                    attachment.nodes.clear();
                    return false;
                }
                attachment.nodes.push_back(std::move(node));
            }
        }
        return true;
    }

    bool allStarted() const {
        for (const Attachment& attachment : attachments_)
            for (const auto& node : attachment.nodes)
                if (!node->started()) return false;
        return true;
    }

    sim::SimBus bus_;  // holds the device models; not installed as a backend
    std::vector<Attachment> attachments_;
    Clock::time_point lastTick_;
};

void usage(FILE* out) {
    std::fprintf(
        out,
        "Usage: zoltsim-uhid [--control] [--simulate=DEVICES | DEVICES]\n"
        "Puts simulated Zolts on /dev/uhid (needs the uhid and hid-generic modules and\n"
        "write access to /dev/uhid). DEVICES is described by the application's option:\n%s  --control\n"
        "      Read commands from standard input: unplug N, plug N, count N CODE,\n"
        "      clear N, quit.\n",
        sim::SimulateHelp);
}

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool control = false;
    std::string text;
    bool textGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--control") {
            control = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--simulate") {
            textGiven = true;
        } else if (arg.rfind("--simulate=", 0) == 0 && !textGiven) {
            text = arg.substr(11);
            textGiven = true;
        } else if (!arg.empty() && arg[0] != '-' && !textGiven) {
            text = arg;
            textGiven = true;
        } else {
            std::fprintf(stderr, "zoltsim-uhid: unexpected argument \"%s\"\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    sim::SimulateOptions options;
    std::string error;
    if (!sim::ParseSimulateOptions(text, options, error)) {
        std::fprintf(stderr, "zoltsim-uhid: %s\n", error.c_str());
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Simulator simulator;
    if (!simulator.start(options, error)) {
        std::fprintf(stderr, "zoltsim-uhid: %s\n", error.c_str());
        simulator.unplugAll();
        return 1;
    }
    if (!simulator.waitUntilStarted(std::chrono::seconds(10), error)) {
        std::fprintf(stderr, "zoltsim-uhid: %s\n", error.c_str());
        simulator.unplugAll();
        return 1;
    }
    if (control)
        answer("ready " + std::to_string(simulator.deviceCount()));
    else
        std::fprintf(stderr, "zoltsim-uhid: %zu simulated Zolt(s) on /dev/uhid; stop with Ctrl-C\n",
                     simulator.deviceCount());

    std::string pending;
    bool quit = false;
    int status = 0;
    while (!quit && !stopRequested) {
        bool controlReady = false;
        if (!simulator.serve(control ? STDIN_FILENO : -1, simulator.pollTimeoutMs(), error, &controlReady) ||
            !simulator.tick(error)) {
            std::fprintf(stderr, "zoltsim-uhid: %s\n", error.c_str());
            status = 1;
            break;
        }
        if (!controlReady) continue;
        char buffer[512];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the controlling program went away
        pending.append(buffer, static_cast<size_t>(got));
        size_t newline;
        while (!quit && (newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            answer(simulator.command(line, quit));
        }
    }
    simulator.unplugAll();
    if (!sim::SaveSimulation(options, simulator.bus(), error)) {
        std::fprintf(stderr, "zoltsim-uhid: %s\n", error.c_str());
        status = 1;
    }
    return status;
}
