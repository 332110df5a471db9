/*
 * Turns a decoded configuration into a JSON document, and a document back into the bytes of a
 * configuration file. On the way out, InspectJson joins SettingsJson, FilesJson and ActionsJson
 * with the raw bytes held in a FileImage; FilesJson either embeds contents as base64 or extracts
 * them to a folder and records path and SHA-256. On the way back, ComposeConfiguration takes a
 * ComposedFile from ReadComposeDocument and lays it out field by field. RemoveLeftovers depends on
 * the recorded paths, sizes and hashes, so it belongs after the new document is written. Failures
 * travel as a false result with a message.
 */
#include "cli/configJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/bigEndian.h"
#include "base/localFile.h"
#include "base/outputFile.h"
#include "base/text.h"
#include "cli/composeDocument.h"
#include "cli/configText.h"
#include "cli/contentHash.h"
#include "device/fileStore.h"
#include "device/zolt.h"
#include "model/actionTable.h"
#include "model/configFile.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

// The list position is the parameter's index. Starting from an explicit array makes a count of
// zero come out as [] and not as null.
Json ParamsJson(const ActionParameter* params, size_t count) {
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i) list.push_back({{"value", params[i].value}, {"kind", params[i].kind}});
    return list;
}

// Fields that are not parameter arrays take Json's own conversion. For a std::array of
// ActionParameter the overload below is the more specialised one, so the compiler prefers it.
template <typename T>
Json FieldJson(const T& field) {
    return field;
}
template <size_t N>
Json FieldJson(const std::array<ActionParameter, N>& params) {
    return ParamsJson(params.data(), params.size());
}

// Json is an ordered type, so the order of the calls in VisitMotor becomes the order of the keys
// in the document.
Json MotorJson(const MotorConfig& m) {
    Json motor = Json::object();
    VisitMotor(m, [&](const char* key, const auto& field) { motor[key] = field; });
    return motor;
}

// A name for an extracted file content that cannot leave its folder.
std::string ExtractName(int index, const FileRecord& record) {
    std::string name = record.nameText();
    // Slashes and spaces turn into '_' here, and leading dots go afterwards. With index 7 and an
    // audio content, "../my song" becomes ".._my_song", then "_my_song", and ends as
    // "07-_my_song.wav".
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    char prefix[16];
    // Padding to two digits puts the dash at position 2, where ExtractedName looks for it and
    // after which FilesJson inserts text. Sixteen bytes hold a 32-bit int with its dash and
    // terminator.
    std::snprintf(prefix, sizeof prefix, "%02d-", index);
    if (name.empty()) name = "file";
    // The extension tells other programs what the content is, as for files
    // dragged out of the window.
    const FileKind kind = record.kind();
    const std::string extension = kind == FileKind::Audio ? ".wav" : kind == FileKind::Script ? ".txt" : "";
    // Only the name is lowered, so the extension passed in must already be lower case. "SONG.WAV"
    // therefore keeps its ending and gets no second ".wav".
    const auto endsWith = [&](const std::string& e) {
        if (name.size() < e.size()) return false;
        for (size_t i = 0; i < e.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - e.size() + i])) != e[i])
                return false;
        return true;
    };
    if (!extension.empty() && !endsWith(extension)) name += extension;
    return prefix + name;
}

// Whether a file name is one ExtractName gives: two digits, a dash, and no
// way out of the folder.
bool ExtractedName(const std::string& name) {
    // The length test comes first because the later tests read positions 0 to 3. The last one
    // refuses names such as "07-..", which ExtractName cannot give since it strips leading dots.
    return name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
           name.find('/') == std::string::npos && name[3] != '.';
}

}  // namespace

