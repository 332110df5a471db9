#include "cli/composeDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "audio/audioConversion.h"
#include "base/outputFile.h"
#include "base/privateFolder.h"
#include "base/text.h"
#include "cli/session.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/configValidation.h"
#include "model/contentFormat.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"

namespace cli {
namespace {

constexpr int64_t AnyInteger = std::numeric_limits<int64_t>::max();

// A member the document gets wrong, by its JSON path.
class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& what) {
    throw Refusal(path.empty() ? what : path + ": " + what);
}

// Where refusals are listed while a caller wants every problem (validate);
// null while the first refusal ends the reading.
std::vector<std::string>* Collected = nullptr;

// Reads one member, entry or action. While refusals are listed, one that is
// refused is listed and the reading goes on with the next.
template <typename Read>
void Each(Read&& read) {
    if (!Collected) return read();
    try {
        read();
    } catch (const Refusal& refusal) {
        Collected->push_back(refusal.what());
    }
}

std::string MemberPath(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

std::string ItemPath(const std::string& parent, size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// A value as the document writes it, cut short for a message.
std::string Shown(const Json& value) {
    return ShortText(value);
}

std::string RangeText(int64_t minimum, int64_t maximum) {
    return std::to_string(minimum) + (minimum < 0 ? " to " : "-") + std::to_string(maximum);
}

void Outside(const std::string& path, const std::string& value, int64_t minimum, int64_t maximum) {
    Refuse(path, value + " is outside " + RangeText(minimum, maximum));
}

const Json& Object(const Json& value, const std::string& path) {
    if (!value.is_object()) Refuse(path, Shown(value) + " is not an object");
    return value;
}

const Json& List(const Json& value, const std::string& path, size_t size) {
    if (!value.is_array()) Refuse(path, Shown(value) + " is not a list");
    if (value.size() != size)
        Refuse(path, "needs " + std::to_string(size) + " entries, not " + std::to_string(value.size()));
    return value;
}

const Json& Required(const Json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(MemberPath(path, key), "is missing");
    return *it;
}

const Json* Optional(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member nobody writes is most likely mistyped, and its edit would be lost.
void OnlyKnownMembers(const Json& object, const std::string& path, const std::vector<std::string>& known) {
    for (const auto& [key, value] : object.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            Refuse(MemberPath(path, key), "is not a member compose knows");
}

// A whole number within minimum..maximum; nothing is cut or wrapped.
int64_t Integer(const Json& value, const std::string& path, int64_t minimum = -AnyInteger - 1,
                int64_t maximum = AnyInteger) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (maximum < 0 || u > static_cast<uint64_t>(maximum))
            Outside(path, std::to_string(u), minimum, maximum);
        number = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::floor(d)) Refuse(path, Shown(value) + " is not a whole number");
        if (d < static_cast<double>(minimum) || d > static_cast<double>(maximum))
            Outside(path, Shown(value), minimum, maximum);
        number = static_cast<int64_t>(d);
    } else {
        Refuse(path, Shown(value) + " is not a number");
    }
    if (number < minimum || number > maximum) Outside(path, std::to_string(number), minimum, maximum);
    return number;
}

bool Flag(const Json& value, const std::string& path) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return Integer(value, path, 0, 1) != 0;
    Refuse(path, Shown(value) + " is not true or false");
}

std::string Text(const Json& value, const std::string& path) {
    if (!value.is_string()) Refuse(path, Shown(value) + " is not a text");
    return value.get<std::string>();
}

std::vector<uint8_t> Hex(const Json& value, const std::string& path, size_t size) {
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !FromHex(value.get<std::string>(), bytes) || bytes.size() != size)
        Refuse(path, "must be " + std::to_string(size) + " bytes in hex");
    return bytes;
}

std::vector<uint8_t> Base64(const Json& value, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !FromBase64(value.get<std::string>(), bytes)) Refuse(path, "is not base64");
    return bytes;
}

// ---------------------------------------------------------------------------
// Header

// Ends the reading once every problem of the part that the rest depends
// on has been listed.
struct Stop {};

