// The commands that check and compare configurations without a device:
// validate and diff. Either takes a configuration file or the JSON document
// `inspect --json` prints, told apart by their first bytes.
#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "base/localFile.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/composeDocument.h"
#include "cli/configJson.h"
#include "cli/configText.h"
#include "cli/contentHash.h"
#include "device/configFileStorage.h"
#include "device/operations.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/configValidation.h"
#include "model/zoltConfig.h"

namespace cli {
namespace {
namespace fs = std::filesystem;

enum class InputKind { ConfigFile, Document };

// Opens the input to tell what it is. 0 or the exit status, with the file
// named and the system's reason.
int Identify(const std::string& path, InputKind& kind) {
    InputFile in;
    std::string error;
    if (!in.open(path, error)) return Fail(Result::UnknownError, "cannot read " + path + ": " + error);
    std::array<uint8_t, 64> head{};
    const size_t length = static_cast<size_t>(std::min<uint64_t>(in.size(), head.size()));
    if (!in.read(0, std::span<uint8_t>(head.data(), length), error))
        return Fail(Result::UnknownError, "cannot read " + path + ": " + error);
    // A document opens with "{", after white space or a byte order mark; a
    // configuration file with its tag.
    size_t at = 0;
    if (length >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
    while (at < length && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
    kind = at < length && head[at] == '{' ? InputKind::Document : InputKind::ConfigFile;
    return 0;
}

// Reads and parses a document. 0, or the exit status of a file that cannot
// be read (message written); a document that does not parse gives 0 and
// `problem` says why.
int ReadDocument(const std::string& path, Json& document, std::string& problem) {
    std::vector<uint8_t> text;
    std::string error;
    if (!ReadRegularFile(path, MaxDocumentBytes, text, error))
        return Fail(Result::UnknownError, "cannot read " + path + ": " + error);
    if (!ParseJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), document,
                   problem))
        problem = "not a JSON document: " + problem;
    return 0;
}

// One side of a diff, decoded as inspect decodes a file.
struct Side {
    std::unique_ptr<Zolt> zolt = std::make_unique<Zolt>();
    FileImage image;
};

// Reads the Zolt at `index` whole, its files' contents too, into `live`,
// and decodes the configuration file it would export into `side`.
// The configuration file compose writes from the document at path, checked
// as compose checks it; the parsed document is gone once the bytes are there.
int ComposeDocumentFile(const std::string& path, std::vector<uint8_t>& bytes) {
    Json document;
    std::string problem;
    if (int status = ReadDocument(path, document, problem)) return status;
    if (!problem.empty()) return Fail(Result::InvalidConfigFile, path + ": " + problem);
    if (!ComposeConfiguration(document, DocumentFolder(path), bytes, problem))
        return Fail(Result::InvalidConfigFile, path + ": " + problem);
    return 0;
}

int ReadZolt(Session& session, int index, Zolt& live, Side& side) {
    if (int status = session.Open(index, live, true)) return status;
    ProgressBar progress;
    const ResultCode result = LoadConfiguration(live);
    if (result != Result::Success) return FailWith(result);
    std::vector<uint8_t> bytes;
    const ExportStatus exported = ExportConfiguration(live, bytes);
    progress.stop();
    const std::string label = "Zolt " + std::to_string(index);
    if (exported != ExportStatus::Written)
        return Fail(Result::UnknownError, label + ": " + ToNarrow(ExportStatusMessage(exported)));
    return DecodeFile(bytes, bytes.size(), label, *side.zolt, side.image);
}

int LoadSide(Session& session, const Options& options, const std::string& path, Side& side) {
    if (Options chosen; ZoltSide(path, options, chosen)) {
        // "zolt:" names no Zolt; the chosen one is plain "zolt".
        if (path.size() == 5)
            return Fail(Result::CommunicationError,
                        "\"zolt:\" needs a Zolt after the colon: its index (one digit) or its serial number");
        int index = 0;
        if (int status = ChooseDevice(chosen, index)) return status;
        auto live = std::make_unique<Zolt>();
        return ReadZolt(session, index, *live, side);
    }
    InputKind kind;
    if (int status = Identify(path, kind)) return status;
    if (kind == InputKind::ConfigFile) return ReadFile(path, *side.zolt, side.image);
    std::vector<uint8_t> bytes;
    if (int status = ComposeDocumentFile(path, bytes)) return status;
    return DecodeFile(bytes, bytes.size(), path, *side.zolt, side.image);
}

// Every value of a JSON tree under its path ("motors[1].acceleration").
void Flatten(const Json& value, const std::string& path, std::vector<std::pair<std::string, Json>>& out) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) Flatten(member, path + "." + key, out);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            Flatten(value[i], path + "[" + std::to_string(i) + "]", out);
    } else {
        out.emplace_back(path, value);
    }
}