// Goes through the contents the replaced document named and removes those that pass every test
// below; a doubtful file is left, with the reason on stderr. There is nothing to do without an
// extraction folder or without earlier contents.
void RemoveLeftovers(const ContentOptions& content, const Json& files) {
    if (content.extractDir.empty() || content.previous.empty()) return;
    OutputFolder folder;
    std::string error;
    const std::string folderPath = content.baseDir.empty()
                                       ? content.extractDir
                                       : (fs::path(content.baseDir) / content.extractDir).string();
    // The folder descriptor is the anchor for the open, stat and unlink calls below. If it cannot
    // be had, the files stay where they are.
    if (!folder.open(folderPath, error)) return;
    // This is the folder as the document spells it, not folderPath, because FilesJson records
    // paths as extractDir followed by the name, without baseDir.
    const fs::path dir = fs::path(content.extractDir).lexically_normal();
    // Normalised paths the new document still uses, so that "./out/07-a.wav" and "out/07-a.wav"
    // count as the same. Entries that are empty or carry base64 add nothing.
    std::vector<std::string> kept;
    for (const Json& entry : files)
        if (const auto it = entry.find("content"); it != entry.end() && it->contains("path"))
            kept.push_back(fs::path((*it)["path"].get<std::string>()).lexically_normal().string());
    const auto leave = [](const std::string& path, const std::string& why) {
        std::fprintf(stderr, "qelctl: left %s in place: %s\n", Printable(path).c_str(), why.c_str());
    };
    for (const ContentOptions::Previous& old : content.previous) {
        const fs::path path(old.path);
        // A path still in use may hold content this run has just written, so it is passed over
        // without a message.
        if (std::find(kept.begin(), kept.end(), path.lexically_normal().string()) != kept.end()) continue;
        // Only a name as this program writes it: the folder, then the file,
        // with no "." or ".." on the way that could make another file's name.
        bool plain = !old.path.empty();
        for (const fs::path& part : path)
            if (part == "." || part == "..") plain = false;
        const std::string name = path.filename().string();
        if (!plain || path.parent_path().lexically_normal() != dir || !ExtractedName(name)) {
            leave(old.path, "not a name this program gives a content of " + content.extractDir);
            continue;
        }
        // The defaults of Previous, -1 and an empty text, end here. Without both values the file
        // could not be told from one the user made.
        if (old.size < 0 || old.sha256.empty()) {
            leave(old.path, "the replaced document records no size and sha256 that tell it was written here");
            continue;
        }
        // Still what the earlier run wrote: a regular file of the recorded
        // size and SHA-256. A file the user put in its place stays.
        const int fd =
            ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // O_NOFOLLOW makes a symbolic link under this name fail to open, and O_NONBLOCK keeps a
        // FIFO from holding up the program.
        if (fd < 0) {
            // A file that is already gone is the wanted result and needs no message.
            if (errno != ENOENT) leave(old.path, std::strerror(errno));
            continue;
        }
        struct stat opened {};
        std::vector<uint8_t> bytes;
        std::string why;
        // The tests run from cheap to costly and stop at the first that fails: type and size come
        // from fstat, and only a regular file of the recorded size is read and hashed.
        const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                          static_cast<int64_t>(opened.st_size) == old.size &&
                          ReadRegularFile(fd, static_cast<uint64_t>(old.size), bytes, why) &&
                          Sha256Hex(bytes) == old.sha256;
        ::close(fd);
        if (!same) {
            leave(old.path, "it is no longer the content an earlier run wrote there");
            continue;
        }
        // The name must still lead to the file just compared.
        struct stat now {};
        // unlinkat takes a name, not a descriptor, so the comparison above says nothing about what
        // the name means now. An equal device and inode show that it is the same file; one renamed
        // into its place has another inode.
        if (::fstatat(folder.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) {
            leave(old.path, "it changed while it was compared");
            continue;
        }
        if (::unlinkat(folder.descriptor(), name.c_str(), 0) == 0)
            std::fprintf(stderr,
                         "qelctl: removed %s, which the replaced document named and this one does not\n",
                         Printable(old.path).c_str());
        else
            leave(old.path, std::strerror(errno));
    }
}

// The 52-byte settings run the configuration writes.
std::vector<uint8_t> EncodeSettingsRun(const ZoltConfig& config) {
    std::vector<uint8_t> run;
    run.reserve(static_cast<size_t>(ZoltConfig::SettingsRecordLength(Icd::Application)));
    // The writer appends to run, so the reserve above affects only reallocation; the length comes
    // from what WriteSettingsRecord writes.
    ByteWriter writer(run);
    config.WriteSettingsRecord(writer);
    return run;
}

// Reads a settings run of a file of this version into the configuration.
bool DecodeSettingsRun(std::span<const uint8_t> run, Version version, ZoltConfig& config) {
    // The length is judged after reading, by whether the reader ran out of bytes. On false, config
    // may already hold values from the short run and should not be used.
    ByteReader reader(run);
    config.ReadSettingsRecord(reader, version);
    return !reader.truncated();
}

// VisitParts supplies keys and order, and FieldJson decides the form: parameter arrays become
// lists of value and kind, other fields convert directly.
Json PartsJson(const Action& a) {
    Json parts = Json::object();
    VisitParts(a, [&](const char* key, const auto& field) { parts[key] = FieldJson(field); });
    return parts;
}

// A content path from a document: relative, and inside the document's folder.
bool ResolveContentPath(const std::string& baseDir, const std::string& path, std::string& resolved,
                        std::string& error) {
    // A zero byte would end the name the system sees early, and other control
    // characters are no part of a name inspect writes.
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // ShortText quotes the path as JSON, which escapes characters below 0x20, so a line
            // break in the path does not break up the message.
            error = "the content path " + ShortText(Json(path)) + " holds a control character";
            return false;
        }
    // Normalising folds inner steps first, so a relative path that leads out must now begin with
    // "..". "wav/../x" becomes "x" and passes, while "wav/../../x" becomes "../x" and is refused.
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
    // weakly_canonical follows links in the part of the path that exists and accepts a missing
    // tail. A file that is not there thus passes here and fails in ReadContentFile with the
    // system's reason.
    const fs::path realBase = fs::weakly_canonical(base, ec);
    const fs::path real = ec ? fs::path() : fs::weakly_canonical(resolved, ec);
    // An error in either lookup is turned into "..", so that a path that could not be resolved is
    // refused by the same test as one outside the folder.
    const fs::path inside = ec ? fs::path("..") : real.lexically_relative(realBase);
    // With the base /home/a/doc, a real path /home/a/doc/wav/x gives "wav/x" and passes;
    // /home/a/other gives "../other" and is refused. An empty result means that no relative form
    // exists.
    if (inside.empty() || *inside.begin() == "..") {
        error = "the content path \"" + path + "\" must be relative and stay inside the document's folder";
        return false;
    }
    return true;
}

