// The commands that work on files alone: inspect, compose, quickref, convert.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "audio/audioConversion.h"
#include "base/bigEndian.h"
#include "base/localFile.h"
#include "base/outputFile.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/configJson.h"
#include "cli/configText.h"
#include "device/fileStore.h"
#include "device/operations.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/configValidation.h"
#include "model/quickReference.h"
#include "model/zoltConfig.h"

namespace cli {
namespace fs = std::filesystem;

// Reads a configuration file into a Zolt that holds any amount of files, so
// that nothing is left out. Also keeps the bytes the decoded form may not
// reproduce: the magic, the settings run, the action records and whatever
// follows them.
// The files are not checked against what a Zolt takes: inspect shows such a
// file and then says what is wrong with it.
int DecodeFile(std::span<const uint8_t> bytes, uint64_t fileSize, const std::string& path, Zolt& zolt,
               FileImage& image) {
    ByteReader reader(bytes);
    ResultCode result = Result::Success;
    if (ReadConfigurationHeader(reader, image.header) != Result::Success)
        return FailWith(Result::InvalidConfigFile, path);
    zolt.workingConfig.fileCapacity = std::numeric_limits<uint32_t>::max();
    bool changed = false;
    std::wstring problem;
    result = ReadConfigurationBody(reader, image.header, zolt.workingConfig, changed, &problem, false);
    if (result != Result::Success) return FailWithProblem(result, path, problem);
    // The reader stands just past the action table. What follows is kept as
    // it is, so that compose gives back the very same file.
    // A tail larger than any file a Zolt holds is only counted: its bytes
    // would have to be held in memory, and no document could carry them.
    const size_t tableEnd = reader.position();
    image.trailingBytes = fileSize - tableEnd;
    image.trailing.clear();
    if (image.trailingBytes <= MaxTrailingBytes) {
        const std::span<const uint8_t> tail = reader.take(static_cast<size_t>(image.trailingBytes));
        if (tail.size() != image.trailingBytes) return FailWith(Result::InvalidConfigFile, path);
        image.trailing.assign(tail.begin(), tail.end());
    }

    // The runs the decoded form may not reproduce, as the file holds them.
    const size_t settingsAt = ConfigHeaderLength;
    const size_t settingsLength = static_cast<size_t>(ZoltConfig::SettingsRecordLength(image.header.version));
    const size_t actionsLength = UsedActionSlots * sizeof(ActionRecord);
    const auto run = [&](size_t at, size_t length) {
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    };
    image.magic.assign(reinterpret_cast<const char*>(bytes.data()), ConfigMagicLength);
    image.settingsRun = run(settingsAt, settingsLength);
    image.actionRecords = run(tableEnd - actionsLength, actionsLength);
    return 0;
}

int LoadFile(const std::string& path, ConfigFileBytes& file) {
    if (int status = CheckReadable(path)) return status;
    const ResultCode result = LoadConfigurationFile(path, file, MaxTrailingBytes);
    if (result != Result::Success) return FailWith(result, path);
    return 0;
}

int ReadFile(const std::string& path, Zolt& zolt, FileImage& image) {
    ConfigFileBytes file;
    if (int status = LoadFile(path, file)) return status;
    return DecodeFile(file.bytes(), file.fileSize, path, zolt, image);
}

namespace {

// Copies a file into an output, which may be standard output or a stream.
bool CopyToOutput(const std::string& from, const std::string& to, std::string& why) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = std::strerror(errno);
        return false;
    }
    OutputFile out(to);
    bool ok = out.open();
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(in);
            return false;
        }
        if (n == 0) break;
        ok = out.write(buffer.data(), static_cast<size_t>(n));
    }
    ::close(in);
    if (ok) ok = out.commit();
    if (!ok) why = out.error();
    return ok;
}

std::string ModelList() {
    int count = 0;
    const ProductInfo* products = KnownProducts(count);
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + ProductCodeText(products[i].productCode);
    return list;
}

}  // namespace

bool ParseHexOption(const std::string& text, size_t maxDigits, uint32_t& value) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.empty() || digits.size() > maxDigits) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}

int FailWithProblem(ResultCode result, const std::string& path, const std::wstring& problem) {
    FailWith(result, path);
    if (!problem.empty()) Fail(result, path + ": " + ToNarrow(problem));
    return result;
}

