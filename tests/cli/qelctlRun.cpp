/*
 * Starts qelctl as a child process and turns what it did into a RunResult. A run passes through
 * Spawn, Wait and Collect: the child writes to capture files in the run's directory, and these are
 * read and deleted once it has ended, so Collect has to follow the wait. The terminal variant
 * reads stderr from a pseudo-terminal instead of a file. RunningQelctl splits the same steps
 * between its constructor and finish(), so that a test can act in between.
 */
#include "qelctlRun.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace test {

// A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same bytes
// on every run. Bits 16 to 23 are taken because the low bits repeat quickly. Seed 1 becomes
// 1103527590 and gives 198 first.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return bytes;
}
namespace {

// A file that cannot be opened reads as empty text, which is what leaves `out` empty when stdoutTo
// is set.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names for one run's captured output, distinct for runs side by side.
std::string CapturePath(const std::string& directory, const char* what) {
    // The process id separates test programs, the counter the runs within one.
    static std::atomic<int> counter{0};
    return directory + "/.qelctl-" + what + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// Starts qelctl under `timeout`, optionally through a shell; -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& directory,
            const RunOptions& options, const std::string& outPath, const std::string& errPath, int terminal) {
    std::vector<std::string> all{"timeout", "-s", "KILL", std::to_string(options.timeoutSeconds)};
    // The program becomes $0 and its arguments "$@", so none of them needs quoting. An ignored
    // signal stays ignored across exec.
    if (!options.shellSetup.empty())
        all.insert(all.end(),
                   {"/bin/sh", "-c", "trap '' XFSZ; " + options.shellSetup + "; exec \"$0\" \"$@\""});
    all.push_back(QELCTL_PROGRAM);
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Holds pointers into the strings of `all`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string& out = options.stdoutTo.empty() ? outPath : options.stdoutTo;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal >= 0)
        posix_spawn_file_actions_adddup2(&actions, terminal, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order. With the chdir last, a relative output path is opened from the
    // test's own directory, where Collect looks for it.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Retries a wait that a signal interrupted; a child ended by a signal gives -1.
int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult Collect(int status, const std::string& outPath, const std::string& errPath, bool keepErr) {
    RunResult result;
    result.status = status;
    result.out = ReadText(outPath);
    if (keepErr) result.err = ReadText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
}

}  // namespace

RunResult RunQelctl(const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options) {
    const std::string outPath = CapturePath(directory, "out"), errPath = CapturePath(directory, "err");
    const pid_t pid = Spawn(arguments, directory, options, outPath, errPath, -1);
    if (pid < 0) return {};
    const int status = Wait(pid);
    // "timeout" reports a run it had to kill with 128 + 9.
    return Collect(status == 137 ? -1 : status, outPath, errPath, true);
}

RunResult RunQelctlOnTerminal(const std::vector<std::string>& arguments, const std::string& directory) {
    RunResult result;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    const std::string outPath = CapturePath(directory, "out"), errPath = CapturePath(directory, "err");
    const pid_t pid = Spawn(arguments, directory, RunOptions{}, outPath, errPath, slave);
    ::close(slave);
    if (pid < 0) {
        ::close(master);
        return result;
    }
    // Drain the terminal while the program writes, until it closes its end.
    std::string shown;
    char buffer[4096];
    // The parent has closed its copy of the slave end; with that open, the read would never report
    // the end.
    for (;;) {
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0)
            shown.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the program's side is closed
    }
    ::close(master);
    // Waiting before the terminal is drained could hang, with the program blocked on a full
    // terminal buffer.
    const int status = Wait(pid);
    result = Collect(status == 137 ? -1 : status, outPath, errPath, false);
    result.err = shown;
    return result;
}

RunningQelctl::RunningQelctl(const std::vector<std::string>& arguments, const std::string& directory,
                             const RunOptions& options)
    : outPath_(CapturePath(directory, "out")), errPath_(CapturePath(directory, "err")) {
    pid_ = Spawn(arguments, directory, options, outPath_, errPath_, -1);
    // A failed start counts as ended, so waitpid is never called with -1, which would wait for any
    // child.
    ended_ = pid_ < 0;
}

RunningQelctl::~RunningQelctl() {
    finish();
}

bool RunningQelctl::running() {
    if (ended_) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    // The child is reaped now and cannot be waited for again, so its status is kept for finish().
    ended_ = true;
    status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

void RunningQelctl::signal(int number) {
    // The system may reuse the pid of a reaped child, so nothing is sent after the end.
    if (!ended_ && pid_ > 0) ::kill(pid_, number);
}

RunResult RunningQelctl::finish() {
    if (!ended_) {
        status_ = Wait(pid_);
        ended_ = true;
    }
    // An empty path marks a result already handed out; a further call, such as the destructor's,
    // gets a default one.
    if (outPath_.empty()) return {};
    RunResult result = Collect(status_ == 137 ? -1 : status_, outPath_, errPath_, true);
    outPath_.clear();
    return result;
}

}  // namespace test
