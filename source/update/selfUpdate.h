// The application's self-update layer: the six touch points the program uses
// (configure at start-up, check on demand, shut down at exit). On this
// platform new versions arrive through the system's package manager or the
// project's download page; the layer never downloads or runs program code.
// It knows no GUI: the check shows its message through a callback.
#pragma once

#include <functional>
#include <string>

namespace SelfUpdate {

// Answers whether the program may be shut down for an update (1 yes, 0 no).
using CanShutdownCallback = int (*)();
// Ends the program so that an installer can replace it.
using ShutdownRequestCallback = void (*)();
// Shows a message to the user.
using MessageCallback = std::function<void(const std::wstring& text)>;

// The application appcast on the build-time update server.
std::string DefaultAppcastUrl();

void SetAppcastUrl(const std::string& url);
void Init();
void SetCanShutdownCallback(CanShutdownCallback callback);
void SetShutdownRequestCallback(ShutdownRequestCallback callback);
// A check started by the user: tells where new versions of the program come from.
void CheckUpdateWithUi(const MessageCallback& show);
void Cleanup();

// The shutdown-request callback the program installs: ends the process at
// once with status 0, without any of the program's own closing steps.
[[noreturn]] void ExitForUpdate();
// The can-shutdown callback the program installs: always yes.
int AlwaysCanShutdown();

// What the layer holds; for the About box and tests.
struct State {
    std::string appcastUrl;
    bool initialized = false;
    CanShutdownCallback canShutdown = nullptr;
    ShutdownRequestCallback shutdownRequest = nullptr;
};
const State& Current();

// The text a check shows, given the program version and the appcast URL.
std::wstring CheckMessage(const std::string& version, const std::string& appcastUrl);

// An update is ready to install: asks the can-shutdown callback and, when it
// agrees, calls the shutdown-request callback (which does not return).
// Returns false when the program may not or cannot be shut down.
bool RequestShutdown();

}  // namespace SelfUpdate
