// What `compose` takes from a JSON document: every member it writes, checked
// against what a configuration file and a Zolt can hold, before a byte is
// written.
#pragma once

#include <string>
#include <vector>

#include "cli/configJson.h"
#include "device/fileStore.h"

namespace cli {

// The configuration file a document describes, part by part, as bytes and
// records ready to be written.
struct ComposedFile {
    std::string magic;  // 7 characters
    int formatNumber = 0;
    Version version;
    int productCode = 0;
    uint32_t memoryUsed = 0;
    std::vector<uint8_t> settingsRun;
    std::vector<FileRecord> records;     // entryCount of them
    std::vector<uint8_t> actionRecords;  // 64 x 16 bytes in canonical order
    std::vector<uint8_t> trailing;
    // A content file replaced since the document was written: its size or
    // format was taken from the file.
    bool contentChanged = false;
};

// How a document is taken besides what it says.
struct DocumentOptions {
    // A content WAV whose rate, width or channels a file's attributes cannot
    // describe is refused (-1), or converted with this quality preset (0-3)
    // as the window's Add Audio converts.
    int convertQuality = -1;
};

// Reads the document. False with a message that names the member by its JSON
// path and says what is wrong, e.g. "settings.startupVolume: 300 is outside
// 0-255". File contents given by path are read relative to baseDir and must
// stay inside it.
//
// Bytes the document gives as bytes (settings.bytes, an action's record) are
// taken as they stand while the decoded members beside them still say what
// they say; decoded members someone changed, and the parts of an action
// without a record, are checked against the ranges the program's editors use
// and encoded. Members row and slot place an action; without them an action
// takes its place in the list.
//
// With `problems`, every refusal is listed there in document order (as far as
// one part of the document can be read without another), and `error` holds
// the first.
bool ReadComposeDocument(const Json& document, const std::string& baseDir, ComposedFile& out,
                         std::string& error, std::vector<std::string>* problems = nullptr,
                         const DocumentOptions& options = {});

// Takes the members of a settings object (as SettingsJson writes it) into
// `config`'s settings and motors. Members that differ from what `config`
// holds are checked against the editors' ranges; false with a message naming
// the member, and `config` unchanged, when one is refused.
bool EditSettings(const Json& settings, ZoltConfig& config, std::string& error);

}  // namespace cli
