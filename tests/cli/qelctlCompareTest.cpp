// qelctl validate and diff as a user runs them: configuration files and the
// JSON documents inspect prints, their listings and exit statuses.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audioFiles.h"
#include "base/text.h"
#include "device/configFileStorage.h"
#include "device/protocol.h"
#include "model/products.h"
#include "model/zoltConfig.h"
#include "qelctlRun.h"

// Named, not anonymous: the test files are built as one unit.
namespace compare_test {

using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::ordered_json;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The first line of the program's own text for a result code, so that expectations follow its
// wording. Without a line break, find gives npos and the whole text stays.
std::string Message(ResultCode code) {
    std::string text = ToNarrow(ResultMessage(code));
    return text.substr(0, text.find('\n'));
}

// Contents whose SHA-256 is published: one block, a padding that needs a
// second block, and many blocks.
const std::string Abc = "abc";
const std::string AbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// 56 bytes: with SHA-256's one padding byte and eight length bytes that makes 65, one more than a
// 64-byte block holds.
const std::string TwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string TwoBlocksHash = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
const std::string Million(1000000, 'a');
const std::string MillionHash = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// The configuration that the tests start from. The bass level -3, the acceleration 9 and the three
// files come back as the left-hand values in the expected diff listing, so a change here must be
// made there too.
std::unique_ptr<ZoltConfig> Config() {
    auto c = std::make_unique<ZoltConfig>();
    ApplyFactoryDefaults(*c);
    c->fileCapacity = LargestFileCapacity;
    c->bassLevel = -3;
    c->motors[1].acceleration = 9;
    for (const auto& [name, content] :
         {std::pair{"a.txt", &Abc}, {"b.txt", &TwoBlocks}, {"c.txt", &Million}}) {
        FileRecord r;
        r.setName(name);
        r.sampleRate = 22050;
        r.bits = 16;
        r.notAudio = true;
        r.attributes = FileAttr::WithType(0, FileType::TextScript);
        r.SetFileData(reinterpret_cast<const uint8_t*>(content->data()), content->size());
        c->AddFile(r);
    }
    // Ties one action to file index 0, a.txt. The document shows this slot as actions[2] and diff
    // calls its channel 1, since the channel index here counts from 0.
    c->actions.at(0, 2).setSoundAction(1);
    c->actions.at(0, 2).soundFile = 0;
    return c;
}

// Gives each test a fresh folder with one configuration in two forms: base.qelconfig, and
// base.json as made by inspect. The tests copy doc, change the copy and write it under another
// name, so both base files stay a valid reference.
class QelctlCompare : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(WriteConfigurationFile(dir.file("base.qelconfig"), *Config(), 0xA216),
                  ExportStatus::Written);
        // The document comes from qelctl itself, so validate and diff are tested on what inspect
        // really prints. A failed ASSERT here ends the set-up, and the test body does not run.
        const RunResult inspected = run({"inspect", "--json", "base.qelconfig"});
        ASSERT_EQ(inspected.status, 0) << inspected.err;
        doc = Json::parse(inspected.out);
        write("base.json", doc);
    }
    // Runs in the scratch folder, which is why the tests pass bare file names and can expect the
    // same bare names in the messages.
    RunResult run(const std::vector<std::string>& arguments) { return RunQelctl(arguments, dir.path()); }
    void write(const std::string& name, const Json& json) {
        test::WriteBytes(dir.file(name), Bytes(json.dump(1)));
    }

    ScratchDirectory dir;
    Json doc;
};

