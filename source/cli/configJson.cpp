#include "cli/configJson.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device/fileStore.h"
#include "device/outputFile.h"
#include "device/text.h"
#include "device/zolt.h"
#include "device/zoltConfig.h"
#include "model/actionTable.h"
#include "model/configFile.h"
#include "model/vocabulary.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

constexpr size_t ActionTableBytes = UsedActionSlots * sizeof(ActionRecord);

// A file in the temporary directory that exists as long as the object.
class ScratchFile {
  public:
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qelctl-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The 52-byte settings run the configuration writes.
bool EncodeSettingsRun(const ZoltConfig& config, std::vector<uint8_t>& run) {
    ScratchFile scratch;
    if (scratch.path().empty()) return false;
    {
        ConfigFileWriter writer(scratch.path());
        if (!writer.create("")) return false;
        config.WriteSettingsRecord(writer);
        if (!writer.commit()) return false;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadLocalFile(scratch.path());
    if (!bytes) return false;
    run = std::move(*bytes);
    return true;
}

// Reads a settings run of a file of this version into the configuration.
bool DecodeSettingsRun(const std::vector<uint8_t>& run, Version version, ZoltConfig& config) {
    ScratchFile scratch;
    if (scratch.path().empty()) return false;
    {
        std::ofstream out(scratch.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(run.data()), static_cast<std::streamsize>(run.size()));
        if (!out) return false;
    }
    ConfigFileReader reader(scratch.path());
    if (!reader.open()) return false;
    config.ReadSettingsRecord(reader, version);
    return !reader.truncated();
}

Json ParamsJson(const ActionParameter* params, size_t count) {
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i) list.push_back({{"value", params[i].value}, {"kind", params[i].kind}});
    return list;
}

template <size_t N>
void ParamsFromJson(const Json& list, std::array<ActionParameter, N>& params) {
    if (!list.is_array() || list.size() != N) throw std::runtime_error("a parameter list has the wrong length");
    for (size_t i = 0; i < N; ++i) {
        params[i].value = list[i].at("value").get<int32_t>();
        params[i].kind = list[i].at("kind").get<int32_t>();
    }
}

// The members of an action, of a motor and of the settings under their JSON
// keys, in document order: one list for writing the document and reading it.
template <typename A, typename Visit>
void VisitParts(A& a, Visit&& visit) {
    visit("command", a.command);
    visit("motorAction", a.motorAction);
    visit("motorOutput", a.motorOutput);
    visit("motorParams", a.motorParams);
    visit("lightAction", a.lightAction);
    visit("lightEffect", a.lightEffect);
    visit("lights", a.lights);
    visit("motorLights", a.motorLights);
    visit("lightParams", a.lightParams);
    visit("soundAction", a.soundAction);
    visit("soundFile", a.soundFile);
    visit("scriptFile", a.scriptFile);
    visit("soundParams", a.soundParams);
}

template <typename M, typename Visit>
void VisitMotor(M& m, Visit&& visit) {
    visit("invertDirection", m.invertDirection);
    visit("torqueCompensation", m.torqueCompensation);
    visit("powerFunctionsMode", m.powerFunctionsMode);
    visit("minSpeed", m.minSpeed);
    visit("midSpeed", m.midSpeed);
    visit("maxSpeed", m.maxSpeed);
    visit("acceleration", m.acceleration);
    visit("deceleration", m.deceleration);
}

// Without the motors, which follow as a list.
template <typename C, typename Visit>
void VisitSettings(C& c, Visit&& visit) {
    visit("bassLevel", c.bassLevel);
    visit("trebleLevel", c.trebleLevel);
    visit("statusLedOn", c.statusLedOn);
    visit("volumeBeep", c.volumeBeep);
    visit("autoLevelControl", c.autoLevelControl);
    visit("powerDownMode", c.powerDownMode);
    visit("irLockoutMode", c.irLockoutMode);
    visit("startupVolume", c.startupVolume);
    visit("startupBrightnessAll", c.startupBrightnessAll);
    visit("startupBrightness", c.startupBrightness);
    visit("notchCount", c.notchCount);
    visit("speedBoundaries", c.speedBoundaries);
    visit("irSensorMode", c.irSensorMode);
    visit("bleRadioMode", c.bleRadioMode);
    visit("bleStopMotorsOnDisconnect", c.bleStopMotorsOnDisconnect);
    visit("blePowerConnected", c.blePowerConnected);
    visit("blePowerAdvertising", c.blePowerAdvertising);
}

template <typename T>
Json FieldJson(const T& field) {
    return field;
}
template <size_t N>
Json FieldJson(const std::array<ActionParameter, N>& params) {
    return ParamsJson(params.data(), params.size());
}

template <typename T>
void FieldFromJson(const Json& json, T& field) {
    field = json.get<T>();
}
template <size_t N>
void FieldFromJson(const Json& json, std::array<ActionParameter, N>& params) {
    ParamsFromJson(json, params);
}

Json PartsJson(const Action& a) {
    Json parts = Json::object();
    VisitParts(a, [&](const char* key, const auto& field) { parts[key] = FieldJson(field); });
    return parts;
}

Action ActionFromParts(const Json& p) {
    Action a;
    VisitParts(a, [&](const char* key, auto& field) { FieldFromJson(p.at(key), field); });
    return a;
}

Json MotorJson(const MotorConfig& m) {
    Json motor = Json::object();
    VisitMotor(m, [&](const char* key, const auto& field) { motor[key] = field; });
    return motor;
}

template <typename T>
void Take(const Json& object, const char* key, T& field) {
    if (object.contains(key)) field = object.at(key).get<T>();
}

void ApplySettings(const Json& s, ZoltConfig& c) {
    VisitSettings(c, [&](const char* key, auto& field) { Take(s, key, field); });
    if (s.contains("motors")) {
        const Json& motors = s.at("motors");
        if (!motors.is_array() || motors.size() != MotorCount)
            throw std::runtime_error("\"motors\" needs " + std::to_string(MotorCount) + " entries");
        for (int i = 0; i < MotorCount; ++i)
            VisitMotor(c.motors[i], [&](const char* key, auto& field) { Take(motors[i], key, field); });
    }
}

// A name for an extracted file content that cannot leave its folder.
std::string ExtractName(int index, const FileRecord& record) {
    std::string name = record.nameText();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", index);
    return prefix + (name.empty() ? std::string("file") : name);
}

// A content path from a document: relative, and inside the document's folder.
bool ResolveContentPath(const std::string& baseDir, const std::string& path, std::string& resolved,
                        std::string& error) {
    fs::path relative = fs::path(path).lexically_normal();
    if (path.empty() || relative.is_absolute() || (!relative.empty() && *relative.begin() == "..")) {
        error = "the content path \"" + path + "\" must be relative and stay inside the document's folder";
        return false;
    }
    const fs::path base = baseDir.empty() ? fs::path(".") : fs::path(baseDir);
    resolved = (base / relative).string();
    // Nor through a symbolic link: a checked-out folder may carry one that
    // points at any file of the user's.
    std::error_code ec;
    const fs::path realBase = fs::weakly_canonical(base, ec);
    const fs::path real = ec ? fs::path() : fs::weakly_canonical(resolved, ec);
    const fs::path inside = ec ? fs::path("..") : real.lexically_relative(realBase);
    if (inside.empty() || *inside.begin() == "..") {
        error = "the content path \"" + path + "\" must be relative and stay inside the document's folder";
        return false;
    }
    return true;
}

}  // namespace

