// A JSON document from anywhere, as `qelctl compose` takes it. A refusal must
// say why; anything compose writes must import, files checked, and read back
// to the values the document gave: the header, every setting it names, every
// file entry, the bytes given as bytes, and what an edited action's record
// carries of its parts.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "cli/configJson.h"
#include "device/zolt.h"
#include "fuzzSupport.h"
#include "model/configFile.h"
#include "model/zoltConfig.h"

namespace {

using cli::Json;

// A member's number as compose reads it: whole numbers, true and false.
int64_t Number(const Json& value) {
    // Booleans count as 1 and 0, so a document's true equals a 1 read back. A fraction is cut
    // toward zero, 2.9 giving 2. A string or null reaches the last line, where get throws and ends
    // the run, so callers pass only members compose has accepted.
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) return static_cast<int64_t>(value.get<double>());
    if (value.is_number_unsigned()) return static_cast<int64_t>(value.get<uint64_t>());
    return value.get<int64_t>();
}

// Walks the given value and looks up its counterpart in the one read back. Arrays must match in
// length, but an object is compared only by the keys the document gave, so further members read
// back are no failure. A given key missing from the other side makes at() throw.
void Same(const Json& given, const Json& back, const char* what) {
    if (given.is_array()) {
        fuzz::Require(back.is_array() && back.size() == given.size(), what);
        for (size_t i = 0; i < given.size(); ++i) Same(given[i], back[i], what);
        return;
    }
    if (given.is_object()) {
        for (const auto& [key, value] : given.items()) Same(value, back.at(key), what);
        return;
    }
    fuzz::Require(Number(given) == Number(back), what);
}

// What a record carries of an action: the parts an edited action was written
// from, against the action its record decodes to.
void SameAction(const Json& parts, const Action& back) {
    // Both helpers use at(), so parts must hold every member asked for here; param reads, for
    // example, parts["motorParams"][0]["value"].
    auto v = [&](const char* key) { return Number(parts.at(key)); };
    auto param = [&](const char* list, size_t i) { return Number(parts.at(list).at(i).at("value")); };
    fuzz::Require(back.command == v("command"), "an edited command changed");
    fuzz::Require(back.motorAction == v("motorAction"), "an edited motor action changed");
    if (back.motorAction)
        fuzz::Require(back.motorOutput == v("motorOutput"), "an edited motor output changed");
    // A parameter whose decoded kind is zero is skipped, so whatever value the document gave for
    // it is not held against the record.
    for (size_t i = 0; i < back.motorParams.size(); ++i)
        if (back.motorParams[i].kind)
            fuzz::Require(back.motorParams[i].value == param("motorParams", i),
                          "an edited motor parameter changed");

    // Stays true only while the action is Individual and each of the 8 lights and 2 motor lights
    // is zero. One light set to 1 makes it false, and the light action must then come back
    // unchanged.
    bool nothingSelected = v("lightAction") == LightIndividual;
    for (int i = 0; i < 8; ++i) nothingSelected = nothingSelected && !Number(parts.at("lights").at(i));
    for (int i = 0; i < 2; ++i) nothingSelected = nothingSelected && !Number(parts.at("motorLights").at(i));
    // An Individual effect with nothing selected reads back as no light action.
    fuzz::Require(back.lightAction == (nothingSelected ? LightNone : v("lightAction")),
                  "an edited light action changed");
    // Once the light action reads back as none, its effect, lights and parameters are left
    // unchecked.
    if (back.lightAction != LightNone) {
        fuzz::Require(back.lightEffect == v("lightEffect"), "an edited light effect changed");
        const bool carriesLights =
            back.lightAction == LightIndividual || back.lightEffect == AlternatingFlashersEffect;
        // The flag sits in the loop condition, so an effect that carries no lights compares none
        // of them.
        for (int i = 0; i < 8 && carriesLights; ++i)
            fuzz::Require(back.lights[i] == (Number(parts.at("lights").at(i)) != 0), "edited lights changed");
        for (int i = 0; i < 2 && back.lightAction == LightIndividual; ++i)
            fuzz::Require(back.motorLights[i] == (Number(parts.at("motorLights").at(i)) != 0),
                          "edited motor lights changed");
        // The activation parameter is compared even if its kind is zero, unlike the other light
        // parameters.
        const int activation = back.activationParameter();
        for (size_t i = 0; i < back.lightParams.size(); ++i)
            if (back.lightParams[i].kind || static_cast<int>(i) == activation)
                fuzz::Require(back.lightParams[i].value == param("lightParams", i),
                              "an edited light parameter changed");
    }

    fuzz::Require(back.soundAction == v("soundAction"), "an edited sound action changed");
    // Just one of the two file numbers is compared, chosen by the decoded command; the document's
    // other one may differ freely.
    if (back.command == RunScriptCommand)
        fuzz::Require(back.scriptFile == v("scriptFile"), "an edited script file changed");
    else
        fuzz::Require(back.soundFile == v("soundFile"), "an edited sound file changed");
    for (size_t i = 0; i < back.soundParams.size(); ++i)
        if (back.soundParams[i].kind)
            fuzz::Require(back.soundParams[i].value == param("soundParams", i),
                          "an edited sound parameter changed");
}

// Gives the action's index in the table of 16-byte records. Without a row it is the position in
// the document's list; with one, the slot is required too and the pair is searched for in the
// canonical order.
int PlaceOf(const Json& action, size_t index) {
    if (!action.contains("row")) return static_cast<int>(index);
    const auto& slots = CanonicalSlots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].row == Number(action.at("row")) && slots[i].slot == Number(action.at("slot")))
            return static_cast<int>(i);
    fuzz::Fail("an action was placed where no slot is");
}

}  // namespace