size_t DiffSettings(const ZoltConfig& a, const ZoltConfig& b) {
    std::vector<std::pair<std::string, Json>> left, right;
    Flatten(SettingsJson(a), "settings", left);
    Flatten(SettingsJson(b), "settings", right);
    std::map<std::string, Json> others(right.begin(), right.end());
    size_t count = 0;
    for (const auto& [path, value] : left) {
        const auto other = others.find(path);
        const std::string theirs = other == others.end() ? "(none)" : other->second.dump();
        if (other != others.end() && other->second == value) continue;
        std::printf("%s: %s -> %s\n", path.c_str(), value.dump().c_str(), theirs.c_str());
        ++count;
    }
    return count;
}

// The summary on one line, or "(none)" for an empty slot.
std::string SummaryText(const Json& action) {
    if (action["empty"].get<bool>()) return "(none)";
    std::string text = action["summary"].get<std::string>();
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
    return "\"" + Printable(text) + "\"";
}

size_t DiffActions(const Side& a, const Side& b) {
    const Json left = ActionsJson(a.zolt->workingConfig);
    const Json right = ActionsJson(b.zolt->workingConfig);
    const size_t recordLength = sizeof(ActionRecord);
    size_t count = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        const uint8_t* ra = a.image.actionRecords.data() + i * recordLength;
        const uint8_t* rb = b.image.actionRecords.data() + i * recordLength;
        if (std::equal(ra, ra + recordLength, rb)) continue;
        const Json& action = left[i];
        const int channel = action["channel"].get<int>();
        const std::string place = (channel ? "channel " + std::to_string(channel) + " " : std::string()) +
                                  action["event"].get<std::string>();
        const std::string from = SummaryText(action), to = SummaryText(right[i]);
        std::printf("action %s: %s -> %s", Printable(place).c_str(), from.c_str(), to.c_str());
        // What changed inside an action on both sides: each part and
        // parameter value (their kinds follow from the codes).
        std::string changed;
        if (!action["empty"].get<bool>() && !right[i]["empty"].get<bool>()) {
            std::vector<std::pair<std::string, Json>> partsA, partsB;
            Flatten(action["parts"], "", partsA);
            Flatten(right[i]["parts"], "", partsB);
            const auto isKind = [](const std::string& path) {
                return path.size() > 5 && path.compare(path.size() - 5, 5, ".kind") == 0;
            };
            for (size_t k = 0; k < partsA.size() && k < partsB.size(); ++k)
                if (partsA[k].second != partsB[k].second && !isKind(partsA[k].first))
                    changed += (changed.empty() ? "" : ", ") + partsA[k].first.substr(1) + " " +
                               partsA[k].second.dump() + " -> " + partsB[k].second.dump();
            // The same parts from different bytes: the bytes say what differs.
            if (changed.empty())
                changed = "record " + ToHex(ra, recordLength) + " -> " + ToHex(rb, recordLength);
        }
        std::printf(changed.empty() ? "\n" : " (%s)\n", changed.c_str());
        ++count;
    }
    return count;
}

const FileRecord* WithId(const ZoltConfig& config, int entryCount, int id) {
    for (int i = 0; i < entryCount; ++i)
        if (config.files[i].id == id) return &config.files[i];
    return nullptr;
}

std::span<const uint8_t> Content(const FileRecord& r) {
    if (!r.hasData()) return {};
    return {r.data->data(), r.data->size()};
}

std::string FileText(const FileRecord* r) {
    if (!r) return "(none)";
    return "\"" + Printable(ToNarrow(r->displayName())) + "\" " + std::to_string(r->size) + " bytes sha256 " +
           Sha256Hex(Content(*r));
}

size_t DiffFiles(const Side& a, const Side& b) {
    const int countA = ConfigEntryCount(a.image.header.version);
    const int countB = ConfigEntryCount(b.image.header.version);
    size_t count = 0;
    for (int id = 0; id < MaxFiles; ++id) {
        const FileRecord* ra = WithId(a.zolt->workingConfig, countA, id);
        const FileRecord* rb = WithId(b.zolt->workingConfig, countB, id);
        if (!ra && !rb) continue;
        std::string details;
        if (ra && rb) {
            const auto field = [&](const char* name, int64_t x, int64_t y) {
                if (x != y)
                    details += (details.empty() ? " (" : ", ") + std::string(name) + " " + std::to_string(x) +
                               " -> " + std::to_string(y);
            };
            field("sampleRate", ra->sampleRate, rb->sampleRate);
            field("bits", ra->bits, rb->bits);
            field("notAudio", ra->notAudio, rb->notAudio);
            field("attributes", ra->attributes, rb->attributes);
            if (!details.empty()) details += ")";
            const auto ca = Content(*ra), cb = Content(*rb);
            if (details.empty() && ra->name == rb->name && ra->size == rb->size &&
                std::equal(ca.begin(), ca.end(), cb.begin(), cb.end()))
                continue;
        }
        std::printf("file %d: %s -> %s%s\n", id, FileText(ra).c_str(), FileText(rb).c_str(), details.c_str());
        ++count;
    }
    return count;
}

