// What every qelctl command shares: the simulated bus of --simulate, the
// device it works on, the progress bar and the program's messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "simulator/simulation.h"

class Zolt;

namespace cli {

// Exit status of a command line that is not understood.
constexpr int UsageError = 64;
// diff's status when a side cannot be read or used: 1 means "different"
// there, and 8 or 2 would tell a script nothing more than this.
constexpr int NoInput = 66;

// Writes "qelctl: message" to stderr and returns code.
int Fail(int code, const std::string& message);

// While one lives, Fail keeps its messages instead of writing them, so that
// a command working on several Zolts can report each on one line.
class MessageCapture {
  public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // The messages so far, joined by "; ".
    std::string text() const;

  private:
    friend int Fail(int code, const std::string& message);
    std::vector<std::string> messages_;
    MessageCapture* previous_;
};
// A usage error: the message and where to read more, exit status 64.
// `command` empty: qelctl's own help.
int UsageFail(const std::string& command, const std::string& message);
// 0 when the file can be opened for reading; otherwise the message naming it
// with the system's reason is written and 1 returned.
int CheckReadable(const std::string& path);

// An output path as messages name it: "-" is standard output.
std::string OutputName(const std::string& path);

// Standard input as a file for commands that read a file named "-": copied
// once into a private folder that CloseStandardInput removes. Messages name
// the copy "standard input". 0, or the exit status with its message written:
// 64 when standard input was taken already, 1 with the system's reason.
int CopyStandardInput(std::string& path);
void CloseStandardInput();
bool IsStandardInput(const std::string& path);
// An input path as messages name it.
std::string InputName(const std::string& path);
// The folder relative content paths of a document at `path` are taken from:
// the current one for standard input.
std::string DocumentFolder(const std::string& path);
// The message of a result code, on stderr; returns the code.
int FailWith(ResultCode code, const std::string& what = {});

// Why discovery left the Zolt at this index alone (no access to its device
// node, or another program has it), for stderr; empty when it is open.
std::string AccessProblemMessage(int index);

class Session {
  public:
    Session();
    ~Session();  // closes what Close has not

    // Closes the devices and ends the simulation: simulated Zolts write what
    // changed on them into their state file. False with a message when that
    // failed.
    bool Close(std::string& error);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A Zolt another program has open is waited for up to this many seconds
    // (as flock -w waits) before it is refused; -1: refused at once.
    void setWait(int seconds) { waitSeconds_ = seconds; }

    // Brings up the simulated devices described by the text after --simulate.
    bool Simulate(const std::string& text, std::string& error);

    // Discovers the Zolts and loads the status of the one at `index` into
    // `zolt`. With needReady, a Zolt in service mode or of an interface
    // version this program does not support is refused. 0 or the exit status,
    // its message already written.
    int Open(int index, Zolt& zolt, bool needReady);

  private:
    sim::Simulation simulation_;
    int waitSeconds_ = -1;
};

// Shows long device operations as a bar on stderr while it lives, when
// stderr is a terminal; nothing otherwise.
class TerminalProgress;
class ProgressBar {
  public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void stop();

  private:
    std::unique_ptr<TerminalProgress> bar_;
};

}  // namespace cli