bool ReadContentFile(const std::string& baseDir, const std::string& resolved, uint64_t maxSize,
                     std::vector<uint8_t>& bytes, std::string& error) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal device from
    // becoming the controlling one. Whether it is a regular file is left to ReadRegularFile.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + resolved + ": " + std::strerror(errno);
        return false;
    }
    // The path was checked before it was opened, and a link on the way may
    // have been swapped since: what is open must itself lie inside the
    // document's folder, and only what is open is read.
    std::error_code ec, ecOpen;
    const fs::path realBase = fs::canonical(baseDir.empty() ? fs::path(".") : fs::path(baseDir), ec);
    // On Linux this link gives the path of the file behind the descriptor, with symbolic links
    // already resolved, which is why the base is made canonical too. If it cannot be read, the
    // file is refused.
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ecOpen);
    const fs::path inside = ec || ecOpen ? fs::path("..") : opened.lexically_relative(realBase);
    if (inside.empty() || *inside.begin() == "..") {
        ::close(fd);
        error =
            "the content path \"" + resolved + "\" must be relative and stay inside the document's folder";
        return false;
    }
    std::string why;
    const bool read = ReadRegularFile(fd, maxSize, bytes, why);
    ::close(fd);
    if (!read) error = "cannot read " + resolved + ": " + why;
    return read;
}

// Two lower-case digits per byte, high half first: 0xAF has the halves 10 and 15 and gives "af".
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

// Reads pairs of digits in either case: "3F" gives 3 << 4 | 15, which is 63. Empty text succeeds
// with no bytes. After a bad digit, bytes keeps the pairs decoded before it, so its content counts
// only on true.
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
// The position of a character is its 6-bit value. ToBase64 indexes this table and FromBase64
// builds its reverse from it, so the order must not change.
const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Three bytes form a 24-bit group that is written as four 6-bit digits, with missing bytes as zero
// bits and '=' in their place. The bytes 4D 61 make the group 4D6100, whose digits 19, 22 and 4
// give "TWE=".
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

// Strict reading: the length must be a multiple of four, and line breaks or spaces are refused
// like other characters outside the alphabet. Empty text gives no bytes.
bool FromBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    // One place for each value of an unsigned char, so that a character can index it without a
    // range test; -1 marks what is no digit.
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
            // Padding counts only in the last two places of the last group. It still shifts the
            // group by six bits, so that the bytes end up in the same positions as in a full
            // group.
            if (c == '=' && last && k >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            // Once padding has begun a digit may not follow, which refuses "TQ=A". An '=' in a
            // wrong place also ends here, since its value is -1.
            if (pad || value[c] < 0) return false;
            group = group << 6 | static_cast<uint32_t>(value[c]);
        }
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        // One '=' leaves two bytes and two leave one: "TWE=" gives 4D 61, and "TQ==" gives 4D
        // alone.
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

