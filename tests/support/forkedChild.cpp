/*
 * Forks a child that shares two pipes with the test, one for each direction. Lines from Tell reach
 * Hear, and a byte from Release, or the closing of the pipe by Finish, ends WaitForParent. The
 * child runs on its own copy of the object, in which pid_ stays -1.
 */
#include "support/forkedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace test {

ForkedChild::ForkedChild(std::function<void(ForkedChild&)> body) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    // Each side closes the ends it does not use. If the child kept down[1], its read would never
    // see the end of input.
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        toChild_ = down[0];  // the child reads what the test sends
        fromChild_ = up[1];  // and writes what the test hears
        body(*this);
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    pid_ = pid;
    toChild_ = down[1];
    fromChild_ = up[0];
}

ForkedChild::~ForkedChild() {
    Finish();
}

std::string ForkedChild::Hear() {
    while (true) {
        size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        // One read may bring several lines: of "a\nb\n" the first call returns "a" and leaves
        // "b\n" in buffered_.
        char chunk[128];
        ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return "";
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}

void ForkedChild::Release() {
    if (toChild_ >= 0 && ::write(toChild_, "\n", 1) != 1) {
        // The child has gone; Finish collects it.
    }
}

int ForkedChild::Finish() {
    if (pid_ <= 0) return -1;
    // Closing before the wait lets a child blocked in WaitForParent read end of input and go on.
    if (toChild_ >= 0) ::close(toChild_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (fromChild_ >= 0) ::close(fromChild_);
    // With pid_ reset, the destructor does nothing after Finish or Kill.
    pid_ = -1;
    toChild_ = fromChild_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ForkedChild::Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Finish();
}

void ForkedChild::Tell(const std::string& line) {
    std::string text = line + "\n";
    if (::write(fromChild_, text.data(), text.size()) < 0) ::_exit(3);
}

void ForkedChild::WaitForParent() {
    char c;
    while (::read(toChild_, &c, 1) < 0 && errno == EINTR) {
    }
}

std::string ProcessName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace test
