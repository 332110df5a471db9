/*
 * Messages, standard input, the device session and the progress bar come together here. Error text
 * goes through Fail, which swaps the path of the input copy for "standard input" and then hands
 * the text to the innermost live MessageCapture or to stderr. The copy's path and the current
 * capture are file-wide state, so the order in which captures end and the copy is made matters. A
 * Session discovers the devices, opens one Zolt and loads its status, and on closing it lets the
 * devices go before it stops the simulation.
 */
#include "cli/session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/localFile.h"
#include "base/privateFolder.h"
#include "base/progress.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/configJson.h"
#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/icd.h"

namespace cli {

namespace {
// The capture Fail writes into; none: stderr.
MessageCapture* CurrentCapture = nullptr;
// Where standard input is kept while qelctl runs, and the copy in it.
std::optional<PrivateFolder> InputCopyFolder;
// Empty until CopyStandardInput has a folder, and never cleared afterwards. A non-empty value
// therefore also means that standard input has been taken.
std::string InputCopy;
}  // namespace

// The code comes back unchanged, so a caller can report and return in one statement; code 0 serves
// for a warning.
int Fail(int code, const std::string& message) {
    std::string text = message;
    // The user typed "-" and would not recognise the private path. The search resumes at the same
    // position after each replacement and still ends, because "standard input" cannot contain the
    // path.
    if (!InputCopy.empty())
        for (size_t at = 0; (at = text.find(InputCopy, at)) != std::string::npos;)
            text.replace(at, InputCopy.size(), "standard input");
    if (CurrentCapture)
        CurrentCapture->messages_.push_back(text);
    else
        std::fprintf(stderr, "qelctl: %s\n", text.c_str());
    return code;
}

// MessageCapture::text looks for this exact newline followed by "see '" to join the hint to its
// message, so both places must change together.
int UsageFail(const std::string& command, const std::string& message) {
    return Fail(UsageError,
                message + "\nsee 'qelctl " + (command.empty() ? std::string() : command + " ") + "--help'");
}

// Only a trial opening: a command can refuse a bad path early, but a later read can still fail and
// needs its own check.
int CheckReadable(const std::string& path) {
    InputFile in;
    std::string error;
    if (in.open(path, error)) return 0;
    return Fail(Result::UnknownError, "cannot read " + path + ": " + error);
}

namespace {
// The largest file qelctl reads from standard input: a configuration file of
// the largest form with a kept tail (audio and firmware files are smaller).
uint64_t LargestInput() {
    // The larger of both limits is taken, so input that is not JSON never gets a smaller limit
    // than a JSON document.
    ConfigFileHeader header;
    header.formatNumber = CurrentConfigFormat;
    header.version = Icd::Application;
    return std::max(LargestConfigurationFile(header) + MaxTrailingBytes, MaxDocumentBytes);
}
}  // namespace

namespace {
// The copy's names for a signal handler, which may not allocate.
char CopyFileName[4096];
// Both buffers are filled before the handlers are installed, so a handler never sees half a name.
// The handler unlinks the file first because rmdir removes only an empty folder. The signal it
// raises again stays blocked until it returns, and then the default action ends the program.
char CopyFolderName[4096];

// Interrupted or terminated while the copy exists (waiting for a Zolt, say):
// the copy of standard input goes, then the signal ends the program as it
// would have.
extern "C" void RemoveCopyAndEnd(int signal) {
    ::unlink(CopyFileName);
    ::rmdir(CopyFolderName);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void RemoveCopyOnSignals(const std::string& folder, const std::string& file) {
    // Equality is refused too, since the terminating null needs a byte: 4095 characters fit, 4096
    // do not. With a longer name no handler is installed at all, rather than one that works on a
    // cut path.
    if (folder.size() >= sizeof CopyFolderName || file.size() >= sizeof CopyFileName) return;
    std::memcpy(CopyFolderName, folder.c_str(), folder.size() + 1);
    std::memcpy(CopyFileName, file.c_str(), file.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveCopyAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal the caller ignores stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}
}  // namespace

// Input passes through in blocks of up to 64 KiB, and the first character that is not blank picks
// the size limit. Each block is counted before it is written, so the copy never grows beyond the
// limit in force.
int CopyStandardInput(std::string& path) {
    if (!InputCopy.empty()) return Fail(UsageError, "standard input (\"-\") can be read only once");
    InputCopyFolder.emplace("qelctl-");
    const std::string& folder = InputCopyFolder->Create();
    if (folder.empty())
        return Fail(1, "cannot make a folder for standard input: " + std::string(std::strerror(errno)));
    InputCopy = folder + "/input";
    // Installed before the file exists, so no moment is left in which a signal would leave the
    // copy behind. Unlinking a file that is not there yet merely fails.
    RemoveCopyOnSignals(folder, InputCopy);
    std::string error;
    // O_EXCL refuses a name that already exists, and mode 0600 keeps other users from reading what
    // was piped in.
    const int out = ::open(InputCopy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return Fail(1, "cannot keep standard input: " + std::string(std::strerror(errno)));
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    bool ok = true;
    // A JSON document is told by its first character; anything else may be a
    // configuration file, which can be larger.
    uint64_t limit = 0;
    // Stays false across blocks that hold only blanks. For input starting with two spaces and "{",
    // the scan passes indexes 0 and 1 and settles on the JSON limit at index 2.
    bool sniffed = false;
    while (ok) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read standard input: " + std::string(std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t i = 0; !sniffed && i < n; ++i) {
            const char c = buffer[static_cast<size_t>(i)];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            sniffed = true;
            limit = c == '{' ? MaxDocumentBytes : LargestInput();
        }
        total += static_cast<uint64_t>(n);
        // While nothing but blanks has arrived, the JSON limit applies, so endless white space is
        // stopped as well.
        if (total > (sniffed ? limit : MaxDocumentBytes)) {
            error = "standard input is larger than the largest " +
                    std::string(sniffed && limit != MaxDocumentBytes ? "file" : "JSON document") +
                    " qelctl reads (" + std::to_string(sniffed ? limit : MaxDocumentBytes) + " bytes)";
            ok = false;
            break;
        }
        // A write may take only part of the block, so the loop goes on from what was accepted: if
        // 40000 of 65536 bytes are taken, the next call offers the remaining 25536.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = "cannot keep standard input: " + std::string(std::strerror(errno));
                ok = false;
            } else {
                done += w;
            }
        }
    }
    // Some file systems report a failed write only at close, so its result counts. An earlier
    // error is kept, being the first cause.
    if (::close(out) != 0 && ok) {
        error = "cannot keep standard input: " + std::string(std::strerror(errno));
        ok = false;
    }
    // Set on failure too, once the copy has been started; callers must go by the status and not by
    // the path.
    path = InputCopy;
    return ok ? 0 : Fail(1, error);
}

