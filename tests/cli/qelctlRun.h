// Running the built qelctl from a test: its exit status and what it wrote.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// `size` bytes of a pseudo-random pattern that `seed` chooses.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// How a run is set up besides its arguments.
struct RunOptions {
    std::string stdoutTo;  // a file standard output goes to instead of being kept (out stays empty)
    // A shell command run before qelctl in the same process, e.g. "ulimit -f 8"
    // (SIGXFSZ is ignored then, so that a write beyond the limit fails).
    std::string shellSetup;
    // A run that takes longer is killed (and does not exit normally): a hang
    // fails the test instead of stopping it.
    int timeoutSeconds = 300;
};

// Runs qelctl with these arguments in `directory`, stdin from /dev/null.
RunResult RunQelctl(const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options = {});
// The same with stderr on a pseudo-terminal, as in a terminal window; `err`
// is what it showed there.
RunResult RunQelctlOnTerminal(const std::vector<std::string>& arguments, const std::string& directory);

// A qelctl that runs while the test goes on.
class RunningQelctl {
  public:
    RunningQelctl(const std::vector<std::string>& arguments, const std::string& directory,
                  const RunOptions& options = {});
    ~RunningQelctl();  // waits for it
    RunningQelctl(const RunningQelctl&) = delete;
    RunningQelctl& operator=(const RunningQelctl&) = delete;

    // True while it has not ended.
    bool running();
    // Waits for it to end; its result.
    RunResult finish();
    // Sends it a signal while it runs.
    void signal(int number);

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::string outPath_, errPath_;
};

}  // namespace test
