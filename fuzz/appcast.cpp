// A firmware appcast from anywhere, as the update server might send it: the
// parse must end with an entry or a refusal, for a product the seeds name and
// for one they do not. The entry it fills may hold what an earlier parse left
// there; whatever the text, nothing of that may show through.
#include <string>

#include "fuzzSupport.h"
#include "update/firmwareUpdateChecker.h"

namespace {

FirmwareUpdate::AppcastEntry LeftOver() {
    FirmwareUpdate::AppcastEntry entry;
    entry.found = true;
    entry.url = "https://left.over/fw.img";
    entry.major = 9;
    entry.minor = 0x99;
    entry.build = 0x9999;
    return entry;
}

bool Same(const FirmwareUpdate::AppcastEntry& a, const FirmwareUpdate::AppcastEntry& b) {
    return a.found == b.found && a.url == b.url && a.major == b.major && a.minor == b.minor &&
           a.build == b.build;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (unsigned product : {0xA216u, 0x1234u}) {
        FirmwareUpdate::AppcastEntry entry;
        const bool parsed = FirmwareUpdate::ParseAppcast(text, product, entry);
        if (!entry.found)
            fuzz::Require(Same(entry, FirmwareUpdate::AppcastEntry{}),
                          "an appcast without an entry gave one");
        fuzz::Require(parsed || !entry.found, "a refused appcast gave an entry");

        FirmwareUpdate::AppcastEntry again = LeftOver();
        fuzz::Require(FirmwareUpdate::ParseAppcast(text, product, again) == parsed && Same(again, entry),
                      "an entry filled before keeps some of what it held");
    }
    return 0;
}
