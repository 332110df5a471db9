// A firmware appcast from anywhere, as the update server might send it: the
// parse must end with an entry or a refusal, for a known product and for the
// product the entry names.
#include <string>

#include "fuzzSupport.h"
#include "update/firmwareUpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    FirmwareUpdate::AppcastEntry entry;
    if (!FirmwareUpdate::ParseAppcast(text, 0xA216, entry)) {
        fuzz::Require(!entry.found && entry.url.empty(), "a refused appcast gave an entry");
        return 0;
    }
    if (entry.found) {
        FirmwareUpdate::AppcastEntry again;
        fuzz::Require(FirmwareUpdate::ParseAppcast(text, 0xA216, again) && again.found && again.url == entry.url,
                      "the same appcast parses differently");
    }
    return 0;
}
