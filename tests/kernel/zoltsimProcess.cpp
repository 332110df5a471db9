/*
 * Drives a child process over two pipes, with one text line per command and one line per answer.
 * start connects the pipes to the child's standard input and output and blocks until its ready
 * line arrives. After that, command writes a line and readLine collects the answer, keeping any
 * bytes past the newline in buffered_ for the next call. Answers carry no identification, so
 * commands must be sent one at a time. stop ends the child and resets the state.
 */
#include "zoltsimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace kerneltest {
namespace {

using Clock = std::chrono::steady_clock;

// Waits up to timeoutMs for the child to end; true when it has.
bool waitForExit(pid_t pid, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // 0 means the child is still running. An error other than EINTR means there is no child
        // left to wait for, which counts as ended.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

ZoltsimProcess::~ZoltsimProcess() {
    stop();
}

bool ZoltsimProcess::start(const std::string& program, const std::string& devices, std::string& error) {
    int in[2], out[2];
    // dup2 clears close-on-exec on the child's standard streams, while its other pipe ends close
    // at execv. The child can thus see end of input once the parent closes toChild_.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::string simulate = "--simulate=" + devices;
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        const char* argv[] = {program.c_str(), "--control", simulate.c_str(), nullptr};
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        // Leaves without running the exit handlers copied from the parent. The parent then reads
        // end of file and start fails.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Set before the first readLine, which needs fromChild_, and before stop, which needs all
    // three.
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];

    std::string line = readLine(60000);
    if (line.rfind("ready ", 0) != 0) {
        error = "zoltsim-uhid did not get ready (it said \"" + line + "\")";
        stop();
        return false;
    }
    return true;
}

void ZoltsimProcess::stop() {
    // Makes a repeated call do nothing, as when the destructor follows an explicit stop.
    if (pid_ <= 0) return;
    static const char quit[] = "quit\n";
    if (::write(toChild_, quit, sizeof quit - 1) < 0) {
        // It has gone already; waitpid below collects it.
    }
    ::close(toChild_);
    if (!waitForExit(pid_, 10000)) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(pid_, 5000)) {
            ::kill(pid_, SIGKILL);
            waitForExit(pid_, 5000);
        }
    }
    ::close(fromChild_);
    pid_ = -1;
    toChild_ = fromChild_ = -1;
    buffered_.clear();
}

std::string ZoltsimProcess::readLine(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        // Recomputed on every pass, so interruptions and partial lines don't extend the total
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return "";
        pollfd fd{fromChild_, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return "";
        char chunk[256];
        ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file: the child has closed its output.
        if (got <= 0) return "";
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}

std::string ZoltsimProcess::command(const std::string& line, int timeoutMs) {
    if (pid_ <= 0) return "";
    std::string text = line + "\n";
    if (::write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    return readLine(timeoutMs);
}

std::array<int, 5> ZoltsimProcess::count(int device, int code) {
    std::array<int, 5> counts;
    counts.fill(-1);
    std::istringstream answer(command("count " + std::to_string(device) + " " + std::to_string(code)));
    // Parsed apart from counts, so a short answer such as "3 1" returns five times -1 rather than
    // a partial result.
    std::array<int, 5> parsed{};
    for (int& n : parsed)
        if (!(answer >> n)) return counts;
    return parsed;
}

}  // namespace kerneltest