size_t Differences(const Side& a, const Side& b) {
    return DiffSettings(a.zolt->workingConfig, b.zolt->workingConfig) + DiffActions(a, b) + DiffFiles(a, b);
}

}  // namespace

int Validate(const Options& options) {
    const std::string& path = options.file;
    InputKind kind;
    if (int status = Identify(path, kind)) return status;
    std::vector<std::string> problems;
    if (kind == InputKind::ConfigFile) {
        auto zolt = std::make_unique<Zolt>();
        FileImage image;
        if (int status = ReadFile(path, *zolt, image)) return status;
        const int entryCount = ConfigEntryCount(image.header.version);
        for (const FileProblem& p :
             CheckFileRecords(std::span<const FileRecord>(zolt->workingConfig.files.data(), entryCount)))
            problems.push_back(ToNarrow(FileProblemText(p)));
    } else {
        Json document;
        std::string problem;
        if (int status = ReadDocument(path, document, problem)) return status;
        if (!problem.empty()) {
            problems.push_back(problem);
        } else {
            ComposedFile composed;
            ReadComposeDocument(document, DocumentFolder(path), composed, problem, &problems);
        }
    }
    const std::string name = InputName(path);
    for (const std::string& problem : problems) std::printf("%s: %s\n", name.c_str(), problem.c_str());
    if (!problems.empty()) return Result::InvalidConfigFile;
    std::printf("%s: valid\n", name.c_str());
    return 0;
}

int LoadPushable(const std::string& path, ConfigFileBytes& file) {
    InputKind kind;
    if (int status = Identify(path, kind)) return status;
    if (kind == InputKind::ConfigFile) return LoadFile(path, file);
    // A document is pushed as the file compose writes from it, checked as
    // compose checks it.
    std::vector<uint8_t> bytes;
    if (int status = ComposeDocumentFile(path, bytes)) return status;
    file.storage = ByteStorage(bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.storage.data());
    file.fileSize = bytes.size();
    return 0;
}

int Diff(Session& session, const Options& options) {
    Side a, b;
    for (auto [path, side] : {std::pair{&options.file, &a}, std::pair{&options.output, &b}})
        // One status for every side that cannot be read or used, whatever
        // the reason (a missing file, one that is no configuration, an
        // invalid document, a Zolt that is not there or in use): the message
        // says which.
        if (LoadSide(session, options, *path, *side)) return NoInput;
    return Differences(a, b) ? 1 : 0;
}

int PushDryRun(Session& session, const Options& options, int index, const ConfigFileBytes& file) {
    auto live = std::make_unique<Zolt>();
    Side device, pushed;
    if (int status = ReadZolt(session, index, *live, device)) return status;
    if (int status = DecodeFile(file.bytes(), file.fileSize, options.file, *pushed.zolt, pushed.image))
        return status;
    Differences(device, pushed);

    // The import push makes, and what the save after it would send.
    std::wstring warning, problem;
    const ResultCode result = ImportConfiguration(file.bytes(), *live, &warning, &problem);
    if (!warning.empty()) Fail(0, ToNarrow(warning));
    if (result == Result::InsufficientMemory) {
        FailWith(result, options.file);
        return Fail(result, "push would write nothing to the Zolt");
    }
    if (result != Result::Success) return FailWithProblem(result, options.file, problem);
    const ZoltConfig& before = live->deviceConfig;
    const ZoltConfig& after = live->workingConfig;
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord& r = before.files[i];
        if (r.onDevice && (live->filesChanged || !after.files[i].onDevice))
            std::printf("erase file %d: \"%s\"\n", r.id, Printable(ToNarrow(r.displayName())).c_str());
    }
    for (const FileRecord& r : after.files)
        if (!r.empty() && (live->filesChanged || !r.onDevice))
            std::printf("upload file %d: \"%s\" %u bytes\n", r.id,
                        Printable(ToNarrow(r.displayName())).c_str(), static_cast<unsigned>(r.size));
    return Fail(0, "dry run: nothing was written to the Zolt");
}

}  // namespace cli