void ReadHeader(const Json& doc, ComposedFile& out, std::optional<uint32_t>& memoryUsed) {
    const Json& header = Object(Required(doc, "", "header"), "header");
    Each([&] {
        OnlyKnownMembers(header, "header",
                         {"magic", "formatNumber", "version", "versionText", "productCode", "memoryUsed"});
    });
    out.magic = "QEL0002";
    out.formatNumber = formatNumber(reinterpret_cast<const uint8_t*>(out.magic.data()));
    Each([&] {
        std::string magic = out.magic;
        if (const Json* given = Optional(header, "magic")) magic = Text(*given, "header.magic");
        if (magic.size() != ConfigMagicLength || magic.compare(0, 3, "QEL") != 0 ||
            magic.find('\0') != std::string::npos)
            Refuse("header.magic", "must be 7 characters starting with QEL");
        const int format = formatNumber(reinterpret_cast<const uint8_t*>(magic.data()));
        if (format > CurrentConfigFormat)
            Refuse("header.magic", "format " + std::to_string(format) + " is newer than this program writes");
        out.magic = magic;
        out.formatNumber = format;
    });
    Each([&] {
        if (const Json* format = Optional(header, "formatNumber")) {
            const int64_t given = Integer(*format, "header.formatNumber");
            if (given != out.formatNumber)
                Refuse("header.formatNumber", std::to_string(given) + " is not the format of the magic " +
                                                  out.magic + " (" + std::to_string(out.formatNumber) + ")");
        }
    });
    bool versionRead = false;
    Each([&] {
        const Json& version = Object(Required(header, "header", "version"), "header.version");
        OnlyKnownMembers(version, "header.version", {"major", "minor"});
        out.version.major = static_cast<uint8_t>(
            Integer(Required(version, "header.version", "major"), "header.version.major", 0, 255));
        out.version.minor = static_cast<uint8_t>(
            Integer(Required(version, "header.version", "minor"), "header.version.minor", 0, 255));
        versionRead = true;
    });
    Each([&] {
        out.productCode = static_cast<int>(
            Integer(Required(header, "header", "productCode"), "header.productCode", 0, 0xFFFF));
    });
    Each([&] {
        if (const Json* used = Optional(header, "memoryUsed"))
            memoryUsed = static_cast<uint32_t>(Integer(*used, "header.memoryUsed", 0, UINT32_MAX));
    });
    // Everything after the header depends on its version.
    if (!versionRead) throw Stop();
}

// ---------------------------------------------------------------------------
// Settings

struct SettingRange {
    const char* key;
    int64_t minimum, maximum;
};

// The ranges of the settings pages and dialogs; flags are true or false.
constexpr SettingRange SettingRanges[] = {
    {"bassLevel", -20, 20},        {"trebleLevel", -20, 20},  {"powerDownMode", 0, 3},
    {"irLockoutMode", 0, 2},       {"startupVolume", 0, 255}, {"startupBrightnessAll", 0, 255},
    {"startupBrightness", 0, 255}, {"notchCount", 1, 8},      {"speedBoundaries", 0, 255},
    {"irSensorMode", 0, 3},        {"bleRadioMode", 0, 3},    {"blePowerConnected", 0, 5},
    {"blePowerAdvertising", 0, 5}, {"minSpeed", 0, 255},      {"midSpeed", 0, 255},
    {"maxSpeed", 0, 255},          {"acceleration", 0, 15},   {"deceleration", 0, 15},
};

SettingRange RangeOf(const char* key) {
    for (const SettingRange& range : SettingRanges)
        if (std::string(range.key) == key) return range;
    return {key, 0, 255};
}

// Reads the settings members of one object (the settings, or one motor) into
// `fields`. With bytes beside them, a member that still says what the bytes
// say is not an edit; every other member is, and must be in range. Returns
// whether anything was edited.
class SettingsReader {
  public:
    SettingsReader(const Json& object, const std::string& path, const Json& decoded, bool hasBytes)
        : object_(object), path_(path), decoded_(decoded), hasBytes_(hasBytes) {}

    void operator()(const char* key, bool& field) {
        const Json* value = Optional(object_, key);
        if (!value) return;
        Each([&] {
            const bool given = Flag(*value, MemberPath(path_, key));
            if (hasBytes_ && given == decoded_.at(key).get<bool>()) return;
            field = given;
            edited = true;
        });
    }

    void operator()(const char* key, int& field) {
        const Json* value = Optional(object_, key);
        if (!value) return;
        Each([&] {
            field = readNumber(*value, MemberPath(path_, key), RangeOf(key), decoded_.at(key), field);
        });
    }

    template <size_t N>
    void operator()(const char* key, std::array<int, N>& fields) {
        const Json* value = Optional(object_, key);
        if (!value) return;
        const std::string path = MemberPath(path_, key);
        Each([&] {
            List(*value, path, N);
            for (size_t i = 0; i < N; ++i)
                Each([&] {
                    fields[i] = readNumber((*value)[i], ItemPath(path, i), RangeOf(key),
                                           decoded_.at(key).at(i), fields[i]);
                });
        });
    }

    bool edited = false;

  private:
    // A value that still says what is recorded is taken as it is; any other
    // must be a whole number in the setting's own range.
    int readNumber(const Json& value, const std::string& path, const SettingRange& range, const Json& decoded,
                   int current) {
        if (hasBytes_ && value.is_number() && value == decoded) return current;
        edited = true;
        return static_cast<int>(Integer(value, path, range.minimum, range.maximum));
    }

    const Json& object_;
    std::string path_;
    const Json& decoded_;
    bool hasBytes_;
};

std::vector<std::string> SettingKeys() {
    std::vector<std::string> keys{"bytes", "motors"};
    ZoltConfig config;
    VisitSettings(config, [&](const char* key, auto&) { keys.push_back(key); });
    return keys;
}

std::vector<std::string> MotorKeys() {
    std::vector<std::string> keys;
    MotorConfig motor;
    VisitMotor(motor, [&](const char* key, auto&) { keys.push_back(key); });
    return keys;
}

// The first setting whose values differ between two documents of settings.
std::string FirstDifference(const Json& a, const Json& b) {
    for (const auto& [key, value] : a.items()) {
        if (key == "motors") {
            for (size_t i = 0; i < value.size(); ++i)
                for (const auto& [motorKey, motorValue] : value[i].items())
                    if (motorValue != b.at(key).at(i).at(motorKey))
                        return ItemPath("settings.motors", i) + "." + motorKey;
        } else if (value != b.at(key)) {
            return "settings." + key;
        }
    }
    return {};
}