// Only the folder object goes. InputCopy keeps its value, so later messages still say "standard
// input" and a second copy is still refused.
void CloseStandardInput() {
    InputCopyFolder.reset();
}

bool IsStandardInput(const std::string& path) {
    return !InputCopy.empty() && path == InputCopy;
}

std::string InputName(const std::string& path) {
    return IsStandardInput(path) ? "standard input" : path;
}

// A bare file name gives an empty folder just as standard input does, while "docs/a.json" gives
// "docs".
std::string DocumentFolder(const std::string& path) {
    return IsStandardInput(path) ? std::string() : std::filesystem::path(path).parent_path().string();
}

// Captures nest like a stack: each remembers the one before it and restores it when destroyed.
// They must therefore end in the reverse order of their creation, as local objects do.
MessageCapture::MessageCapture() : previous_(CurrentCapture) {
    CurrentCapture = this;
}

MessageCapture::~MessageCapture() {
    CurrentCapture = previous_;
}

// The messages "No access." and "Try again." become "No access; Try again.", as only a full stop
// before a separator is dropped.
std::string MessageCapture::text() const {
    std::string joined;
    for (const std::string& message : messages_) {
        // A sentence's full stop gives way to the separator.
        if (!joined.empty() && joined.back() == '.') joined.pop_back();
        joined += (joined.empty() ? "" : "; ") + message;
    }
    // One line: a message of several lines is joined too.
    for (size_t at = 0; (at = joined.find("\nsee '", at)) != std::string::npos;) joined.replace(at, 1, "; ");
    for (char& c : joined)
        if (c == '\n') c = ' ';
    return joined;
}

std::string OutputName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

// Blank lines between paragraphs become single spaces, which keeps the message compact; single
// line breaks remain.
int FailWith(ResultCode code, const std::string& what) {
    std::string message = ToNarrow(ResultMessage(code));
    for (size_t at = 0; (at = message.find("\n\n", at)) != std::string::npos;) message.replace(at, 2, " ");
    return Fail(code, what.empty() ? message : what + ": " + message);
}

// Problems other than these two give an empty string, so an empty result does not prove that the
// Zolt is open.
std::string AccessProblemMessage(int index) {
    const SlotProblem problem = AccessProblem(index);
    if (problem != SlotProblem::AccessDenied && problem != SlotProblem::InUse) return {};
    std::string text = ToNarrow(AccessProblemText(index));
    // One paragraph per line on a terminal.
    for (size_t at = 0; (at = text.find("\n\n", at)) != std::string::npos; at += 1) text.replace(at, 2, "\n");
    // Stepping by 3 passes the newline and the two spaces just inserted; otherwise the same
    // newline would be found again without end.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3) text.replace(at, 1, "\n  ");
    return text;
}

Session::Session() = default;

// A destructor cannot change the exit status, so a failure here is only printed. A command whose
// status must reflect it has to call Close itself.
Session::~Session() {
    std::string error;
    if (!Close(error)) Fail(1, error);
}

