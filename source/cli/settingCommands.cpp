// The commands that read and change single settings of a Zolt without a
// document: get, set and rename. Settings are named as the settings object of
// `inspect --json` names them: "bassLevel", "startupBrightness[2]",
// "motors[1].acceleration"; "settings." before the name is allowed.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/commands.h"
#include "cli/composeDocument.h"
#include "cli/configJson.h"
#include "cli/configText.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "model/zoltConfig.h"

namespace cli {
namespace {

// The place of a setting in the settings object, or false when the name has
// no such place.
bool SettingPointer(const std::string& key, Json::json_pointer& pointer) {
    // Turns the written name into a JSON pointer piece by piece: "settings.motors[1].acceleration"
    // loses its prefix, then yields "/motors", "/1" and "/acceleration". Syntax is checked on the
    // way, existence only at the end.
    std::string name = key;
    if (name.rfind("settings.", 0) == 0) name.erase(0, 9);
    std::string path;
    size_t at = 0;
    while (at < name.size()) {
        if (name[at] == '[') {
            // The distance between the brackets allows one or two digits: "[12]" has a distance of
            // 3 and passes, "[100]" has 4 and is refused, as is "[]".
            const size_t close = name.find(']', at);
            if (close == std::string::npos || close == at + 1 || close - at > 3) return false;
            const std::string digits = name.substr(at + 1, close - at - 1);
            for (char c : digits)
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            path += "/" + digits;
            at = close + 1;
            if (at < name.size() && name[at] != '.' && name[at] != '[') return false;
            if (at < name.size() && name[at] == '.') ++at;
            continue;
        }
        // Only letters and digits are taken, so "/" and "~", which have a special meaning in a
        // JSON pointer, never reach the path. An empty piece, as in "a..b", is refused.
        size_t end = at;
        while (end < name.size() && (std::isalnum(static_cast<unsigned char>(name[end])))) ++end;
        if (end == at) return false;
        path += "/" + name.substr(at, end - at);
        at = end;
        if (at < name.size() && name[at] == '.') {
            ++at;
            if (at == name.size()) return false;
        } else if (at < name.size() && name[at] != '[') {
            return false;
        }
    }
    // An empty path would point at the whole settings object instead of one setting.
    if (path.empty() || path == "/bytes") return false;
    pointer = Json::json_pointer(path);
    // The name is looked up in the settings of a default configuration, so a misspelt one is found
    // without any device.
    auto defaults = std::make_unique<ZoltConfig>();
    return SettingsJson(*defaults).contains(pointer);
}

int UnknownSetting(const std::string& command, const std::string& key) {
    return UsageFail(command, "there is no setting \"" + Printable(key) +
                                  "\" (the settings are named as in the settings of 'qelctl show --json')");
}

struct Assignment {
    Json::json_pointer pointer;
    std::string key;
    Json value;
};

}  // namespace

// Flattens the default settings into names that can be typed. For motors only the members of each
// element are listed, such as "motors[0].acceleration"; any other array appears as a whole and
// also element by element.
std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    auto defaults = std::make_unique<ZoltConfig>();
    const Json settings = SettingsJson(*defaults);
    for (const auto& [key, value] : settings.items()) {
        if (key == "motors") {
            for (size_t i = 0; i < value.size(); ++i)
                for (const auto& [member, ignored] : value[i].items())
                    names.push_back("motors[" + std::to_string(i) + "]." + member);
        } else if (value.is_array()) {
            names.push_back(key);
            for (size_t i = 0; i < value.size(); ++i) names.push_back(key + "[" + std::to_string(i) + "]");
        } else {
            names.push_back(key);
        }
    }
    return names;
}

// All names are resolved before the Zolt is loaded, so one unknown name ends the command with
// nothing printed. Values then appear in the order asked for, one line of JSON each, which means
// that strings keep their quotes.
int Get(Session& session, const Options& options) {
    std::vector<Json::json_pointer> pointers;
    for (const std::string& key : options.items) {
        Json::json_pointer pointer;
        if (!SettingPointer(key, pointer)) return UnknownSetting("get", key);
        pointers.push_back(pointer);
    }
    auto zolt = std::make_unique<Zolt>();
    if (int status = LoadChosen(session, options, *zolt)) return status;
    const Json settings = SettingsJson(zolt->workingConfig);
    for (const Json::json_pointer& pointer : pointers)
        std::printf("%s\n", settings.at(pointer).dump().c_str());
    return 0;
}

int Set(Session& session, const Options& options) {
    // Every assignment is understood before the Zolt is touched.
    std::vector<Assignment> assignments;
    for (const std::string& item : options.items) {
        // The first equals sign divides the item, so a value may contain further ones.
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            return UsageFail("set", "\"" + Printable(item) + "\" is not KEY=VALUE");
        Assignment a;
        a.key = item.substr(0, equals);
        if (!SettingPointer(a.key, a.pointer)) return UnknownSetting("set", a.key);
        const std::string text = item.substr(equals + 1);
        std::string problem;
        // The value must be JSON as it stands: "3", "true" and "[1,2]" parse, while a bare word
        // does not and is reported together with the parser's reason.
        if (!ParseJson(text, a.value, problem))
            return UsageFail("set", a.key + ": " + Printable(ShortText(Json(text))) +
                                        " is not a number, true, false or a JSON list (" + problem + ")");
        assignments.push_back(std::move(a));
    }
    auto zolt = std::make_unique<Zolt>();
    if (int status = LoadChosen(session, options, *zolt)) return status;
    Json settings = SettingsJson(zolt->workingConfig);
    // Applied in the order given, on a copy of the settings: a later assignment to the same place
    // wins, and a list given first can have single elements changed after it.
    for (const Assignment& a : assignments) settings[a.pointer] = a.value;
    std::string error;
    // The edited settings are taken over as a whole, after all assignments. A refusal returns
    // before SaveConfiguration, so no part of the change reaches the Zolt.
    if (!EditSettings(settings, zolt->workingConfig, error))
        return UsageFail("set", error + "; nothing was written to the Zolt");
    // Saved as the window saves its changes: whatever differs goes to the Zolt.
    ProgressBar progress;
    const ResultCode result = SaveConfiguration(*zolt);
    if (result != Result::Success) return FailWith(result);
    return 0;
}

// The name is put into the loaded configuration first and read back, so the warning shows what is
// really kept and not what was typed.
int Rename(Session& session, const Options& options) {
    if (options.name.empty()) return UsageFail("rename", "The Qel Zolt name cannot be empty.");
    auto zolt = std::make_unique<Zolt>();
    if (int status = LoadChosen(session, options, *zolt)) return status;
    zolt->workingConfig.setName(options.name);
    const std::string stored = zolt->workingConfig.nameText();
    // Only a warning: Fail is used for its output, its return value is ignored and the shortened
    // name is still written.
    if (stored != options.name)
        Fail(0, "warning: the name is cut to " + std::to_string(zolt->workingConfig.name.size()) +
                    " bytes: \"" + Printable(stored) + "\"");
    // The settings are written only after the name went through, and the first failure is the one
    // reported.
    ResultCode result = WriteName(*zolt);
    if (result == Result::Success) result = WriteSettings(*zolt);
    if (result != Result::Success) return FailWith(result);
    return 0;
}

}  // namespace cli
