// The JSON Schema of the `inspect --json` document (resources/
// qelconfig.schema.json), checked with Python's jsonschema: what inspect
// prints for every generation of the configuration-file format validates, and
// documents compose refuses for their shape fail the schema too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/actionTable.h"
#include "qelctlRun.h"
#include "support/actionTables.h"
#include "support/configFileImage.h"
#include "support/scratchDirectory.h"

namespace {

using test::Pattern;
using test::RunOptions;
using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::json;

// Quotes a text for the shell. Inside single quotes nothing is special but the quote itself, which
// is written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'. The
// Python program below contains such quotes.
std::string ShellArgument(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Debian's python3 with python3-jsonschema; another python3 on PATH may lack it.
std::string Python() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Takes the schema as its first argument and the document as its second, and checks the schema
// itself before using it. Each error becomes one line with the path of the member, such as
// header/version/major, and a message cut to 200 characters.
const char* const Validator =
    "import json, sys\n"
    "from jsonschema import Draft202012Validator\n"
    "schema = json.load(open(sys.argv[1]))\n"
    "Draft202012Validator.check_schema(schema)\n"
    "errors = list(Draft202012Validator(schema).iter_errors(json.load(open(sys.argv[2]))))\n"
    "for e in errors: print('/'.join(str(p) for p in e.absolute_path) + ': ' + e.message[:200])\n"
    "sys.exit(1 if errors else 0)\n";

struct Validation {
    int status = -1;  // 0 valid, 1 invalid, anything else: the check did not run
    std::string errors;
};

// Runs the Python program through the shell and gathers what it prints until the pipe ends. Its
// stderr is joined in, so a Python traceback shows up in the errors of a failed expectation.
Validation Validate(const std::string& document) {
    const std::string command = Python() + " -c " + ShellArgument(Validator) + " " +
                                ShellArgument(QEL_SCHEMA) + " " + ShellArgument(document) + " 2>&1";
    Validation result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.errors.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class QelctlSchema : public ::testing::Test {
  protected:
    // A fatal failure here keeps googletest from running the test body, so a missing module is
    // reported once by its name and not as a row of failed validations.
    void SetUp() override {
        const std::string probe = Python() + " -c 'import jsonschema' 2>/dev/null";
        ASSERT_EQ(std::system(probe.c_str()), 0)
            << "python3-jsonschema is not installed (scripts/setup installs it)";
    }

    // The document inspect prints for a file, kept in the scratch folder.
    Json inspect(const std::string& file, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"inspect", file, "--json"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        RunResult result = RunQelctl(arguments, dir.path());
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed run is recorded
        // here and a null document returned. Callers test for null before they go on.
        EXPECT_EQ(result.status, 0) << result.err;
        return result.status == 0 ? Json::parse(result.out) : Json();
    }

    std::string keep(const Json& document, const std::string& name) {
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before another process opens it by the returned path.
        std::ofstream(dir.file(name)) << document.dump(2);
        return dir.file(name);
    }

    ScratchDirectory dir;
};

// One generation of the format: its magic and version decide the length of
// the settings run and the number of file entries.
struct FormatGeneration {
    const char* magic;
    Version version;
    int settingsBytes;
    int entries;
};

TEST_F(QelctlSchema, InspectOfEveryFormatGenerationValidates) {
    // Settings length and entry count grow at different versions, so both steps are covered: {3,
    // 0x15} brings 32 entries with the settings still at 29 bytes, {3, 0x20} then lengthens the
    // settings to 39, {3, 0x30} to 52, and {3, 0x35} raises the entries to 60.
    const FormatGeneration generations[] = {
        {"QEL0001", {3, 0x14}, 29, 16}, {"QEL0002", {3, 0x14}, 29, 16}, {"QEL0001", {3, 0x15}, 29, 32},
        {"QEL0002", {3, 0x20}, 39, 32}, {"QEL0002", {3, 0x30}, 52, 32}, {"QEL0002", {3, 0x35}, 52, 60},
        {"QEL0002", {3, 0x37}, 52, 60}, {"QEL0002", {4, 0x01}, 52, 60},
    };
    int round = 0;
    for (const FormatGeneration& g : generations) {
        // Names the generation in a failure. The minor number is printed in decimal, so {3, 0x14}
        // appears as v3.20.
        SCOPED_TRACE(std::string(g.magic) + " v" + std::to_string(g.version.major) + "." +
                     std::to_string(g.version.minor));
        const bool attributes = std::string(g.magic) == "QEL0002";
        // Odd rounds carry arbitrary settings and action bytes, which decode to
        // values no editor offers (a bass level of -100, unknown codes).
        const bool arbitrary = round++ % 2 == 1;
        test::FileImage f;
        // The image is built in file order, by appending: header, settings run, file entries,
        // actions. A step moved elsewhere would shift all bytes after it.
        f.header(g.magic, g.version, 0x2208, 2 * 4096);
        // round was already raised above, so the first arbitrary generation, the second in the
        // list, uses seed 9. Fixed seeds make a failure repeatable.
        f.append(arbitrary ? Pattern(static_cast<size_t>(g.settingsBytes), 7 + round)
                           : std::vector<uint8_t>(static_cast<size_t>(g.settingsBytes), 1));
        f.entry(3, "Horn", Pattern(300, 1), attributes, attributes ? 0x0103 : 0);
        f.entry(0, "script.txt", {'p', 'l', 'a', 'y', '\n'}, attributes, 0, 0, 0, true);
        // Two entries are written already, so this fills the rest: 14 empty ones in a generation
        // of 16.
        for (int i = 2; i < g.entries; ++i) f.emptyEntry();
        if (arbitrary)
            f.append(Pattern(UsedActionSlots * sizeof(ActionRecord), 99 + round));
        else
            f.actions(test::DistinctTable());
        // Each round writes over the same file, and the temporary stream closes it before inspect
        // reads it.
        std::ofstream(dir.file("gen.qelconfig"), std::ios::binary)
            .write(reinterpret_cast<const char*>(f.bytes.data()),
                   static_cast<std::streamsize>(f.bytes.size()));

        // Both forms of the document are checked, with the clip contents inside it and with the
        // contents in files of their own.
        for (const std::vector<std::string>& more :
             {std::vector<std::string>{}, std::vector<std::string>{"--files", "clips"}}) {
            const Json document = inspect("gen.qelconfig", more);
            // Empty entries are listed too, so the length is that of the generation although two
            // files are filled.
            ASSERT_EQ(document.at("files").size(), static_cast<size_t>(g.entries));
            const Validation v = Validate(keep(document, "gen.json"));
            EXPECT_EQ(v.status, 0) << v.errors;
        }
    }
}

// Each change makes compose refuse the document for its shape; the schema
// must refuse it too.
struct ShapeRefusal {
    const char* what;
    const char* pointer;  // JSON pointer of the member changed
    // Since null stands for removal, a JSON null cannot be tried as a value.
    Json value;           // its new value; null: the member is removed
    // A second member to remove with the change, or null for none. Values beyond the editors'
    // ranges validate in a document that inspect made from arbitrary bytes, so the cases for bass
    // and acceleration take the settings bytes away as well.
    const char* alsoRemove = nullptr;
};

TEST_F(QelctlSchema, DocumentsComposeRefusesForTheirShapeFailIt) {
    // A configuration as a Zolt holds it: settings within the editors' ranges,
    // files and actions.
    const RunResult pulled = RunQelctl({"--simulate", "pull", "base.qelconfig"}, dir.path());
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    const Json base = inspect("base.qelconfig");
    // inspect records a failure without ending the test; the changes below need a real document to
    // work on.
    ASSERT_FALSE(base.is_null());
    {
        // The document as inspect printed it is accepted by both.
        const Validation v = Validate(keep(base, "base.json"));
        // If the unchanged document were refused, the refusals below would say nothing about the
        // changes made.
        ASSERT_EQ(v.status, 0) << v.errors;
        ASSERT_EQ(RunQelctl({"compose", "base.json", "out.qelconfig"}, dir.path()).status, 0);
    }

    // Numbers lie just or clearly outside what a member can hold: 300 does not fit a byte, 70000
    // does not fit 16 bits. In hex, 78 digits are 39 bytes, the settings length of {3, 0x20}, and
    // 30 digits are 15 bytes. The name with a zero character is given its length, as it would
    // otherwise end at the zero.
    const ShapeRefusal refusals[] = {
        {"a text for a number", "/header/version/major", "3"},
        {"a number for a flag", "/files/0/notAudio", 2},
        {"a list for an object", "/settings", Json::array()},
        {"missing product code", "/header/productCode", nullptr},
        {"missing content", "/files/0/content", nullptr},
        {"missing actions", "/actions", nullptr},
        {"missing parts and record", "/actions/5/record", nullptr, "/actions/5/parts"},
        {"volume above a byte", "/settings/startupVolume", 300},
        {"bass beyond the editor without bytes", "/settings/bassLevel", 25, "/settings/bytes"},
        {"acceleration beyond the editor without bytes", "/settings/motors/1/acceleration", 16,
         "/settings/bytes"},
        {"sample rate above 16 bits", "/files/0/sampleRate", 70000},
        {"file id 60", "/files/0/id", 60},
        {"a size of 0", "/files/0/size", 0},
        {"command 10 without a record", "/actions/0/parts/command", 10, "/actions/0/record"},
        {"slot 23", "/actions/0/slot", 23},
        {"a format newer than this program writes", "/header/magic", "QEL0003"},
        {"a magic of another program", "/header/magic", "XYZ0002"},
        {"a record of 15 bytes", "/actions/0/record", "000000000000000000000000000000"},
        {"an unknown member", "/settings/volume", 3},
        {"an unknown member of a motor", "/settings/motors/0/speed", 3},
        {"an unknown member of an action", "/actions/0/note", "x"},
        {"the entry count of another version", "/entryCount", 32},
        {"settings bytes of another version", "/settings/bytes", std::string(78, '0')},
        {"role 999", "/files/0/role", 999},
        {"a name of 40 characters", "/files/0/name", std::string(40, 'x'), "/files/0/nameHex"},
        {"a zero character in a name", "/files/0/name", std::string("a\0b", 3), "/files/0/nameHex"},
        {"format 9 beside the magic QEL0002", "/header/formatNumber", 9},
    };
    for (const ShapeRefusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Each case starts from a fresh copy, so changes do not add up.
        Json changed = base;
        const Json::json_pointer pointer(r.pointer);
        // A member is erased through the object that holds it: for /files/0/content the parent is
        // /files/0 and the key is content. Assigning through a pointer creates a key that is not
        // there, which is how the unknown members get in.
        if (r.value.is_null())
            changed[pointer.parent_pointer()].erase(pointer.back());
        else
            changed[pointer] = r.value;
        if (r.alsoRemove) {
            const Json::json_pointer other(r.alsoRemove);
            changed[other.parent_pointer()].erase(other.back());
        }
        keep(changed, "changed.json");
        const RunResult composed = RunQelctl({"compose", "changed.json", "out.qelconfig"}, dir.path());
        // The exact status matters: compose failing for another reason must not pass as a refusal
        // of the shape.
        EXPECT_EQ(composed.status, 8) << composed.err;
        const Validation v = Validate(dir.file("changed.json"));
        EXPECT_EQ(v.status, 1) << v.errors;
    }
}

// A content kept in a file of its own: what compose refuses there, the
// schema refuses too, and the other way round.
TEST_F(QelctlSchema, ContentRulesAreTheSameInTheSchemaAndInCompose) {
    ASSERT_EQ(RunQelctl({"--simulate", "pull", "base.qelconfig"}, dir.path()).status, 0);
    // The clips are written to the scratch folder, and the documents kept there later find them by
    // their relative paths.
    const Json base = inspect("base.qelconfig", {"--files", "clips"});
    ASSERT_FALSE(base.is_null());
    {
        const Validation v = Validate(keep(base, "base.json"));
        // As above, the unchanged document has to pass both checks before a refusal can be put
        // down to a change.
        ASSERT_EQ(v.status, 0) << v.errors;
        ASSERT_EQ(RunQelctl({"compose", "base.json", "out.qelconfig"}, dir.path()).status, 0);
    }
    // With --files a content has a path and no base64. Adding base64 therefore gives a content
    // with both, and removing the path one with neither. No case needs a second member removed, so
    // the loop does not look at alsoRemove.
    const ShapeRefusal refusals[] = {
        {"a size of 0 beside a content path", "/files/0/size", 0},
        {"a size beyond any Zolt beside a content path", "/files/0/size", 16773121},
        {"a content with both base64 and a path", "/files/0/content/base64", "AAAA"},
        {"a content with neither", "/files/0/content/path", nullptr},
        {"a zero character in a content path", "/files/0/content/path",
         std::string("clips/00-Horn.wav\0.txt", 21)},
        {"a line end in a content path", "/files/0/content/path", "clips/00-Horn.wav\n"},
        {"a delete character in a content path", "/files/0/content/path", "clips/00-Horn.wav\x7f"},
        {"a SHA-256 that is no hex", "/files/0/content/sha256", "xyz"},
    };
    for (const ShapeRefusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Json changed = base;
        const Json::json_pointer pointer(r.pointer);
        if (r.value.is_null())
            changed[pointer.parent_pointer()].erase(pointer.back());
        else
            changed[pointer] = r.value;
        // Kept beside the clips folder like the base document, so that the content paths left
        // alone still lead to their files and only the change can be the cause of a refusal.
        keep(changed, "changed.json");
        const RunResult composed = RunQelctl({"compose", "changed.json", "out.qelconfig"}, dir.path());
        EXPECT_EQ(composed.status, 8) << composed.err;
        const Validation v = Validate(dir.file("changed.json"));
        EXPECT_EQ(v.status, 1) << v.errors;
    }
}

}  // namespace
