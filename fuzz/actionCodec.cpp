// An action record from anywhere: decode, encode and the summary text. The
// input is one 16-byte record, then file records for the summary's names
// (id byte and a 24-byte name each).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "fuzzSupport.h"
#include "model/actionTable.h"
#include "model/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ActionRecord record{};
    std::memcpy(record.data(), data, std::min(size, record.size()));
    size_t at = std::min(size, record.size());

    std::vector<FileNameEntry> files;
    constexpr size_t EntryBytes = 1 + 24;
    while (size - at >= EntryBytes && files.size() < 60) {
        files.push_back({data[at], ToWide(FieldText(data + at + 1, 24))});
        at += EntryBytes;
    }

    Action action;
    action.decode(record);
    ActionRecord encoded = action.encode();
    std::wstring summary = actionSummary(files, action);
    fuzz::Require(!summary.empty(), "an action without a summary");

    // What the program writes must read back to itself: a second decode and
    // encode changes nothing. The record format loses two things: an
    // Individual light effect with nothing selected reads back as no light
    // action, whose effect code and parameters are not read; and a Combination
    // effect carries no motor outputs as lights, nor lights at all unless it
    // is effect 30.
    Action reread;
    reread.decode(encoded);
    ActionRecord again = reread.encode();
    bool nothingLit = action.lightAction == LightIndividual &&
                      std::all_of(action.lights.begin(), action.lights.end(), [](uint8_t on) { return !on; }) &&
                      !action.motorLights[0] && !action.motorLights[1];
    if (nothingLit) {
        fuzz::Require(reread.lightAction == LightNone, "an Individual effect without lights kept its light action");
        again[4] = encoded[4];
        std::copy(encoded.begin() + 7, encoded.begin() + 12, again.begin() + 7);
    } else if (action.lightAction != LightCombination) {
        fuzz::Require(actionSummary(files, reread) == summary, "an encoded action reads back with another summary");
    }
    fuzz::Require(again == encoded, "an encoded action does not decode to itself");
    return 0;
}