bool ParseJson(std::string_view text, Json& out, std::string& problem) {
    // A byte order mark is no part of JSON (RFC 8259 forbids writing one),
    // and other readers of the document refuse it.
    if (text.starts_with("\xEF\xBB\xBF")) {
        problem = "it starts with a byte order mark (EF BB BF); save it as UTF-8 without one";
        return false;
    }
    // The nesting and the number of values are measured on the text first:
    // the parser and everything after it would otherwise build, walk and
    // print values of any depth and number.
    int depth = 0;
    // Counts commas and opening brackets, which comes to at least the number of values below the
    // root: [1,2,3] counts 3 and [[],[]] counts 4. Opening brackets must count, or nested empty
    // lists would pass unnoticed.
    size_t values = 0;
    size_t line = 1, column = 0;
    bool inString = false, escaped = false;
    // The column counts bytes, so a character of several bytes moves it by more than one.
    const auto where = [&] {
        return " at line " + std::to_string(line) + ", column " + std::to_string(column);
    };
    for (const char c : text) {
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level MaxDocumentDepth itself is still accepted; the bracket that opens one more is
            // refused.
            if (++depth > MaxDocumentDepth) {
                problem = "lists and objects nest deeper than " + std::to_string(MaxDocumentDepth) +
                          " levels" + where();
                return false;
            }
        } else if (c == ']' || c == '}') {
            // A closing bracket too many does not take the depth below zero, which would let later
            // text nest deeper than allowed. The parser reports the mismatch itself.
            if (depth > 0) --depth;
        }
        // Every value but the first of a list or object follows a comma.
        if ((c == ',' || c == '[' || c == '{') && ++values > MaxDocumentValues) {
            problem = "it holds more than " + std::to_string(MaxDocumentValues) + " values" + where();
            return false;
        }
    }
    // A member given twice would be read as the last one without a word: a
    // merge that kept both sides leaves such a document.
    struct Level {
        bool object = false;
        // The place of this list or object as a message names it, empty for the root.
        std::string path;
        // The member names met so far. The last one is also the name of the value being read,
        // which child uses.
        std::vector<std::string> keys;
        // The index of the next entry, used for lists only.
        size_t items = 0;
    };
    // The lists and objects open at this point of the parse, innermost last.
    std::vector<Level> levels;
    std::string twice;
    // Gives the path of the list or object about to open, and steps the index when its parent is a
    // list. In {"files":[{"id":1},{"id":2,"id":3}]} the second object gets "files[1]", so the
    // repeated member is reported as "files[1].id".
    const auto child = [&]() -> std::string {
        if (levels.empty()) return {};
        Level& parent = levels.back();
        if (parent.object)
            return parent.path.empty() ? parent.keys.back() : parent.path + "." + parent.keys.back();
        return parent.path + "[" + std::to_string(parent.items++) + "]";
    };
    const Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start: {
                // The path must be taken before the push, while the back of levels is still the
                // parent.
                std::string path = child();
                levels.push_back({event == Json::parse_event_t::object_start, std::move(path), {}, 0});
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!levels.empty()) levels.pop_back();
                break;
            case Json::parse_event_t::key: {
                if (levels.empty()) break;
                const std::string key = parsed.is_string() ? parsed.get<std::string>() : std::string();
                Level& object = levels.back();
                // The first repeated member is kept for the message; later ones do not replace it.
                if (twice.empty() &&
                    std::find(object.keys.begin(), object.keys.end(), key) != object.keys.end())
                    twice = object.path.empty() ? key : object.path + "." + key;
                object.keys.push_back(key);
                break;
            }
            case Json::parse_event_t::value:
                // Plain values in a list are counted here, and nested lists and objects in child.
                // Without this step the indexes in later paths would be too low.
                if (!levels.empty() && !levels.back().object) ++levels.back().items;
                break;
        }
        // True keeps the value in the result; the callback only observes.
        return true;
    };
    try {
        out = Json::parse(text.begin(), text.end(), noteKeys);
    } catch (const Json::exception& e) {
        problem = PlainMessage(e.what());
        return false;
    }
    // The parse has succeeded by now and out is filled, so callers must go by the result and not
    // by whether out holds something.
    if (!twice.empty()) {
        problem =
            ShortText(Json(twice)) + " is given twice (in one object only the last would count); keep one";
        return false;
    }
    return true;
}