// Runs the document through compose, imports the bytes written, and compares the result with the
// document. Lookups with at() rely on compose having refused documents that lack those members.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (fuzz::Quiet(), true);
    (void)quiet;
    // Read as qelctl reads a document: nesting beyond its limit is refused.
    Json doc;
    std::string error;
    if (!cli::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) {
        fuzz::Require(!error.empty(), "a refusal without a reason");
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!cli::ComposeConfiguration(doc, ".", bytes, error)) {
        fuzz::Require(!error.empty(), "a refusal without a reason");
        return 0;
    }

    // The file imports as it is, its files checked.
    ByteReader reader(bytes);
    ConfigFileHeader header;
    fuzz::Require(ReadConfigurationHeader(reader, header) == Result::Success,
                  "a composed file has no header");
    auto zolt = std::make_unique<Zolt>();
    // The highest capacity keeps the import from failing for lack of room, whatever the files add
    // up to.
    zolt->workingConfig.fileCapacity = UINT32_MAX;
    std::wstring problem;
    fuzz::Require(ReadConfigurationBody(reader, header, zolt->workingConfig, zolt->filesChanged, &problem) ==
                      Result::Success,
                  "a composed file does not import");
    const ZoltConfig& c = zolt->workingConfig;

    const Json& h = doc.at("header");
    fuzz::Require(header.version.major == Number(h.at("version").at("major")) &&
                      header.version.minor == Number(h.at("version").at("minor")),
                  "the version changed");
    fuzz::Require(header.productCode == Number(h.at("productCode")), "the product code changed");
    if (h.contains("memoryUsed"))
        fuzz::Require(header.memoryUsed == Number(h.at("memoryUsed")), "the memory use changed");

    // Every setting the document names.
    const Json settings = cli::SettingsJson(c);
    // The "bytes" member is left out of this comparison; each other key must read back with an
    // equal value.
    for (const auto& [key, value] : doc.at("settings").items())
        if (key != "bytes") Same(value, settings.at(key), "a setting changed");

    // Every file entry.
    const Json& files = doc.at("files");
    for (size_t i = 0; i < files.size(); ++i) {
        const Json& f = files[i];
        const FileRecord& r = c.files[i];
        fuzz::Require(r.id == Number(f.at("id")), "a file id changed");
        if (r.empty()) continue;
        const Json back{{"sampleRate", r.sampleRate},
                        {"bits", r.bits},
                        {"notAudio", r.notAudio},
                        {"attributes", r.attributes}};
        // When a role is given as well, the raw attributes are not compared; the role is checked
        // below instead.
        for (const char* key : {"sampleRate", "bits", "notAudio", "attributes"})
            if (f.contains(key) && !(std::string(key) == "attributes" && f.contains("role")))
                Same(f.at(key), back.at(key), "a file field changed");
        if (f.contains("role")) fuzz::Require(r.role() == Number(f.at("role")), "a file role changed");
        std::vector<uint8_t> content;
        // Only content given as base64 is compared byte for byte.
        if (f.at("content").contains("base64")) {
            fuzz::Require(cli::FromBase64(f.at("content").at("base64").get<std::string>(), content),
                          "accepted content that is not base64");
            fuzz::Require(r.data && *r.data == content, "a file's content changed");
        }
    }

    // Every action: its bytes where they were given and not edited, its parts
    // where they were.
    std::vector<uint8_t> trailing;
    if (doc.contains("trailing"))
        cli::FromBase64(doc.at("trailing").at("base64").get<std::string>(), trailing);
    // The sizes are unsigned, so without this check the subtraction below could wrap to a huge
    // offset.
    fuzz::Require(bytes.size() >= trailing.size() + UsedActionSlots * 16, "a composed file is short");
    // The action table is found from the end, just before the trailing bytes. Place 5 then starts
    // at table + 80.
    const size_t table = bytes.size() - trailing.size() - UsedActionSlots * 16;
    fuzz::Require(std::equal(trailing.begin(), trailing.end(),
                             bytes.end() - static_cast<std::ptrdiff_t>(trailing.size())),
                  "the trailing bytes changed");
    const Json& actions = doc.at("actions");
    for (size_t i = 0; i < actions.size(); ++i) {
        const Json& a = actions[i];
        const int place = PlaceOf(a, i);
        ActionRecord written;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(table + 16 * static_cast<size_t>(place)), 16,
                    written.begin());
        std::vector<uint8_t> given;
        if (a.contains("record")) cli::FromHex(a.at("record").get<std::string>(), given);
        Action back;
        back.decode(written);
        // Parts count as edited when no record came with them, or when they differ from what that
        // record decodes to. Both sides are dumped and parsed again as nlohmann::json, which sorts
        // object keys, so key order alone is no edit.
        const bool edited = a.contains("parts") && (given.empty() || [&] {
                                ActionRecord stored;
                                std::copy(given.begin(), given.end(), stored.begin());
                                Action decoded;
                                decoded.decode(stored);
                                return nlohmann::json::parse(cli::PartsJson(decoded).dump()) !=
                                       nlohmann::json::parse(a.at("parts").dump());
                            }());
        // Edited parts are checked by meaning, an untouched record byte for byte. With neither
        // given, the empty range compares equal and the action passes.
        if (edited)
            SameAction(a.at("parts"), back);
        else
            fuzz::Require(std::equal(given.begin(), given.end(), written.begin()), "a record changed");
    }
    return 0;
}