int Inspect(const Options& options) {
    const ProductInfo* model = nullptr;
    if (!options.model.empty()) {
        uint32_t code = 0;
        if (!ParseHexOption(options.model, 4, code) || !(model = FindProduct(static_cast<int>(code))))
            return UsageFail("inspect", "--model needs the product code of a known model: " + ModelList());
    }
    if (!options.filesDir.empty()) {
        // compose reads the contents by paths relative to the document's folder
        // and refuses any other: write only paths it will take back.
        const fs::path dir = fs::path(options.filesDir).lexically_normal();
        if (dir.is_absolute() || (!dir.empty() && *dir.begin() == ".."))
            return UsageFail(
                "inspect",
                "--files needs a folder relative to the one the JSON document is kept in, and inside it: " +
                    options.filesDir);
    }
    auto zolt = std::make_unique<Zolt>();
    FileImage image;
    if (int status = ReadFile(options.file, *zolt, image)) return status;
    const ConfigFileHeader& h = image.header;
    const ZoltConfig& c = zolt->workingConfig;

    // The fit into a Zolt of the chosen model, as an import there would make it.
    ResultCode fit = Result::Success;
    Json removed = Json::array();
    std::unique_ptr<Zolt> target;
    if (model) {
        target = std::make_unique<Zolt>();
        ApplyFactoryDefaults(target->workingConfig);
        target->workingConfig.fileCapacity = model->fileCapacity;
        target->status.productCode = model->productCode;
        fit = ImportConfiguration(options.file, *target);
        for (int i = 0; i < MaxFiles; ++i)
            if (!c.files[i].empty() && target->workingConfig.files[i].empty()) removed.push_back(i);
    }

    if (options.json || !options.output.empty()) {
        Json out;
        std::string error;
        // With -o FILE the contents go next to the document, where compose
        // looks for them.
        ContentOptions content{true, options.filesDir};
        if (!options.output.empty() && options.output != "-") {
            content.baseDir = fs::path(options.output).parent_path().string();
            // The document replaced tells which contents an earlier run wrote.
            std::vector<uint8_t> previous;
            std::string ignored;
            Json old;
            if (!options.filesDir.empty() &&
                ReadRegularFile(options.output, MaxDocumentBytes, previous, ignored) &&
                ParseJson(std::string_view(reinterpret_cast<const char*>(previous.data()), previous.size()),
                          old, ignored) &&
                old.is_object() && old.contains("files") && old["files"].is_array())
                for (const Json& entry : old["files"])
                    if (entry.is_object() && entry.contains("content") && entry["content"].is_object() &&
                        entry["content"].contains("path") && entry["content"]["path"].is_string()) {
                        ContentOptions::Previous p;
                        const Json& c = entry["content"];
                        p.path = c["path"].get<std::string>();
                        if (entry.contains("size") && entry["size"].is_number_unsigned())
                            p.size = static_cast<int64_t>(
                                std::min<uint64_t>(entry["size"].get<uint64_t>(), MaxFileSize + 1ULL));
                        if (c.contains("sha256") && c["sha256"].is_string())
                            p.sha256 = c["sha256"].get<std::string>();
                        content.previous.push_back(std::move(p));
                    }
        }
        if (!InspectJson(image, c, content, out, error)) return Fail(Result::UnknownError, error);
        if (model)
            out["fit"] = {{"productCode", model->productCode},
                          {"model", ToNarrow(model->name)},
                          {"fileCapacity", model->fileCapacity},
                          {"result", fit},
                          {"message", fit ? ToNarrow(ResultMessage(fit)) : std::string()},
                          {"removedFiles", removed}};
        if (options.output.empty() || options.output == "-") {
            PrintJson(out);
        } else {
            const std::string text = JsonText(out);
            std::string why;
            if (WriteOutput(
                    options.output,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    &why) != OutputStatus::Written)
                return Fail(Result::UnknownError, "cannot write " + options.output + ": " + why);
            RemoveLeftovers(content, out["files"]);
        }
    } else {
        const ProductInfo* product = FindProduct(h.productCode);
        std::printf("Configuration file %s\n", InputName(options.file).c_str());
        std::printf("Format %d (%s), interface version %s\n", h.formatNumber, Printable(image.magic).c_str(),
                    ToNarrow(FormatVersion(h.version)).c_str());
        std::printf("Product %s (%s)\n", product ? ToNarrow(product->name).c_str() : "unknown",
                    ProductCodeText(h.productCode).c_str());
        std::printf("Memory use %s (%u bytes recorded)\n",
                    ToNarrow(FormatSize(static_cast<int64_t>(c.MemoryUsed()))).c_str(), h.memoryUsed);
        if (image.trailingBytes)
            std::printf("%llu bytes after the action table are not part of the configuration\n",
                        static_cast<unsigned long long>(image.trailingBytes));
        PrintConfiguration(stdout, c, ConfigEntryCount(h.version));
        if (model && fit == Result::Success)
            std::printf("Fits into a %s (%s of file memory)\n", ToNarrow(model->name).c_str(),
                        ToNarrow(FormatSize(model->fileCapacity)).c_str());
    }
    // What a Zolt could not take, after what the file holds.
    const std::vector<FileProblem> problems =
        CheckFileRecords(std::span<const FileRecord>(c.files.data(), ConfigEntryCount(h.version)));
    if (!problems.empty()) {
        FailWith(Result::InvalidConfigFile, options.file);
        for (const FileProblem& problem : problems)
            Fail(Result::InvalidConfigFile, options.file + ": " + ToNarrow(FileProblemText(problem)));
        return Result::InvalidConfigFile;
    }
    if (model && fit != Result::Success) {
        std::string which;
        for (const auto& i : removed) which += (which.empty() ? "" : ", ") + std::to_string(i.get<int>());
        FailWith(fit, std::string("into a ") + ToNarrow(model->name));
        if (!which.empty()) Fail(fit, "files removed: " + which);
        return fit;
    }
    return 0;
}