std::string PlainMessage(const std::string& what) {
    // The search from position 0 tests for a prefix. "[json.exception.parse_error.101] parse
    // error" becomes "parse error"; a text without the tag comes back unchanged.
    if (what.rfind("[json.exception.", 0) == 0)
        if (const size_t end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
    return what;
}

std::string ShortText(const Json& value) {
    constexpr size_t Longest = 40;
    if (value.is_object()) return "an object of " + std::to_string(value.size()) + " members";
    if (value.is_array()) return "a list of " + std::to_string(value.size()) + " entries";
    if (value.is_string()) {
        // Only the first characters are written out, not a text of any length.
        const std::string& whole = value.get_ref<const std::string&>();
        // A text of more than 40 bytes is cut to 37, which leaves room for the three dots. The cut
        // may fall inside a UTF-8 character; the replace handler then writes a substitute where
        // dump would otherwise throw.
        const bool cut = whole.size() > Longest;
        std::string text = Json(whole.substr(0, cut ? Longest - 3 : whole.size()))
                               .dump(-1, ' ', false, Json::error_handler_t::replace);
        // The last character is the closing quote, so the dots go in just before it.
        if (cut) text.insert(text.size() - 1, "...");
        return text;
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string JsonText(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void PrintJson(const Json& json) {
    std::fputs(JsonText(json).c_str(), stdout);
}

Json SettingsJson(const ZoltConfig& c) {
    Json settings = Json::object();
    VisitSettings(c, [&](const char* key, const auto& field) { settings[key] = field; });
    // The reference stays good because nothing is added to settings after it; a new member could
    // move the stored ones.
    Json& motors = settings["motors"] = Json::array();
    for (const MotorConfig& m : c.motors) motors.push_back(MotorJson(m));
    return settings;
}

Json ActionsJson(const ZoltConfig& config) {
    // Built once for the whole list, as the summaries need it for every slot.
    const std::vector<FileNameEntry> names = FileNames(config.files);
    Json list = Json::array();
    for (const SlotAddress& s : CanonicalSlots()) {
        const Action& a = config.actions.at(s.row, s.slot);
        // These bytes are encoded again from the decoded action. InspectJson puts the bytes of the
        // file in their place.
        const ActionRecord record = a.encode();
        // Startup slots belong to no channel and show 0. For other slots the channel counts from
        // one, so row 0 is channel 1.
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

// On false, contents extracted before the failure remain in the folder, and files holds only the
// entries finished until then.
bool FilesJson(const ZoltConfig& config, int entryCount, const ContentOptions& content, Json& files,
               std::string& error) {
    files = Json::array();
    // The contents are written through the folder held open, never through a
    // link planted in it or on the way to it.
    OutputFolder folder;
    const std::string folderPath = content.baseDir.empty()
                                       ? content.extractDir
                                       : (fs::path(content.baseDir) / content.extractDir).string();
    if (!content.extractDir.empty() && !folder.open(folderPath, error)) return false;
    std::vector<std::string> written;
    for (int i = 0; i < entryCount; ++i) {
        const FileRecord& r = config.files[i];
        // An empty entry keeps just these two members, but it is still listed, so that the
        // position in the list equals the entry's index.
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
                    // Named by the file id, which stays when the Zolt
                    // compacts its entries.
                    std::string name = ExtractName(r.id, r);
                    // Two entries of one id (a damaged file) must not share
                    // a content file: the later one gets its place too.
                    if (std::find(written.begin(), written.end(), name) != written.end())
                        name.insert(3, "entry" + std::to_string(i) + "-");
                    // With entry 12, a second "07-song.wav" has become "07-entry12-song.wav". The
                    // digits and dash stay in front, so ExtractedName still recognises it.
                    written.push_back(name);
                    OutputFile out(folder.descriptor(), name);
                    // The commit is reached only after the open and the complete write have
                    // succeeded. Each step reports through out.error().
                    if (!out.open() || !out.write(r.data->data(), r.data->size()) || !out.commit()) {
                        error = "cannot write " + (fs::path(folderPath) / name).string() + ": " + out.error();
                        return false;
                    }
                    // The size and SHA-256 tell a later run whether the file is
                    // still the one written here.
                    entry["content"] = {{"path", (fs::path(content.extractDir) / name).string()},
                                        {"sha256", Sha256Hex({r.data->data(), r.data->size()})}};
                }
            }
        }
        files.push_back(entry);
    }
    return true;
}

Json StatusJson(const ZoltStatus& s, int index) {
    // For this product code the serial number is written as 0, whatever the status holds. The name
    // member is null for every device here.
    const bool legacyName = s.productCode == 0x1200;
    return {
        {"index", index},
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
        {"mode", s.ready()         ? "normal"
                 : s.serviceMode() ? "service"
                                   : "unknown"},
        {"modeByte", s.mode},
        {"compatible", !s.incompatible()},
        {"vendorId", s.vendorId},
        {"productId", s.productId}};
}

bool InspectJson(const FileImage& image, const ZoltConfig& config, const ContentOptions& content, Json& out,
                 std::string& error) {
    const ConfigFileHeader& h = image.header;
    Json settings = {{"bytes", ToHex(image.settingsRun.data(), image.settingsRun.size())}};
    // The raw bytes come first, and update then appends the decoded settings after them.
    settings.update(SettingsJson(config));
    Json files;
    if (!FilesJson(config, ConfigEntryCount(h.version), content, files, error)) return false;
    // Entry i is paired below with bytes i * 16 to i * 16 + 15 of the raw records, so entry 3 gets
    // 48 to 63. CanonicalSlots must therefore follow the order of the records in the file.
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
    // The two differ when the trailing bytes were counted but not kept. Refusing is better than a
    // document that would compose into a shorter file.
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

bool ComposeConfiguration(const Json& doc, const std::string& baseDir, std::vector<uint8_t>& bytes,
                          std::string& error, int convertQuality) {
    ComposedFile file;
    if (!ReadComposeDocument(doc, baseDir, file, error, nullptr, DocumentOptions{convertQuality}))
        return false;

    // The 8 stands for the version (2 bytes), the product code (2) and the memory used (4). The
    // sum serves only to reserve memory, but should follow the writes below when the layout
    // changes.
    uint64_t size =
        file.magic.size() + 8 + file.settingsRun.size() + file.actionRecords.size() + file.trailing.size();
    // An empty entry takes its id byte alone. An occupied one takes 9 bytes before the name, or 11
    // from format 2 on, where the attributes are added.
    for (const FileRecord& r : file.records)
        size += r.empty() ? 1 : 1 + 4 + 2 + 1 + 1 + (file.formatNumber >= 2 ? 2 : 0) + r.name.size() + r.size;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(size));
    ByteWriter writer(bytes);
    writer.writeBytes(file.magic.data(), file.magic.size());
    writer.writeByte(file.version.major);
    writer.writeByte(file.version.minor);
    writer.writeNumber(static_cast<uint32_t>(file.productCode), 2);
    writer.writeNumber(file.memoryUsed, 4);
    writer.writeBytes(file.settingsRun.data(), file.settingsRun.size());
    for (const FileRecord& r : file.records) {
        writer.writeByte(static_cast<uint8_t>(r.id));
        // Nothing follows the id of an empty entry, so a reader must know from the id that the
        // next byte starts another entry.
        if (r.empty()) continue;
        writer.writeNumber(r.size, 4);
        writer.writeNumber(static_cast<uint32_t>(r.sampleRate), 2);
        writer.writeByte(static_cast<uint8_t>(r.bits));
        writer.writeByte(r.notAudio ? 1 : 0);
        if (file.formatNumber >= 2) writer.writeNumber(r.attributes, 2);
        writer.writeBytes(r.name.data(), r.name.size());
        // The size test also keeps r.data from being dereferenced for an entry without content.
        if (r.size) writer.writeBytes(r.data->data(), r.size);
    }
    writer.writeBytes(file.actionRecords.data(), file.actionRecords.size());
    writer.writeBytes(file.trailing.data(), file.trailing.size());
    return true;
}

bool ComposeConfiguration(const Json& doc, const std::string& baseDir, const std::string& outPath,
                          std::string& error, bool* outputFailed, int convertQuality) {
    std::vector<uint8_t> bytes;
    // The whole file is composed in memory first, so a document that is refused leaves the target
    // untouched.
    if (!ComposeConfiguration(doc, baseDir, bytes, error, convertQuality)) return false;
    std::string why;
    const OutputStatus status = WriteOutput(outPath, bytes, &why);
    if (status == OutputStatus::Written) return true;
    const ExportStatus failure =
        status == OutputStatus::CannotCreate ? ExportStatus::CannotCreate : ExportStatus::WriteFailed;
    error = outPath + ": " + ToNarrow(ExportStatusMessage(failure)) + " (" + why + ")";
    // Set only on this path and not cleared on the others, so the caller must start it at false.
    if (outputFailed) *outputFailed = true;
    return false;
}

}  // namespace cli
