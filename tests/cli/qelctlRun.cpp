#include "qelctlRun.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace test {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

RunResult Run(const std::vector<std::string>& arguments, const std::string& directory, bool terminal) {
    RunResult result;
    const std::string outPath = directory + "/.qelctl-out";
    const std::string errPath = directory + "/.qelctl-err";
    std::vector<std::string> all{QELCTL_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1, slave = -1;
    if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal) {
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (terminal) ::close(slave);
    if (spawned != 0) {
        if (terminal) ::close(master);
        return result;
    }
    if (terminal) {
        // Drain the terminal while the program writes, until it closes its end.
        char buffer[4096];
        for (;;) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) result.err.append(buffer, static_cast<size_t>(got));
            else if (got < 0 && errno == EINTR) continue;
            else break;  // EIO once the program's side is closed
        }
        ::close(master);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadText(outPath);
    if (!terminal) result.err = ReadText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
}

}  // namespace

RunResult RunQelctl(const std::vector<std::string>& arguments, const std::string& directory) {
    return Run(arguments, directory, false);
}

RunResult RunQelctlOnTerminal(const std::vector<std::string>& arguments, const std::string& directory) {
    return Run(arguments, directory, true);
}

}  // namespace test