std::string ToHex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& bytes) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

namespace {
const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string ToBase64(const uint8_t* bytes, size_t count) {
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (i + 1 < count) group |= uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < count) group |= bytes[i + 2];
        text.push_back(Base64Digits[group >> 18 & 63]);
        text.push_back(Base64Digits[group >> 12 & 63]);
        text.push_back(i + 1 < count ? Base64Digits[group >> 6 & 63] : '=');
        text.push_back(i + 2 < count ? Base64Digits[group & 63] : '=');
    }
    return text;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    int value[256];
    std::fill(std::begin(value), std::end(value), -1);
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(Base64Digits[i])] = i;
    if (text.size() % 4) return false;
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c == '=' && last && k >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            if (pad || value[c] < 0) return false;
            group = group << 6 | static_cast<uint32_t>(value[c]);
        }
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

void PrintJson(const Json& json) {
    const std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

Json SettingsJson(const ZoltConfig& c) {
    Json settings = Json::object();
    VisitSettings(c, [&](const char* key, const auto& field) { settings[key] = field; });
    Json& motors = settings["motors"] = Json::array();
    for (const MotorConfig& m : c.motors) motors.push_back(MotorJson(m));
    return settings;
}

Json ActionsJson(const ZoltConfig& config) {
    const std::vector<FileNameEntry> names = FileNames(config.files);
    Json list = Json::array();
    for (const SlotAddress& s : CanonicalSlots()) {
        const Action& a = config.actions.at(s.row, s.slot);
        const ActionRecord record = a.encode();
        const bool startup = s.slot >= FirstStartupSlot;
        list.push_back({{"row", s.row},
                        {"slot", s.slot},
                        {"channel", startup ? 0 : s.row + 1},
                        {"event", ToNarrow(eventName(s.slot))},
                        {"empty", a.isEmpty()},
                        {"summary", ToNarrow(actionSummary(names, a))},
                        {"parts", PartsJson(a)},
                        {"record", ToHex(record.data(), record.size())}});
    }
    return list;
}

bool FilesJson(const ZoltConfig& config, int entryCount, const ContentOptions& content, Json& files,
               std::string& error) {
    files = Json::array();
    // The contents are written through the folder held open, never through a
    // link planted in it or on the way to it.
    OutputFolder folder;
    if (!content.extractDir.empty() && !folder.open(content.extractDir, error)) return false;
    for (int i = 0; i < entryCount; ++i) {
        const FileRecord& r = config.files[i];
        Json entry = {{"index", i}, {"id", r.id}};
        if (!r.empty()) {
            entry["size"] = r.size;
            entry["sampleRate"] = r.sampleRate;
            entry["bits"] = r.bits;
            entry["notAudio"] = r.notAudio;
            entry["attributes"] = r.attributes;
            entry["role"] = r.role();
            entry["roleName"] = ToNarrow(RoleName(r.role()));
            entry["name"] = ToNarrow(r.displayName());
            entry["nameHex"] = ToHex(r.name.data(), r.name.size());
            if (content.include && r.hasData()) {
                if (content.extractDir.empty()) {
                    entry["content"] = {{"base64", ToBase64(r.data->data(), r.data->size())}};
                } else {
                    const std::string name = ExtractName(i, r);
                    OutputFile out(folder.descriptor(), name);
                    if (!out.open() || !out.write(r.data->data(), r.data->size()) || !out.commit()) {
                        error = "cannot write " + (fs::path(content.extractDir) / name).string() + ": " +
                                out.error();
                        return false;
                    }
                    entry["content"] = {{"path", (fs::path(content.extractDir) / name).string()}};
                }
            }
        }
        files.push_back(entry);
    }
    return true;
}

Json StatusJson(const ZoltStatus& s, int index) {
    const bool legacyName = s.productCode == 0x1200;
    return {{"index", index},
            {"model", ToNarrow(s.productName)},
            {"productCode", s.productCode},
            {"name", nullptr},
            {"icd", {{"major", s.icdMajor}, {"minor", s.icdMinor}, {"text", ToNarrow(FormatVersion(s.icd()))}}},
            {"firmware",
             {{"major", s.firmwareMajor},
              {"minor", s.firmwareMinor},
              {"build", s.firmwareBuild},
              {"text", ToNarrow(FormatVersion(s.firmware()))}}},
            {"serialNumber", legacyName ? 0u : s.serialNumber},
            {"mode", s.ready() ? "normal" : s.serviceMode() ? "service" : "unknown"},
            {"modeByte", s.mode},
            {"compatible", !s.incompatible()},
            {"vendorId", s.vendorId},
            {"productId", s.productId}};
}

bool InspectJson(const FileImage& image, const ZoltConfig& config, const ContentOptions& content, Json& out,
                 std::string& error) {
    const ConfigFileHeader& h = image.header;
    Json settings = {{"bytes", ToHex(image.settingsRun.data(), image.settingsRun.size())}};
    settings.update(SettingsJson(config));
    Json files;
    if (!FilesJson(config, ConfigEntryCount(h.version), content, files, error)) return false;
    Json actions = ActionsJson(config);
    // The record bytes as the file holds them: the codec may not keep every bit.
    for (size_t i = 0; i < actions.size() && (i + 1) * 16 <= image.actionRecords.size(); ++i)
        actions[i]["record"] = ToHex(image.actionRecords.data() + i * 16, 16);
    out = {{"header",
            {{"magic", image.magic},
             {"formatNumber", h.formatNumber},
             {"version", {{"major", h.version.major}, {"minor", h.version.minor}}},
             {"versionText", ToNarrow(FormatVersion(h.version))},
             {"productCode", h.productCode},
             {"memoryUsed", h.memoryUsed}}},
           {"entryCount", ConfigEntryCount(h.version)},
           {"settings", settings},
           {"files", files},
           {"actions", actions}};
    if (image.trailing.size() != image.trailingBytes) {
        error = "the file carries " + std::to_string(image.trailingBytes) +
                " bytes after its action table, more than a JSON document can give back";
        return false;
    }
    if (image.trailingBytes) {
        out["trailingBytes"] = image.trailingBytes;
        out["trailing"] = {{"base64", ToBase64(image.trailing.data(), image.trailing.size())}};
    }
    return true;
}

bool ComposeConfiguration(const Json& doc, const std::string& baseDir, const std::string& outPath,
                          std::string& error, bool* outputFailed) {
    try {
        const Json& header = doc.at("header");
        const std::string magic = header.value("magic", std::string("QEL0002"));
        if (magic.size() != ConfigMagicLength || magic.compare(0, 3, "QEL") != 0 ||
            magic.find('\0') != std::string::npos) {
            error = "\"header.magic\" must be 7 characters starting with QEL";
            return false;
        }
        const int format = formatNumber(reinterpret_cast<const uint8_t*>(magic.data()));
        if (format > CurrentConfigFormat) {
            error = "format " + std::to_string(format) + " in \"header.magic\" is newer than this program writes";
            return false;
        }
        Version version;
        version.major = header.at("version").at("major").get<uint8_t>();
        version.minor = header.at("version").at("minor").get<uint8_t>();
        const int productCode = header.at("productCode").get<uint16_t>();
        const int entryCount = ConfigEntryCount(version);
        const size_t runLength = static_cast<size_t>(ZoltConfig::SettingsRecordLength(version));

        // Settings: the recorded bytes when the fields beside them still say
        // what the bytes say, otherwise the fields.
        auto config = std::make_unique<ZoltConfig>();
        const Json& settings = doc.at("settings");
        std::vector<uint8_t> run;
        if (settings.contains("bytes")) {
            if (!FromHex(settings.at("bytes").get<std::string>(), run) || run.size() != runLength) {
                error = "\"settings.bytes\" must be " + std::to_string(runLength) + " bytes in hex for version " +
                        ToNarrow(FormatVersion(version));
                return false;
            }
            if (!DecodeSettingsRun(run, version, *config)) {
                error = "cannot use the temporary folder";
                return false;
            }
        }
        Json fields = settings;
        fields.erase("bytes");
        if (run.empty() || fields != SettingsJson(*config)) {
            ApplySettings(fields, *config);
            std::vector<uint8_t> full;
            if (!EncodeSettingsRun(*config, full) || full.size() < runLength) {
                error = "cannot use the temporary folder";
                return false;
            }
            run.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(runLength));
        }

        // Files.
        const Json& files = doc.at("files");
        if (!files.is_array() || files.size() != static_cast<size_t>(entryCount)) {
            error = "\"files\" needs " + std::to_string(entryCount) + " entries for version " +
                    ToNarrow(FormatVersion(version));
            return false;
        }
        uint64_t used = 0;
        std::vector<FileRecord> records(static_cast<size_t>(entryCount));
        for (int i = 0; i < entryCount; ++i) {
            const Json& f = files[i];
            FileRecord& r = records[i];
            r.id = f.at("id").get<uint8_t>();
            if (r.empty()) continue;
            r.sampleRate = f.value("sampleRate", 0);
            r.bits = f.value("bits", 0);
            r.notAudio = f.value("notAudio", false);
            r.attributes = f.value("attributes", uint16_t{0});
            const std::string name = f.value("name", std::string());
            std::vector<uint8_t> raw;
            if (f.contains("nameHex") && FromHex(f.at("nameHex").get<std::string>(), raw) &&
                raw.size() == FileNameLength) {
                std::copy(raw.begin(), raw.end(), r.name.begin());
                if (ToNarrow(r.displayName()) != name) r.setName(name);
            } else {
                r.setName(name);
            }
            std::vector<uint8_t> bytes;
            if (f.contains("content")) {
                const Json& content = f.at("content");
                if (content.contains("base64")) {
                    if (!FromBase64(content.at("base64").get<std::string>(), bytes)) {
                        error = "file entry " + std::to_string(i) + ": \"content.base64\" is not base64";
                        return false;
                    }
                } else if (content.contains("path")) {
                    std::string path;
                    if (!ResolveContentPath(baseDir, content.at("path").get<std::string>(), path, error)) return false;
                    std::optional<std::vector<uint8_t>> read = ReadLocalFile(path);
                    if (!read) {
                        error = "file entry " + std::to_string(i) + ": cannot read " + path;
                        return false;
                    }
                    bytes = std::move(*read);
                } else {
                    error = "file entry " + std::to_string(i) + ": \"content\" needs \"base64\" or \"path\"";
                    return false;
                }
            } else {
                error = "file entry " + std::to_string(i) + " has no \"content\"";
                return false;
            }
            if (bytes.size() > MaxFileSize) {
                error = "file entry " + std::to_string(i) + " is larger than any Zolt holds";
                return false;
            }
            r.SetFileData(bytes.data(), bytes.size());
            used += RoundToBlocks(r.size);
        }

        // Actions: the record bytes when the parts beside them still decode
        // from them, otherwise the parts.
        const Json& actions = doc.at("actions");
        if (!actions.is_array() || actions.size() != UsedActionSlots) {
            error = "\"actions\" needs " + std::to_string(UsedActionSlots) + " entries";
            return false;
        }
        std::vector<uint8_t> table;
        table.reserve(ActionTableBytes);
        for (size_t i = 0; i < actions.size(); ++i) {
            const Json& a = actions[i];
            std::vector<uint8_t> record;
            if (a.contains("record") &&
                (!FromHex(a.at("record").get<std::string>(), record) || record.size() != sizeof(ActionRecord))) {
                error = "action " + std::to_string(i) + ": \"record\" must be 16 bytes in hex";
                return false;
            }
            if (a.contains("parts")) {
                bool keepRecord = false;
                if (!record.empty()) {
                    ActionRecord stored;
                    std::copy(record.begin(), record.end(), stored.begin());
                    Action decoded;
                    decoded.decode(stored);
                    keepRecord = PartsJson(decoded) == a.at("parts");
                }
                if (!keepRecord) {
                    const ActionRecord encoded = ActionFromParts(a.at("parts")).encode();
                    record.assign(encoded.begin(), encoded.end());
                }
            } else if (record.empty()) {
                error = "action " + std::to_string(i) + " has neither \"parts\" nor \"record\"";
                return false;
            }
            table.insert(table.end(), record.begin(), record.end());
        }

        // Bytes after the action table, which the file they came from carried.
        std::vector<uint8_t> trailing;
        if (doc.contains("trailing") &&
            !FromBase64(doc.at("trailing").at("base64").get<std::string>(), trailing)) {
            error = "\"trailing.base64\" is not base64";
            return false;
        }

        ConfigFileWriter writer(outPath);
        if (!writer.create(magic.c_str())) {
            error = outPath + ": " + ToNarrow(ExportStatusMessage(ExportStatus::CannotCreate)) + " (" +
                    writer.error() + ")";
            if (outputFailed) *outputFailed = true;
            return false;
        }
        writer.writeByte(version.major);
        writer.writeByte(version.minor);
        writer.writeNumber(static_cast<uint32_t>(productCode), 2);
        writer.writeNumber(header.contains("memoryUsed") ? header.at("memoryUsed").get<uint32_t>()
                                                         : static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX)),
                           4);
        writer.writeBytes(run.data(), run.size());
        for (const FileRecord& r : records) {
            writer.writeByte(static_cast<uint8_t>(r.id));
            if (r.empty()) continue;
            writer.writeNumber(r.size, 4);
            writer.writeNumber(static_cast<uint32_t>(r.sampleRate), 2);
            writer.writeByte(static_cast<uint8_t>(r.bits));
            writer.writeByte(r.notAudio ? 1 : 0);
            if (format >= 2) writer.writeNumber(r.attributes, 2);
            writer.writeBytes(r.name.data(), r.name.size());
            if (r.size) writer.writeBytes(r.data->data(), r.size);
        }
        writer.writeBytes(table.data(), table.size());
        if (!trailing.empty()) writer.writeBytes(trailing.data(), trailing.size());
        if (!writer.commit()) {
            error = outPath + ": " + ToNarrow(ExportStatusMessage(ExportStatus::WriteFailed)) + " (" +
                    writer.error() + ")";
            if (outputFailed) *outputFailed = true;
            return false;
        }
        return true;
    } catch (const std::exception& e) {  // a JSON type or range error, or a bad parameter list
        error = std::string("the document is not understood: ") + e.what();
    }
    return false;
}

}  // namespace cli
