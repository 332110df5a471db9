// A second program for tests of what two programs do to each other: a forked
// child that runs a piece of the test and talks to the test over two pipes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace test {

class ForkedChild {
  public:
    // Runs body in a child process, which ends when body returns. Inside it,
    // Tell and WaitForParent talk to the test.
    explicit ForkedChild(std::function<void(ForkedChild&)> body);
    // Lets the child finish and waits for it.
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }

    // Test side: the child's next line; "" when it ended without one.
    std::string Hear();
    // Test side: tells the child to go on past WaitForParent.
    void Release();
    // Test side: lets the child finish and returns its exit status (-1 when
    // it did not end normally).
    int Finish();
    // Test side: ends the child at once, as a crash would.
    void Kill();

    // Child side: one line to the test.
    void Tell(const std::string& line);
    // Child side: waits until the test calls Release or Finish.
    void WaitForParent();

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

// The name the system gives a running process (what /proc shows as its comm).
std::string ProcessName(pid_t pid);

}  // namespace test
