/*
 * Moves configuration files and the quick reference between disk and the model, and turns each
 * outcome into a status code for the caller. A load opens the file, has its header judged, then
 * reads the wanted part in one go; the read path hands those bytes to the decoder. Saving streams
 * encoded pieces into an OutputFile that is committed only when all of them were written, while
 * the quick reference is built whole before it is written.
 */
#include "device/configFileStorage.h"

#include <algorithm>
#include <vector>

#include "base/bigEndian.h"
#include "base/outputFile.h"
#include "model/zoltConfig.h"

ResultCode LoadConfigurationFile(const std::string& path, ConfigFileBytes& file, uint64_t extraBytes) {
    file = ConfigFileBytes{};
    InputFile input;
    std::string error;
    if (!input.open(path, error)) return Result::UnknownError;

    // The header alone decides whether anything more is read.
    uint8_t head[ConfigHeaderLength];
    // A file shorter than a header passes on just the bytes it has; an empty one gives
    // ReadConfigurationHeader an empty reader to judge.
    const size_t headLength = static_cast<size_t>(std::min<uint64_t>(input.size(), sizeof head));
    if (!input.read(0, {head, headLength}, error)) return Result::UnknownError;
    ByteReader reader({head, headLength});
    ConfigFileHeader header;
    const ResultCode result = ReadConfigurationHeader(reader, header);
    if (result != Result::Success) return result;

    // The smaller bound wins: a 10000-byte file whose version allows 4000, with 100 extra, is read
    // to 4100 bytes while fileSize still says 10000.
    const uint64_t wanted = std::min(input.size(), LargestConfigurationFile(header) + extraBytes);
    ByteStorage storage(static_cast<size_t>(wanted));
    if (!input.read(0, {storage.data(), storage.size()}, error)) return Result::UnknownError;
    file.storage = std::move(storage);
    file.fileSize = input.size();
    return Result::Success;
}

ResultCode ReadConfigurationFile(const std::string& path, ZoltConfig& config, bool& filesChanged,
                                 std::wstring* versionWarning, std::wstring* problem) {
    // Cleared before loading, so a load that fails leaves no text from an earlier call.
    if (versionWarning) versionWarning->clear();
    if (problem) problem->clear();
    ConfigFileBytes file;
    const ResultCode result = LoadConfigurationFile(path, file);
    if (result != Result::Success) return result;
    return DecodeConfiguration(file.bytes(), config, filesChanged, versionWarning, problem);
}

ExportStatus WriteConfigurationFile(const std::string& path, const ZoltConfig& config, int productCode,
                                    std::string* why) {
    // The contents go to the file straight from their records.
    OutputFile out(path);
    ExportStatus status = ExportStatus::Written;
    if (!out.open()) {
        status = ExportStatus::CannotCreate;
    } else {
        bool written = true;
        EncodeConfigurationPieces(config, productCode, [&](std::span<const uint8_t> piece) {
            // After the first failed write the && skips the remaining pieces, and commit is not
            // reached.
            written = written && out.write(piece.data(), piece.size());
        });
        if (!written || !out.commit()) status = ExportStatus::WriteFailed;
    }
    if (why) *why = out.error();
    return status;
}

QuickReferenceStatus WriteQuickReference(const std::string& path, const ZoltConfig& config,
                                         std::string* why) {
    const std::string document = QuickReferenceDocument(config);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    switch (WriteOutput(path, bytes, why)) {
        case OutputStatus::Written:
            return QuickReferenceStatus::Written;
        case OutputStatus::CannotCreate:
            return QuickReferenceStatus::CannotCreate;
        case OutputStatus::WriteFailed:
            break;
    }
    return QuickReferenceStatus::WriteFailed;
}