TEST_F(QelctlCompare, ValidateListsEveryProblemWithItsPlace) {
    // A file that breaks the file rules twice: a shared id and an empty file.
    auto broken = Config();
    broken->files[1].id = broken->files[0].id;
    // No data and length 0 leave file 2 empty, below the smallest size of 1 byte that the expected
    // message names.
    broken->files[2].SetFileData(nullptr, 0);
    ASSERT_EQ(WriteConfigurationFile(dir.file("rules.qelconfig"), *broken, 0xA216), ExportStatus::Written);
    Json bad = doc;
    bad["settings"]["bassLevel"] = 99;
    // Entries 1 and 2 both take the id of files[0]. The expected listing reports each of them
    // against files[0], the first holder, and not against one another.
    bad["files"][1]["id"] = 0;
    bad["files"][2]["id"] = 0;
    write("bad.json", bad);
    std::vector<uint8_t> wrongTag = test::ReadBytes(dir.file("base.qelconfig"));
    wrongTag[0] = 'X';
    test::WriteBytes(dir.file("tag.qelconfig"), wrongTag);
    // The text stops after the colon, so the parser finds no value there.
    test::WriteBytes(dir.file("cut.json"), Bytes("  {\"header\": "));
    // A size that is not its content's: refused for bytes in the document,
    // taken from a content file, which may have been replaced since.
    Json sized = doc;
    // The content in the document is "abc", 3 bytes, so a stated size of 4 contradicts it.
    sized["files"][0]["size"] = 4;
    write("size.json", sized);
    // Five bytes against a stated size of 4: the same mismatch now gives a note on stderr, and the
    // document still counts as valid.
    test::WriteBytes(dir.file("a.txt"), Bytes("abcde"));
    sized["files"][0]["content"] = {{"path", "a.txt"}};
    write("path.json", sized);

    struct Case {
        const char* file;
        int status;
        std::string out;  // exactly
        std::string err;  // contained
    };
    // Problems found inside a configuration are listed on stdout. Where no configuration could be
    // read, as with the wrong tag or the missing file, stdout stays empty and the reason is on
    // stderr.
    const Case cases[] = {
        {"base.qelconfig", 0, "base.qelconfig: valid\n", ""},
        {"base.json", 0, "base.json: valid\n", ""},
        {"rules.qelconfig", Result::InvalidConfigFile,
         "rules.qelconfig: file entry 1: id 0 is already the id of file entry 0\n"
         "rules.qelconfig: file entry 2: size 0 is outside 1-16773120 bytes\n",
         ""},
        {"bad.json", Result::InvalidConfigFile,
         "bad.json: settings.bassLevel: 99 is outside -20 to 20\n"
         "bad.json: files[1].id: 0 is already the id of files[0]\n"
         "bad.json: files[2].id: 0 is already the id of files[0]\n",
         ""},
        {"size.json", Result::InvalidConfigFile,
         "size.json: files[0].size: 4 is not the size of the content (3 bytes)\n", ""},
        {"path.json", 0, "path.json: valid\n",
         "qelctl: note: files[0]: the content file holds 5 bytes, the document says 4; the file's size is taken\n"},
        {"tag.qelconfig", Result::InvalidConfigFile, "",
         "tag.qelconfig: " + Message(Result::InvalidConfigFile)},
        {"missing.json", Result::UnknownError, "",
         "qelctl: cannot read missing.json: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run({"validate", c.file});
        EXPECT_EQ(result.status, c.status) << c.file << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.file;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.file << ": " << result.err;
        // Searching for an empty text succeeds at position 0 whatever stderr holds, so the check
        // above proves nothing for these cases and silence needs a comparison of its own.
        if (c.err.empty()) {
            EXPECT_EQ(result.err, "") << c.file;
        }
    }
    // A document that does not parse is one problem, named as such.
    const RunResult cut = run({"validate", "cut.json"});
    EXPECT_EQ(cut.status, Result::InvalidConfigFile);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
    // the parser's own wording after it is left open.
    EXPECT_EQ(cut.out.rfind("cut.json: not a JSON document: ", 0), 0u) << cut.out;
}

TEST_F(QelctlCompare, DiffNamesSettingsActionsAndFilesThatDiffer) {
    // The same configuration, as a file and as its document.
    for (const auto& [a, b] : {std::pair{"base.qelconfig", "base.json"}, {"base.json", "base.qelconfig"}}) {
        const RunResult same = run({"diff", a, b});
        EXPECT_EQ(same.status, 0) << a << " " << b << ": " << same.err;
        EXPECT_EQ(same.out, "") << a << " " << b;
    }

    Json edited = doc;
    edited["settings"]["bassLevel"] = 3;
    edited["settings"]["motors"][1]["acceleration"] = 7;
    // The sound part goes: the slot is empty then.
    Json& action = edited["actions"][2];
    // Makes sure that index 2 is still the slot filled by Config before it is emptied; otherwise
    // the edit would hit some other action.
    ASSERT_EQ(action["summary"], "Play Once: a.txt");
    action["parts"]["soundAction"] = 0;
    action.erase("record");
    test::WriteBytes(dir.file("swapped.txt"), Bytes(TwoBlocks));
    edited["files"][0]["content"] = {{"path", "swapped.txt"}};
    // Without a stated size the content file's own length counts. The name stays a.txt, so the
    // listing shows 3 bytes turning into 56 and a new hash under the same name.
    edited["files"][0].erase("size");
    // An entry with nothing but its index and id 255 reads as an empty slot, hence the "(none)"
    // expected for file 2.
    edited["files"][2] = {{"index", 2}, {"id", 255}};
    write("edited.json", edited);

    // The event's name is taken from the document, so the expected line does not depend on how
    // events are worded.
    const std::string place = "channel 1 " + doc["actions"][2]["event"].get<std::string>();
    const std::string expected =
        "settings.bassLevel: -3 -> 3\n"
        "settings.motors[1].acceleration: 9 -> 7\n"
        "action " +
        place +
        ": \"Play Once: a.txt\" -> (none)\n"
        "file 0: \"a.txt\" 3 bytes sha256 " +
        AbcHash + " -> \"a.txt\" 56 bytes sha256 " + TwoBlocksHash +
        "\n"
        "file 2: \"c.txt\" 1000000 bytes sha256 " +
        MillionHash + " -> (none)\n";
    const RunResult differ = run({"diff", "base.qelconfig", "edited.json"});
    // Status 1 means that the sides differ, 0 that they are the same; stderr stays empty because a
    // difference is not an error.
    EXPECT_EQ(differ.status, 1) << differ.err;
    EXPECT_EQ(differ.out, expected);
    EXPECT_EQ(differ.err, "");
    // The other way round, each line turns round.
    const RunResult back = run({"diff", "edited.json", "base.qelconfig"});
    EXPECT_EQ(back.status, 1) << back.err;
    EXPECT_NE(back.out.find("file 2: (none) -> \"c.txt\" 1000000 bytes sha256 " + MillionHash + "\n"),
              std::string::npos)
        << back.out;
}

TEST_F(QelctlCompare, DiffOfASideThatCannotBeReadIsNeverSameOrDifferent) {
    std::vector<uint8_t> wrongTag = test::ReadBytes(dir.file("base.qelconfig"));
    wrongTag[0] = 'X';
    test::WriteBytes(dir.file("tag.qelconfig"), wrongTag);
    test::WriteBytes(dir.file("cut.json"), Bytes("{\"header\": "));
    // This one parses as JSON but breaks a range rule, unlike cut.json, so both ways of refusing a
    // document are covered.
    Json refused = doc;
    refused["settings"]["bassLevel"] = 99;
    write("refused.json", refused);
    struct Case {
        const char* a;
        const char* b;
        int status;
        std::string err;
    };
    // Status 66 stands apart from 0 and 1, so a script cannot take an unreadable side for a
    // result. The failing side comes first in some cases and second in others. For ".", a folder,
    // the system's reason after the colon is left open.
    const Case cases[] = {
        {"base.qelconfig", "missing.json", 66,
         "qelctl: cannot read missing.json: No such file or directory\n"},
        {"missing.qelconfig", "base.json", 66,
         "qelctl: cannot read missing.qelconfig: No such file or directory\n"},
        {".", "base.json", 66, "qelctl: cannot read .: "},
        // One status whatever the reason: the message says which.
        {"tag.qelconfig", "base.json", 66, Message(Result::InvalidConfigFile)},
        {"base.json", "cut.json", 66, "cut.json: not a JSON document"},
        {"base.json", "refused.json", 66, "refused.json: settings.bassLevel: 99 is outside"},
    };
    for (const Case& c : cases) {
        const RunResult result = run({"diff", c.a, c.b});
        EXPECT_EQ(result.status, c.status) << c.a << " " << c.b << ": " << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.a << " " << c.b << ": " << result.err;
        // Nothing may reach stdout, not even part of a listing, when one side failed.
        EXPECT_EQ(result.out, "") << c.a << " " << c.b;
    }
}

}  // namespace compare_test
