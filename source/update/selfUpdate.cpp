/*
 * Holds the appcast URL, the two callbacks and an initialized flag in one file-wide state, which
 * the setters fill and the check and the shutdown request read. A check builds a text that names
 * the update server and hands it to the caller's display function. A shutdown request gets through
 * only between Init and Cleanup and with a shutdown-request callback set; Cleanup leaves the URL
 * and the callbacks in place.
 */
#include "update/selfUpdate.h"

#include <cstdlib>

#include "base/text.h"

#ifndef QEL_UPDATE_SERVER
#define QEL_UPDATE_SERVER "https://updates.qel-zolt.example"
#endif

namespace SelfUpdate {
namespace {

State state;

// "scheme://host[:port]" of a URL, or the whole text when it has no such form.
std::string serverOf(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    // The search starts behind "://" so that its slashes do not end the server part. Without a
    // path, query or fragment, end is npos and substr keeps the whole URL.
    size_t end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end);
}

}  // namespace

std::string DefaultAppcastUrl() {
    std::string server = QEL_UPDATE_SERVER;
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/updates/qelappcast.xml";
}

void SetAppcastUrl(const std::string& url) {
    state.appcastUrl = url;
}

void Init() {
    state.initialized = true;
}

void SetCanShutdownCallback(CanShutdownCallback callback) {
    state.canShutdown = callback;
}

void SetShutdownRequestCallback(ShutdownRequestCallback callback) {
    state.shutdownRequest = callback;
}

std::wstring CheckMessage(const std::string& version, const std::string& appcastUrl) {
    std::wstring text = L"You are running Qel version " + ToWide(version) + L".\n\n";
    std::string server = serverOf(appcastUrl.empty() ? DefaultAppcastUrl() : appcastUrl);
    text +=
        L"New versions of Qel are published on the update server " + ToWide(server) +
        L". Install them with your system's package manager, or download the package from that server and install it yourself.\n\nQel does not download or install program updates by itself.";
    return text;
}

void CheckUpdateWithUi(const MessageCallback& show) {
    if (show) show(CheckMessage(QEL_VERSION_STRING, state.appcastUrl));
}

void Cleanup() {
    state.initialized = false;
}

void ExitForUpdate() {
    std::_Exit(0);
}

int AlwaysCanShutdown() {
    return 1;
}

const State& Current() {
    return state;
}

bool RequestShutdown() {
    if (!state.initialized || !state.shutdownRequest) return false;
    // Without a can-shutdown callback the request goes ahead; only an answer of 0 stops it.
    if (state.canShutdown && state.canShutdown() == 0) return false;
    state.shutdownRequest();
    return true;
}

}  // namespace SelfUpdate