// The settings and motors of the document's "settings" object over `base`,
// into `edited`. True when any member is an edit (differs from what `base`
// holds, where `compareWithCurrent`).
bool ReadSettingMembers(const Json& settings, bool compareWithCurrent, const ZoltConfig& base,
                        ZoltConfig& edited) {
    const Json current = SettingsJson(base);
    edited.copySettingsFrom(base);
    edited.motors = base.motors;
    SettingsReader reader(settings, "settings", current, compareWithCurrent);
    VisitSettings(edited, reader);
    bool anyEdit = reader.edited;
    if (const Json* motors = Optional(settings, "motors")) {
        List(*motors, "settings.motors", MotorCount);
        for (int i = 0; i < MotorCount; ++i)
            Each([&] {
                const std::string path = ItemPath("settings.motors", static_cast<size_t>(i));
                const Json& motor = Object((*motors)[static_cast<size_t>(i)], path);
                Each([&] { OnlyKnownMembers(motor, path, MotorKeys()); });
                SettingsReader motorReader(motor, path, current.at("motors").at(static_cast<size_t>(i)),
                                           compareWithCurrent);
                VisitMotor(edited.motors[static_cast<size_t>(i)], motorReader);
                anyEdit = anyEdit || motorReader.edited;
            });
    }
    return anyEdit;
}

void ReadSettings(const Json& doc, ComposedFile& out) {
    const size_t runLength = static_cast<size_t>(ZoltConfig::SettingsRecordLength(out.version));
    const Json& settings = Object(Required(doc, "", "settings"), "settings");
    Each([&] { OnlyKnownMembers(settings, "settings", SettingKeys()); });

    // What the recorded bytes say, when there are any.
    auto decoded = std::make_unique<ZoltConfig>();
    std::vector<uint8_t> bytes;
    const Json* recorded = Optional(settings, "bytes");
    if (recorded) {
        bytes = Hex(*recorded, "settings.bytes", runLength);
        if (!DecodeSettingsRun(bytes, out.version, *decoded))
            Refuse("settings.bytes", "the settings run is too short");
    }

    auto edited = std::make_unique<ZoltConfig>();
    const bool anyEdit = ReadSettingMembers(settings, recorded != nullptr, *decoded, *edited);
    if (recorded && !anyEdit) {
        out.settingsRun = std::move(bytes);
        return;
    }

    // The bytes the edits change are encoded; every other byte stays as
    // recorded, bits the decoded members do not carry included.
    const std::vector<uint8_t> before = EncodeSettingsRun(*decoded);
    const std::vector<uint8_t> after = EncodeSettingsRun(*edited);
    std::vector<uint8_t> run(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(runLength));
    if (recorded)
        for (size_t i = 0; i < runLength; ++i)
            if (before[i] == after[i]) run[i] = bytes[i];

    // A setting the file's version has no place for cannot be written.
    auto written = std::make_unique<ZoltConfig>();
    if (!DecodeSettingsRun(run, out.version, *written))
        Refuse("settings.bytes", "the settings run is too short");
    const std::string lost = FirstDifference(SettingsJson(*edited), SettingsJson(*written));
    if (!lost.empty())
        Refuse(lost,
               "a file of version " + ToNarrow(FormatVersion(out.version)) + " does not carry this setting");
    out.settingsRun = std::move(run);
}

}  // namespace

bool EditSettings(const Json& settings, ZoltConfig& config, std::string& error) {
    try {
        Object(settings, "settings");
        OnlyKnownMembers(settings, "settings", SettingKeys());
        auto edited = std::make_unique<ZoltConfig>();
        // A member that still says what the Zolt holds is no edit, and is
        // taken as it is; an edited one must be in the editors' range.
        ReadSettingMembers(settings, true, config, *edited);
        config.copySettingsFrom(*edited);
        config.motors = edited->motors;
        return true;
    } catch (const Refusal& refusal) {
        error = refusal.what();
    } catch (const std::exception& e) {
        error = std::string("the settings are not understood: ") + PlainMessage(e.what());
    }
    return false;
}

