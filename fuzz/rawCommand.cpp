// A hand-typed raw command from anywhere: it becomes a 64-byte request, which
// goes to a fresh simulated Zolt (so the device side meets any request too);
// the answer comes back as text or as the failure text. A text of pairs reads
// the same with one space before each pair.
#include <string>

#include "device/commandChannel.h"
#include "device/rawCommand.h"
#include "fuzzSupport.h"

namespace {

// Printable ASCII without spaces: the characters are the positions.
bool PlainPairs(const std::string& text) {
    for (char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (fuzz::Quiet(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::array<std::uint8_t, 64> request = ParseRawCommand(text);

    if (PlainPairs(text)) {
        std::string spaced = text.substr(0, 2);
        for (size_t at = 2; at < text.size(); at += 2) spaced += " " + text.substr(at, 2);
        fuzz::Require(ParseRawCommand(spaced) == request, "one space before each pair changes the request");
    }
    fuzz::Require(FormatRawResponse(request).size() == 3 * request.size(), "a response text of the wrong length");

    sim::SimBus bus;
    sim::ScopedBackend installed(bus);
    bus.addDevice();
    Zolt zolt;
    if (!fuzz::Connect(zolt)) fuzz::Fail("the simulated Zolt is not found");
    std::string response;
    ResultCode result = SendRawCommand(0, text, response);
    if (result == Result::Success)
        fuzz::Require(response.size() == 192, "an answer shown with the wrong length");
    else
        fuzz::Require(response == RawCommandFailedText, "a failed command without its text");
    CloseAllDevices();
    return 0;
}