// Both steps run even if the first reports a problem. Closing the devices comes first because it
// produces the text TakeReleaseProblem collects. When both fail, only the release message is
// returned.
bool Session::Close(std::string& error) {
    error.clear();
    CloseAllDevices();
    std::string released = TakeReleaseProblem();
    std::string stopped;
    const bool stop = simulation_.Stop(stopped);
    error = !released.empty() ? released : stopped;
    return released.empty() && stop;
}

bool Session::Simulate(const std::string& text, std::string& error) {
    // Simulated devices live by the waits the program makes. Their clock is
    // the only one that has to move: a script gains nothing from real waits.
    return simulation_.Start(text, error, [](unsigned) {});
}

int Session::Open(int index, Zolt& zolt, bool needReady) {
    // Only the Zolt asked for is opened, and so kept from other programs.
    const int count = DiscoverDevices(index);
    if (count == 0) return Fail(Result::CommunicationError, "no Qel Zolt is connected");
    if (index >= count)
        return Fail(Result::CommunicationError, "there is no Qel Zolt with index " + std::to_string(index) +
                                                    " (" + std::to_string(count) + " connected)");
    // A Zolt in use is tried again until it is free or the wait is over. The
    // wait is real time, whoever holds the Zolt, so it does not go through
    // the device link's sleeper (which only moves simulated clocks).
    if (waitSeconds_ >= 0 && AccessProblem(index) == SlotProblem::InUse) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds_);
        // The reopening is tried before the clock is looked at, so a wait of 0 seconds still gives
        // one more attempt. The loop also ends when the problem changes to something other than
        // being in use.
        while (!ReopenDevice(index) && AccessProblem(index) == SlotProblem::InUse &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    zolt.placeAt(index);
    if (const std::string blocked = AccessProblemMessage(index); !blocked.empty())
        return Fail(Result::CommunicationError, blocked);
    ResultCode result = LoadStatus(zolt);
    if (result != Result::Success) return FailWith(result);
    // Without needReady a Zolt in service mode passes, with its status loaded for the caller to
    // judge.
    if (needReady && !zolt.status.ready()) {
        if (zolt.status.serviceMode())
            return Fail(Result::UnknownError,
                        "the Qel Zolt is in service mode; install firmware with \"qelctl firmware IMAGE\"");
        return Fail(Result::UnknownError, "the Qel Zolt is not compatible with this version of qelctl");
    }
    if (needReady && zolt.status.incompatible())
        std::fprintf(stderr, "qelctl: warning: the Qel Zolt uses protocol version %s, this program %s\n",
                     ToNarrow(FormatVersion(zolt.status.icd())).c_str(),
                     ToNarrow(FormatVersion(Icd::Application)).c_str());
    return 0;
}

// Installs itself as the current progress receiver for its lifetime and puts the previous one
// back, so these objects must also end in reverse order.
class TerminalProgress final : public Progress::ProgressInterface {
  public:
    TerminalProgress() : previous_(Progress::Current) { Progress::Current = this; }
    ~TerminalProgress() {
        finishLine();
        Progress::Current = previous_;
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Begin(std::string title) override {
        finishLine();
        title_ = std::move(title);
    }
    void StartPhase(std::string message, unsigned total) override {
        finishLine();
        message_ = std::move(message);
        total_ = total;
        done_ = 0;
        draw();
    }
    // Negative amounts count as zero, so the bar never runs backwards within a phase.
    void Advance(int amount) override {
        done_ += static_cast<unsigned>(std::max(amount, 0));
        draw();
    }
    void Pause() override {}
    void End() override { finishLine(); }

  private:
    void draw() {
        constexpr int Width = 30;
        // A total of 0 is treated as 1 to avoid dividing by zero. The products are formed in 64
        // bits so that large byte counts do not overflow: 1 of 3 fills 10 of the 30 places and
        // shows 33%.
        const unsigned total = total_ ? total_ : 1;
        const unsigned done = std::min(done_, total);
        const int filled = static_cast<int>(static_cast<uint64_t>(done) * Width / total);
        const int percent = static_cast<int>(static_cast<uint64_t>(done) * 100 / total);
        // Many small steps within one percent cause no output. finishLine clears drawn_, so a new
        // phase is drawn even at the same percentage.
        if (drawn_ && percent == lastPercent_) return;
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", (message_.empty() ? title_ : message_).c_str(),
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(Width - filled), ' ').c_str(), percent);
        std::fflush(stderr);
        drawn_ = true;
        lastPercent_ = percent;
    }
    void finishLine() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
        lastPercent_ = -1;
    }

    Progress::ProgressInterface* previous_;
    std::string title_;
    std::string message_;
    unsigned total_ = 0;
    unsigned done_ = 0;
    bool drawn_ = false;
    int lastPercent_ = -1;
};

ProgressBar::ProgressBar() {
    if (isatty(STDERR_FILENO)) bar_ = std::make_unique<TerminalProgress>();
}

// Defined here, where TerminalProgress is complete, because the unique_ptr must be able to delete
// it.
ProgressBar::~ProgressBar() = default;

// Destroying the bar ends its line, so text printed next starts on a line of its own.
void ProgressBar::stop() {
    bar_.reset();
}

}  // namespace cli
