// A configuration kept in version control, as its keeper works with it:
// inspect into a document and clip files, edit, compose, check, compare,
// push and pull back; and standard input where a file is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audioFiles.h"
#include "qelctlRun.h"

// Named, not anonymous: the test files are built as one unit.
namespace round_trip_test {

using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::ordered_json;

// Copies each byte unchanged, so a JSON document read from disk can go to the parser, which takes
// text.
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each run has the scratch folder as its working directory, so a bare name in the arguments and
// dir.file() of that name mean the same file. googletest builds a new fixture for each test, so no
// file is carried from one test to the next.
class QelctlRoundTrip : public ::testing::Test {
  protected:
    RunResult run(const std::vector<std::string>& arguments, const test::RunOptions& options = {}) {
        return RunQelctl(arguments, dir.path(), options);
    }
    // Puts the simulation option in front of the command. Each call is a process of its own, so
    // the state file it names is what lets a later pull see an earlier push.
    RunResult onZolt(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--simulate=name=Shelf,state=" + dir.file("zolts.state"));
        return run(arguments);
    }
    std::vector<uint8_t> read(const std::string& name) { return test::ReadBytes(dir.file(name)); }

    ScratchDirectory dir;
};

TEST_F(QelctlRoundTrip, EditedDocumentGoesOntoTheZoltAndComesBackTheSame) {
    ASSERT_EQ(run({"--simulate", "--version"}).status, 0);
    ASSERT_EQ(onZolt({"pull", "mine.qelconfig"}).status, 0);
    // The document goes one folder below the working directory, so a clip path relative to the
    // document differs from one relative to the run.
    ASSERT_EQ(::mkdir(dir.file("cfg").c_str(), 0700), 0);

    // The document and its clips, next to each other wherever the document is.
    const RunResult inspected = run({"inspect", "-o", "cfg/mine.json", "--files", "clips", "mine.qelconfig"});
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_EQ(inspected.out, "");
    Json doc = Json::parse(Text(read("cfg/mine.json")));
    // The document names the clip relative to itself; the convert run below reaches the same file
    // as cfg/clips/00-Horn.wav. The number in the name is the index in the list, 02 for files[2].
    EXPECT_EQ(doc["files"][0]["content"]["path"], "clips/00-Horn.wav");
    EXPECT_EQ(doc["files"][2]["content"]["path"], "clips/02-Blink.txt");
    // These are the old values that the diff further down must show as "11025 -> 22050" and "8 ->
    // 16".
    EXPECT_EQ(doc["files"][0]["sampleRate"], 11025);
    EXPECT_EQ(doc["files"][0]["bits"], 8);

    // A setting edited, and the horn swapped for a 22050 Hz 16-bit clip.
    doc["settings"]["bassLevel"] = -5;
    test::WriteBytes(dir.file("cfg/mine.json"), [&] {
        const std::string text = doc.dump(2);
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    // Input and output are the same file, so the clip changes under a document that still says
    // 11025 Hz and 8 bits.
    const RunResult converted =
        run({"convert", "--quality", "3", "cfg/clips/00-Horn.wav", "cfg/clips/00-Horn.wav"});
    ASSERT_EQ(converted.status, 0) << converted.err;

    const RunResult composed = run({"compose", "cfg/mine.json", "new.qelconfig"});
    // The mismatch is reported on stderr only: compose still succeeds, and the diff below shows
    // that the values of the WAV file are the ones used.
    ASSERT_EQ(composed.status, 0) << composed.err;
    EXPECT_TRUE(Contains(composed.err,
                         "files[0]: the WAV file is 22050 Hz 16 bits, the document says 11025 Hz 8 bits"))
        << composed.err;

    const RunResult valid = run({"validate", "new.qelconfig"});
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "new.qelconfig: valid\n");

    const RunResult diff = run({"diff", "mine.qelconfig", "new.qelconfig"});
    // diff exits with 1 when the two sides differ and with 0 when they are the same, so 1 is the
    // expected result here.
    EXPECT_EQ(diff.status, 1);
    // rfind with position 0 can match at the start only, so this tests how the output begins. The
    // sizes and hashes that follow are left out of the comparison.
    EXPECT_EQ(diff.out.rfind("settings.bassLevel: 0 -> -5\nfile 0: \"Horn\" 8864 bytes sha256 ", 0), 0u)
        << diff.out;
    EXPECT_TRUE(Contains(diff.out, "(sampleRate 11025 -> 22050, bits 8 -> 16, attributes 3 -> 0)\n"))
        << diff.out;

    // Kept to show that the dry run leaves the state byte for byte as it was.
    const std::vector<uint8_t> before = read("zolts.state");
    const RunResult dry = onZolt({"push", "--dry-run", "new.qelconfig"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // A dry run first prints what diff printed for the same change, then the uploads it would
    // make.
    EXPECT_EQ(dry.out.rfind(diff.out, 0), 0u) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "upload file 0: \"Horn\" ")) << dry.out;
    EXPECT_EQ(read("zolts.state"), before);

    ASSERT_EQ(onZolt({"push", "new.qelconfig"}).status, 0);
    ASSERT_EQ(onZolt({"pull", "back.qelconfig"}).status, 0);
    const RunResult same = run({"diff", "new.qelconfig", "back.qelconfig"});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "");
    // The document still gives the old sample rate and bits for the horn, yet it counts as equal
    // to the Zolt holding the converted clip.
    EXPECT_EQ(onZolt({"diff", "zolt", "cfg/mine.json"}).status, 0);
    // The records keep their order: the pulled file is the pushed one.
    EXPECT_EQ(read("back.qelconfig"), read("new.qelconfig"));

    // The document itself, pushed without a compose step: the Zolt then holds
    // what it says.
    doc["settings"]["bassLevel"] = 4;
    // doc is still the inspected document with its edits, so the bass level, from -5 to 4, is the
    // only thing that changes in the file.
    test::WriteBytes(dir.file("cfg/mine.json"), [&] {
        const std::string text = doc.dump(2);
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const RunResult pushedDocument = onZolt({"push", "cfg/mine.json"});
    ASSERT_EQ(pushedDocument.status, 0) << pushedDocument.err;
    const RunResult after = onZolt({"diff", "zolt", "cfg/mine.json"});
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_EQ(after.out, "");
    EXPECT_EQ(onZolt({"get", "bassLevel"}).out, "4\n");
}

TEST_F(QelctlRoundTrip, StandardInputStandsForAFileThatIsRead) {
    ASSERT_EQ(onZolt({"pull", "mine.qelconfig"}).status, 0);
    // stdoutTo sends the printed document to mine.json and leaves embedded.out empty. Without
    // --files the clip contents are inside the document, so compose can later rebuild the
    // configuration from standard input alone.
    const RunResult embedded =
        run({"inspect", "--json", "mine.qelconfig"}, {.stdoutTo = dir.file("mine.json")});
    ASSERT_EQ(embedded.status, 0);

    struct Case {
        std::vector<std::string> arguments;
        std::string input;  // the file standard input reads
        int status;
        std::string out;  // part of stdout
        std::string err;  // part of stderr
    };
    // An empty out or err is found in every text, so such a field checks nothing. Asking for
    // standard input twice ends with 64, and an empty input with 8. The compose case writes the
    // file compared after the loop.
    const std::vector<Case> cases = {
        {{"validate", "-"}, "mine.json", 0, "standard input: valid\n", ""},
        {{"validate", "-"}, "mine.qelconfig", 0, "standard input: valid\n", ""},
        {{"inspect", "-"}, "mine.qelconfig", 0, "Configuration file standard input\n", ""},
        {{"inspect", "-o", "-", "-"}, "mine.qelconfig", 0, "\"settings\": {", ""},
        {{"diff", "-", "mine.qelconfig"}, "mine.json", 0, "", ""},
        {{"compose", "-", "composed.qelconfig"}, "mine.json", 0, "", ""},
        {{"diff", "-", "-"}, "mine.json", 64, "", "standard input (\"-\") can be read only once"},
        {{"validate", "-"}, "/dev/null", 8, "", "standard input"},
    };
    for (const Case& c : cases) {
        test::RunOptions options;
        // Spawn opens standard input on /dev/null. An exec with only a redirection replaces it in
        // the shell itself, and qelctl, which takes over that process, inherits it. The relative
        // name works because the shell starts in the scratch folder.
        options.shellSetup = "exec < " + c.input;
        const RunResult r = run(c.arguments, options);
        const std::string label = c.arguments.front() + " < " + c.input;
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, c.out)) << label << "\n" << r.out;
        EXPECT_TRUE(Contains(r.err, c.err)) << label << "\n" << r.err;
    }
    EXPECT_EQ(read("composed.qelconfig"), read("mine.qelconfig"));
}

TEST_F(QelctlRoundTrip, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
    const std::string simulate = "--simulate=state=" + dir.file("zolts.state");
    ASSERT_EQ(run({simulate, "devices"}).status, 0);
    // Read after one run has already used the state, so a later difference can only come from the
    // failing commands.
    const std::vector<uint8_t> before = read("zolts.state");
    // diff needs a status other than 1 for a failure, because 1 already says that the sides
    // differ. It is given two missing files and has to name the first.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"inspect", "missing"}, 1},
        {{"validate", "missing"}, 1},
        {{"quickref", "missing", "out.xml"}, 1},
        {{"compose", "missing", "out.qelconfig"}, 1},
        {{"diff", "missing", "missing2"}, 66},
        {{simulate, "push", "missing"}, 1},
        {{simulate, "push", "--all", "missing"}, 1},
        {{simulate, "firmware", "missing"}, 1},
    };
    for (const auto& [args, status] : cases) {
        const RunResult r = run(args);
        // The arguments in one line, to tell in a failure message which case it was.
        std::string line;
        for (const std::string& a : args) line += a + " ";
        EXPECT_EQ(r.status, status) << line;
        EXPECT_TRUE(Contains(r.err, "cannot read missing: No such file or directory\n")) << r.err;
        EXPECT_FALSE(Contains(r.err, "unknown error")) << r.err;
    }
    // A push or firmware command that cannot read its file must not have touched the Zolt.
    EXPECT_EQ(read("zolts.state"), before);
}

}  // namespace round_trip_test