int Compose(const Options& options) {
    // Only a regular file is read (a pipe or a device could block or never
    // end), and only as much as the largest document inspect writes.
    std::vector<uint8_t> text;
    std::string error;
    if (!ReadRegularFile(options.file, MaxDocumentBytes, text, error))
        return Fail(Result::UnknownError, "cannot read " + options.file + ": " + error);
    Json document;
    std::string problem;
    if (!ParseJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), document,
                   problem))
        return Fail(Result::InvalidConfigFile, options.file + " is not a JSON document: " + problem);
    text = {};
    const std::string baseDir = DocumentFolder(options.file);
    bool outputFailed = false;
    if (!ComposeConfiguration(document, baseDir, options.output, error, &outputFailed,
                              options.convertQuality))
        return outputFailed ? Fail(Result::UnknownError, error)
                            : Fail(Result::InvalidConfigFile, options.file + ": " + error);
    return 0;
}

int QuickRef(const Options& options) {
    auto zolt = std::make_unique<Zolt>();
    FileImage image;
    if (int status = ReadFile(options.file, *zolt, image)) return status;
    std::string why;
    QuickReferenceStatus status = WriteQuickReference(options.output, zolt->workingConfig, &why);
    if (status != QuickReferenceStatus::Written)
        return Fail(Result::UnknownError, OutputName(options.output) + ": " +
                                              ToNarrow(QuickReferenceStatusMessage(status)) +
                                              (why.empty() ? "" : " (" + why + ")"));
    return 0;
}

int Convert(const Options& options) {
    std::error_code ec;
    if (!fs::is_regular_file(options.file, ec)) return FailWith(Result::AudioFileNotFound, options.file);
    std::wstring converted;
    ConversionProblem problem = ConversionProblem::None;
    if (!ConvertAudioFile(ToWide(options.file), options.quality, converted, ConversionCaller::Drop, nullptr,
                          LargestConvertedFile, &problem))
        return Fail(Result::UnknownError, options.file + ": the audio file could not be converted. " +
                                              ToNarrow(ConversionProblemText(problem)));
    // The converted file is copied into the output like every other written
    // file, and then goes.
    const std::string temporary = ToNarrow(converted);
    std::string why;
    const bool written = CopyToOutput(temporary, options.output, why);
    std::remove(temporary.c_str());
    if (!written)
        return Fail(Result::UnknownError,
                    OutputName(options.output) + ": the file could not be written (" + why + ")");
    return 0;
}

}  // namespace cli