namespace {

// ---------------------------------------------------------------------------
// Files

void ReadName(const Json& entry, const std::string& path, FileRecord& r) {
    const Json* name = Optional(entry, "name");
    const std::string given = name ? Text(*name, path + ".name") : std::string();
    if (const Json* hex = Optional(entry, "nameHex")) {
        const std::vector<uint8_t> raw = Hex(*hex, path + ".nameHex", FileNameLength);
        std::copy(raw.begin(), raw.end(), r.name.begin());
        // The name as shown is the one to write once it has been edited.
        if (!name || ToNarrow(r.displayName()) == given) return;
    }
    if (given.size() > FileNameLength)
        Refuse(path + ".name",
               "\"" + given + "\" is longer than " + std::to_string(FileNameLength) + " bytes");
    if (given.find('\0') != std::string::npos) Refuse(path + ".name", "holds a zero character");
    r.name.fill(0);
    r.setName(given);
}

// A file's content, and where it was read from when the document names a
// file for it (empty for bytes in the document).
std::vector<uint8_t> ReadContent(const Json& entry, const std::string& path, const std::string& baseDir,
                                 std::string& source) {
    const Json& content = Object(Required(entry, path, "content"), path + ".content");
    OnlyKnownMembers(content, path + ".content", {"base64", "path", "sha256"});
    // What inspect recorded of a content it wrote; a file replaced since
    // (a new recording) is taken as it now is.
    if (const Json* sha = Optional(content, "sha256")) {
        const std::string text = sha->is_string() ? sha->get<std::string>() : std::string();
        if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
            Refuse(path + ".content.sha256", "must be 64 lower-case hex digits");
    }
    const Json* base64 = Optional(content, "base64");
    const Json* where = Optional(content, "path");
    // One content, from one place: with both, one of them would be left
    // unread without a word.
    if (base64 && where) Refuse(path + ".content", "has both \"base64\" and \"path\"; give one of them");
    if (base64 && Optional(content, "sha256"))
        Refuse(path + ".content.sha256", "records a content file, and goes only beside \"path\"");
    if (base64) return Base64(*base64, path + ".content.base64");
    if (!where) Refuse(path + ".content", "needs \"base64\" or \"path\"");
    std::string resolved, error;
    if (!ResolveContentPath(baseDir, Text(*where, path + ".content.path"), resolved, error))
        Refuse(path + ".content.path", error);
    std::vector<uint8_t> read;
    if (!ReadContentFile(baseDir, resolved, MaxFileSize, read, error)) Refuse(path + ".content.path", error);
    source = resolved;
    return read;
}

std::string ShapeText(const ContentFormat& wav) {
    return std::to_string(wav.sampleRate) + " Hz " + std::to_string(wav.bitsPerSample) + " bits " +
           (wav.channels == 1 ? std::string("mono") : std::to_string(wav.channels) + " channels");
}

// The content converted as the window's Add Audio converts: false with the
// reason when it cannot be.
bool ConvertContent(const std::vector<uint8_t>& bytes, const std::string& source, int quality,
                    std::vector<uint8_t>& converted, std::string& why) {
    // The bytes already read (and checked to come from the document's folder)
    // are handed to the converter as a file of their own; the content file is
    // never opened a second time by its name. Its extension is kept, which
    // tells the converter the format.
    std::string extension = ".wav";
    if (const std::string given = std::filesystem::path(source).extension().string();
        given.size() > 1 && given.size() <= 8 &&
        std::all_of(given.begin() + 1, given.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        extension = given;
    PrivateFolder scratch("qelctl-");
    const std::string& folder = scratch.Create();
    if (folder.empty()) {
        why = "no folder for the conversion: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string input = folder + "/content" + extension;
    std::string error;
    if (WriteOutput(input, bytes, &error) != OutputStatus::Written) {
        why = "cannot keep the content for the conversion: " + error;
        return false;
    }
    std::wstring output;
    ConversionProblem problem = ConversionProblem::None;
    if (!ConvertAudioFile(ToWide(input), quality, output, ConversionCaller::Drop, nullptr,
                          LargestConvertedFile, &problem)) {
        why = ToNarrow(ConversionProblemText(problem));
        return false;
    }
    const std::string made = ToNarrow(output);
    std::optional<std::vector<uint8_t>> read = ReadLocalFile(made);
    std::remove(made.c_str());
    if (!read) {
        why = "the converted file could not be read back";
        return false;
    }
    converted = std::move(*read);
    return true;
}

// One file entry of the document into `r`.
void ReadFileEntry(const Json& f, int i, const std::string& baseDir, const DocumentOptions& options,
                   ComposedFile& out, FileRecord& r) {
    const std::string path = ItemPath("files", static_cast<size_t>(i));
    Object(f, path);
    OnlyKnownMembers(f, path,
                     {"index", "id", "size", "sampleRate", "bits", "notAudio", "attributes", "role",
                      "roleName", "name", "nameHex", "content"});
    if (const Json* index = Optional(f, "index"); index && Integer(*index, path + ".index") != i)
        Refuse(path + ".index",
               Shown(*index) + " is not the entry's place in the list (" + std::to_string(i) + ")");
    const int64_t id = Integer(Required(f, path, "id"), path + ".id");
    if (id != EmptyFileId && (id < 0 || id >= MaxFiles))
        Refuse(path + ".id", ToNarrow(FileRuleDetail({i, FileRule::IdRange, id}, L"")));
    r.id = static_cast<int>(id);
    if (r.empty()) return;

    if (const Json* v = Optional(f, "sampleRate"))
        r.sampleRate = static_cast<int>(Integer(*v, path + ".sampleRate", 0, 0xFFFF));
    if (const Json* v = Optional(f, "bits")) r.bits = static_cast<int>(Integer(*v, path + ".bits", 0, 0xFF));
    if (const Json* v = Optional(f, "notAudio")) r.notAudio = Flag(*v, path + ".notAudio");
    if (const Json* v = Optional(f, "attributes"))
        r.attributes = static_cast<uint16_t>(Integer(*v, path + ".attributes", 0, 0xFFFF));
    if (const Json* v = Optional(f, "role")) {
        // The role lives in the attributes: an edited role changes them.
        const int64_t role = Integer(*v, path + ".role");
        if (role != r.role()) r.setRole(static_cast<int>(Integer(*v, path + ".role", 0, RoleCount - 1)));
    }
    if (const Json* v = Optional(f, "roleName")) Text(*v, path + ".roleName");
    // Files of format 1 have no place for attributes, nor so for a role.
    if (out.formatNumber < 2 && r.attributes != 0)
        Refuse(path + ".attributes", std::to_string(r.attributes) + " cannot be written: a file of format " +
                                         std::to_string(out.formatNumber) +
                                         " carries no attributes (only 0)");
    ReadName(f, path, r);

    std::string source;
    std::vector<uint8_t> bytes = ReadContent(f, path, baseDir, source);
    // The size a document gives is a file's size, from 1 byte to the largest
    // file a Zolt holds, wherever the content is kept.
    const Json* size = Optional(f, "size");
    const int64_t givenSize = size ? Integer(*size, path + ".size") : -1;
    if (size && (givenSize < 1 || givenSize > MaxFileSize))
        Refuse(path + ".size",
               ToNarrow(FileRuleDetail({i, FileRule::SizeRange, givenSize, -1, MaxFileSize}, L"")));
    // A content kept in a file of its own may have been replaced: its size is
    // the file's. Bytes in the document must match their size.
    if (size && givenSize != static_cast<int64_t>(bytes.size())) {
        if (source.empty())
            Refuse(path + ".size", Shown(*size) + " is not the size of the content (" +
                                       std::to_string(bytes.size()) + " bytes)");
        Fail(0, "note: " + path + ": the content file holds " + std::to_string(bytes.size()) +
                    " bytes, the document says " + Shown(*size) + "; the file's size is taken");
        out.contentChanged = true;
    }
    if (bytes.size() > MaxFileSize)
        Refuse(path + ".size",
               ToNarrow(FileRuleDetail(
                   {i, FileRule::SizeRange, static_cast<int64_t>(bytes.size()), -1, MaxFileSize}, L"")));
    // A Zolt describes a file by its bytes: PCM of 8 or 16 bits with its
    // format chunk before its data is audio at the rate the file gives, and
    // anything else is not. The entry must say what the Zolt will record, or
    // it would play at the wrong speed, or not at all, and the Zolt would
    // tell another story than the document right after a push. An entry
    // stored unconverted (rate and bits 0) is kept as it is while the Zolt
    // would not play it either.
    ContentFormat content = DescribeContent(bytes);
    const bool storedUnconverted = r.sampleRate == 0 && r.bits == 0;
    const bool wavType = FileAttr::Type(r.attributes) == FileType::Wav;
    const std::string named = source.empty() ? path + ".content" : f["content"]["path"].get<std::string>();
    const std::string convertHint = "convert it with \"qelctl convert IN OUT --quality N\"";
    const std::string rule =
        "it plays mono PCM at 11025 or 22050 Hz, 8 or 16 bits, with the format chunk before the data";
    bool converted = false;
    if (!r.notAudio && !storedUnconverted && wavType && !RecordableAudio(content)) {
        if (options.convertQuality < 0)
            Refuse(path + ".content",
                   named + " is " + ContentFormatText(content) + ", which a Zolt cannot play as recorded (" +
                       rule + "): " + convertHint + ", or compose with --convert" +
                       (content.riffWave ? "" : "; or set \"notAudio\": true if it is no audio"));
        std::vector<uint8_t> result;
        std::string why;
        if (!ConvertContent(bytes, source, options.convertQuality, result, why))
            Refuse(path + ".content",
                   named + " (" + ContentFormatText(content) + ") could not be converted: " + why);
        const ContentFormat before = content;
        content = DescribeContent(result);
        if (!RecordableAudio(content))
            Refuse(path + ".content", named + " (" + ContentFormatText(before) +
                                          ") could not be converted: the result is " +
                                          ContentFormatText(content));
        bytes = std::move(result);
        converted = true;
        Fail(0, "note: " + path + ": " + named + " converted from " + ShapeText(before) + " to " +
                    ShapeText(content));
        out.contentChanged = true;
    }
    const bool zoltAudio = content.audio && content.frames > 0;
    if ((r.notAudio || storedUnconverted) && wavType && zoltAudio) {
        const std::string rate = content.sampleRate <= 11025 ? "11025" : "22050";
        const std::string bits = content.bitsPerSample == 8 ? "8" : "16";
        Refuse(path + ".content",
               named + " is " + ContentFormatText(content) +
                   ", which a Zolt records as audio, but the entry marks it " +
                   (r.notAudio ? std::string("\"notAudio\"")
                               : std::string("stored unconverted (sampleRate and bits 0)")) +
                   (RecordableAudio(content)
                        ? ": give it \"notAudio\": false, \"sampleRate\": " + rate + ", \"bits\": " + bits
                        : ": a Zolt cannot play it as recorded (" + rule + "); " + convertHint +
                              " and give the entry its rate and bits"));
    }
    // A clip swapped for one of another rate or depth keeps the document
    // from describing it wrongly.
    if (!r.notAudio && !storedUnconverted && wavType && RecordableAudio(content) &&
        (static_cast<int>(content.sampleRate) != r.sampleRate || content.bitsPerSample != r.bits)) {
        if (!converted)
            Fail(0, "note: " + path + ": the WAV file is " + std::to_string(content.sampleRate) + " Hz " +
                        std::to_string(content.bitsPerSample) + " bits, the document says " +
                        std::to_string(r.sampleRate) + " Hz " + std::to_string(r.bits) +
                        " bits; the WAV file's are taken");
        r.sampleRate = static_cast<int>(content.sampleRate);
        r.bits = content.bitsPerSample;
        // The attributes carry the format too, and must tell the same.
        r.attributes = static_cast<uint16_t>((r.attributes & ~(FileAttr::Rate11025 | FileAttr::Bits8)) |
                                             (content.sampleRate == 11025 ? FileAttr::Rate11025 : 0) |
                                             (content.bitsPerSample == 8 ? FileAttr::Bits8 : 0));
        out.contentChanged = true;
    }
    r.setContent(std::move(bytes));
}

uint64_t ReadFiles(const Json& doc, const std::string& baseDir, const DocumentOptions& options,
                   ComposedFile& out, std::vector<std::string>* problems) {
    const int entryCount = ConfigEntryCount(out.version);
    const Json& files = Required(doc, "", "files");
    if (!files.is_array() || files.size() != static_cast<size_t>(entryCount))
        Refuse("files", "needs " + std::to_string(entryCount) + " entries for version " +
                            ToNarrow(FormatVersion(out.version)));
    out.records.assign(static_cast<size_t>(entryCount), FileRecord());
    // Each entry on its own: one that is refused does not hide the next, and
    // is not judged again as a whole below.
    std::vector<bool> refused(static_cast<size_t>(entryCount), true);
    for (int i = 0; i < entryCount; ++i)
        Each([&] {
            ReadFileEntry(files[static_cast<size_t>(i)], i, baseDir, options, out,
                          out.records[static_cast<size_t>(i)]);
            refused[static_cast<size_t>(i)] = false;
        });
    // A refused entry still holds the id it gives, so that an action that
    // plays it is not said to name a file the document does not hold.
    for (int i = 0; i < entryCount; ++i) {
        const Json& entry = files[static_cast<size_t>(i)];
        if (!refused[static_cast<size_t>(i)] || !entry.is_object()) continue;
        const Json* id = Optional(entry, "id");
        if (id && id->is_number_integer() && id->get<int64_t>() >= 0 && id->get<int64_t>() < MaxFiles)
            out.records[static_cast<size_t>(i)].id = static_cast<int>(id->get<int64_t>());
    }
    uint64_t used = 0;
    for (const FileRecord& r : out.records)
        if (!r.empty()) used += RoundToBlocks(r.size);
    // The rules of the files as a whole, as an import checks them.
    // A caller that lists problems gets every record that breaks them.
    std::vector<FileProblem> broken = CheckFileRecords(out.records);
    std::erase_if(broken, [&](const FileProblem& p) {
        return p.entry >= 0 && p.entry < entryCount && refused[static_cast<size_t>(p.entry)];
    });
    const auto text = [](const FileProblem& p) {
        return ItemPath("files", static_cast<size_t>(p.entry)) + "." + ToNarrow(FileRuleField(p.rule)) +
               ": " +
               ToNarrow(FileRuleDetail(p, ToWide(ItemPath("files", static_cast<size_t>(p.otherEntry)))));
    };
    if (broken.empty()) return used;
    if (problems)
        for (size_t i = 0; i + 1 < broken.size(); ++i) problems->push_back(text(broken[i]));
    throw Refusal(text(problems ? broken.back() : broken.front()));
    return used;
}

// ---------------------------------------------------------------------------
// Actions

std::vector<std::string> PartKeys() {
    std::vector<std::string> keys;
    Action action;
    VisitParts(action, [&](const char* key, auto&) { keys.push_back(key); });
    return keys;
}

// The values of a parameter list. The kinds follow from the action's codes:
// a document's "kind" is not read. A value with a kind must be one the editor
// offers for it; one without a kind (a record byte, or the activation word)
// a byte.
template <size_t N>
void ReadParameters(const Json& parts, const std::string& partsPath, const char* key,
                    std::array<ActionParameter, N>& params) {
    const std::string path = MemberPath(partsPath, key);
    const Json& list = List(Required(parts, partsPath, key), path, N);
    for (size_t i = 0; i < N; ++i) {
        const std::string itemPath = ItemPath(path, i);
        const Json& item = Object(list[i], itemPath);
        OnlyKnownMembers(item, itemPath, {"value", "kind"});
        if (const Json* kind = Optional(item, "kind")) Integer(*kind, itemPath + ".kind");
        int64_t minimum = 0, maximum = 255;
        if (params[i].kind != NoParameter) {
            const ParameterValues values = parameterValues(params[i].kind);
            if (values.control != ParameterControl::NoControl) {
                minimum = values.minimum;
                maximum = values.maximum;
            }
        }
        params[i].value = static_cast<int32_t>(
            Integer(Required(item, itemPath, "value"), itemPath + ".value", minimum, maximum));
    }
}

template <size_t N>
void ReadFlags(const Json& parts, const std::string& partsPath, const char* key,
               std::array<uint8_t, N>& flags) {
    const std::string path = MemberPath(partsPath, key);
    const Json& list = List(Required(parts, partsPath, key), path, N);
    for (size_t i = 0; i < N; ++i) flags[i] = Flag(list[i], ItemPath(path, i)) ? 1 : 0;
}

// Whether two documents say the same, whatever the order of their members.
bool SameMembers(const Json& a, const Json& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// An action written from its decoded parts, as the editor would make it.
Action ActionFromParts(const Json& parts, const std::string& path) {
    Object(parts, path);
    OnlyKnownMembers(parts, path, PartKeys());
    auto code = [&](const char* key, int64_t minimum, int64_t maximum) {
        return static_cast<int>(Integer(Required(parts, path, key), MemberPath(path, key), minimum, maximum));
    };
    const int command = code("command", 0, 9);
    const int motorAction = code("motorAction", 0, 16);
    const int motorOutput = code("motorOutput", 0, 2);
    const int lightAction = code("lightAction", 0, 2);
    const int lightEffect =
        lightAction == LightIndividual    ? code("lightEffect", 0, FirstCombinationEffect - 1)
        : lightAction == LightCombination ? code("lightEffect", FirstCombinationEffect, 35)
                                          : code("lightEffect", 0, 35);
    const int soundAction = code("soundAction", 0, 13);
    const int soundFile = code("soundFile", 0, 255);
    const int scriptFile = code("scriptFile", 0, 255);
    if (command != 0 && (motorAction != 0 || lightAction != 0 || soundAction != 0))
        Refuse(
            MemberPath(path, "command"),
            "a special command stands alone: motorAction, lightAction and soundAction must be 0 beside it");

    Action a;
    a.command = command;
    a.setMotorAction(motorAction);
    a.motorOutput = motorOutput;
    a.lightAction = lightAction;
    if (lightAction != LightNone)
        a.setLightEffect(lightEffect);
    else
        a.lightEffect = lightEffect;
    ReadFlags(parts, path, "lights", a.lights);
    ReadFlags(parts, path, "motorLights", a.motorLights);
    a.setSoundAction(soundAction);
    a.soundFile = soundFile;
    a.scriptFile = scriptFile;
    ReadParameters(parts, path, "motorParams", a.motorParams);
    ReadParameters(parts, path, "lightParams", a.lightParams);
    ReadParameters(parts, path, "soundParams", a.soundParams);
    return a;
}

// The place in canonical order of a slot, or -1.
int CanonicalPlace(int64_t row, int64_t slot) {
    const auto& slots = CanonicalSlots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].row == row && slots[i].slot == slot) return static_cast<int>(i);
    return -1;
}

// One action of the document into its place of `records`.
void ReadAction(const Json& actions, size_t i, std::array<int, UsedActionSlots>& placedBy,
                std::vector<uint8_t>& records) {
    const std::string path = ItemPath("actions", i);
    const Json& a = Object(actions[i], path);
    OnlyKnownMembers(a, path, {"row", "slot", "channel", "event", "empty", "summary", "parts", "record"});

    int place = static_cast<int>(i);
    const Json* row = Optional(a, "row");
    const Json* slot = Optional(a, "slot");
    if (row || slot) {
        const int64_t r = Integer(Required(a, path, "row"), path + ".row", 0, ActionRows - 1);
        const int64_t s = Integer(Required(a, path, "slot"), path + ".slot", 0, ActionSlots - 1);
        place = CanonicalPlace(r, s);
        if (place < 0)
            Refuse(path, "row " + std::to_string(r) + ", slot " + std::to_string(s) +
                             " is not a place of the action table (slots 0-13 of rows 0-3, 15-22 of row 0)");
    }
    if (placedBy[static_cast<size_t>(place)] >= 0) {
        const SlotAddress& s = CanonicalSlots()[static_cast<size_t>(place)];
        Refuse(path, "row " + std::to_string(s.row) + ", slot " + std::to_string(s.slot) +
                         " is already the place of " +
                         ItemPath("actions", static_cast<size_t>(placedBy[static_cast<size_t>(place)])));
    }

    std::vector<uint8_t> record;
    if (const Json* bytes = Optional(a, "record"))
        record = Hex(*bytes, path + ".record", sizeof(ActionRecord));
    if (const Json* parts = Optional(a, "parts")) {
        bool keepRecord = false;
        if (!record.empty()) {
            ActionRecord stored;
            std::copy(record.begin(), record.end(), stored.begin());
            Action decoded;
            decoded.decode(stored);
            keepRecord = SameMembers(PartsJson(decoded), *parts);
        }
        if (!keepRecord) {
            // An edited action drops what the record's unused bytes held.
            Action edited = ActionFromParts(*parts, path + ".parts");
            edited.clearUnusedParameters();
            const ActionRecord encoded = edited.encode();
            record.assign(encoded.begin(), encoded.end());
        }
    } else if (record.empty()) {
        Refuse(path, "has neither \"parts\" nor \"record\"");
    }
    placedBy[static_cast<size_t>(place)] = static_cast<int>(i);
    std::copy(record.begin(), record.end(), records.begin() + place * static_cast<int>(sizeof(ActionRecord)));
}

void ReadActions(const Json& doc, ComposedFile& out) {
    const Json& actions = List(Required(doc, "", "actions"), "actions", UsedActionSlots);
    std::set<int> fileIds;
    for (const FileRecord& r : out.records)
        if (!r.empty()) fileIds.insert(r.id);

    std::array<int, UsedActionSlots> placedBy;
    placedBy.fill(-1);
    out.actionRecords.assign(UsedActionSlots * sizeof(ActionRecord), 0);
    for (size_t i = 0; i < actions.size(); ++i)
        Each([&] { ReadAction(actions, i, placedBy, out.actionRecords); });

    // An action that plays or runs a file the document does not hold would
    // reach the Zolt as an invalid one: the window empties such actions when
    // it removes a file, a document has to say so itself.
    for (size_t place = 0; place < placedBy.size(); ++place) {
        if (placedBy[place] < 0) continue;
        ActionRecord record;
        std::copy_n(out.actionRecords.begin() + static_cast<std::ptrdiff_t>(place * sizeof(ActionRecord)),
                    sizeof(ActionRecord), record.begin());
        Action action;
        action.decode(record);
        const int file = action.fileReference();
        if (file < 0 || fileIds.count(file)) continue;
        const SlotAddress& s = CanonicalSlots()[place];
        const bool startup = s.slot >= FirstStartupSlot;
        const std::string event = (startup ? std::string() : "channel " + std::to_string(s.row + 1) + " ") +
                                  ToNarrow(eventName(s.slot));
        const char* member = action.command == RunScriptCommand ? "scriptFile" : "soundFile";
        Each([&] {
            Refuse(ItemPath("actions", static_cast<size_t>(placedBy[place])) + ".parts." + member,
                   std::to_string(file) + " is not the id of a file in this document (the action of " +
                       event + " " + (action.command == RunScriptCommand ? "runs" : "plays") +
                       " it; no entry of \"files\" has this id)");
        });
    }
}

}  // namespace

bool ReadComposeDocument(const Json& doc, const std::string& baseDir, ComposedFile& out, std::string& error,
                         std::vector<std::string>* problems, const DocumentOptions& options) {
    // Without a list the first refusal ends the reading. With one, each part,
    // member, entry and action that does not depend on another is read on its
    // own, so that one refusal does not hide the next.
    const size_t listedBefore = problems ? problems->size() : 0;
    struct Listing {
        explicit Listing(std::vector<std::string>* list) : previous(Collected) { Collected = list; }
        ~Listing() { Collected = previous; }
        std::vector<std::string>* previous;
    } listing(problems);
    const auto part = [&](auto&& read) { Each(read); };
    try {
        Object(doc, "the document");
        part([&] {
            OnlyKnownMembers(
                doc, "",
                {"header", "entryCount", "settings", "files", "actions", "trailingBytes", "trailing", "fit"});
        });
        std::optional<uint32_t> memoryUsed;
        // Everything after the header depends on its version.
        ReadHeader(doc, out, memoryUsed);
        const int entryCount = ConfigEntryCount(out.version);
        part([&] {
            if (const Json* count = Optional(doc, "entryCount");
                count && Integer(*count, "entryCount") != entryCount)
                Refuse("entryCount", Shown(*count) + " is not the entry count of version " +
                                         ToNarrow(FormatVersion(out.version)) + " (" +
                                         std::to_string(entryCount) + ")");
        });
        part([&] { ReadSettings(doc, out); });
        bool filesRead = false;
        part([&] {
            const uint64_t used = ReadFiles(doc, baseDir, options, out, problems);
            // The recorded memory use stands unless a content file changed it.
            out.memoryUsed = memoryUsed && !out.contentChanged
                                 ? *memoryUsed
                                 : static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX));
            filesRead = true;
        });
        // The actions name files: checked against the entries of the list.
        if (filesRead || out.records.size() == static_cast<size_t>(entryCount))
            part([&] { ReadActions(doc, out); });

        // Bytes after the action table, which the file they came from carried.
        part([&] {
            out.trailing.clear();
            if (const Json* trailing = Optional(doc, "trailing")) {
                Object(*trailing, "trailing");
                OnlyKnownMembers(*trailing, "trailing", {"base64"});
                out.trailing = Base64(Required(*trailing, "trailing", "base64"), "trailing.base64");
            }
            if (const Json* count = Optional(doc, "trailingBytes");
                count && Integer(*count, "trailingBytes") != static_cast<int64_t>(out.trailing.size()))
                Refuse("trailingBytes", Shown(*count) + " is not the size of \"trailing\" (" +
                                            std::to_string(out.trailing.size()) + " bytes)");
        });
        if (!problems || problems->size() == listedBefore) return true;
        error = (*problems)[listedBefore];
        return false;
    } catch (const Stop&) {
        // The problems are listed already.
        if (problems && problems->size() > listedBefore) error = (*problems)[listedBefore];
        return false;
    } catch (const Refusal& refusal) {
        error = refusal.what();
    } catch (const std::exception& e) {
        error = std::string("the document is not understood: ") + PlainMessage(e.what());
    }
    if (problems) problems->push_back(error);
    return false;
}

}  // namespace cli
