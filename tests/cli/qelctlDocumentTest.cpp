// JSON documents as scripts and hostile input hand them to qelctl: how deep
// they nest, how large they are, which clips and paths they give, what their
// actions play, and the answers a script reads back (exit statuses, --json,
// --wait, diff of an action's parts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audioFiles.h"
#include "qelctlRun.h"

// Named, not anonymous: the test files are built as one unit.
namespace document_test {

using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::ordered_json;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class QelctlDocument : public ::testing::Test {
  protected:
    // The simulated Zolt's configuration as a document with its clips in
    // clips/: 00-Horn.wav (11025 Hz 8 bits), 01-Engine.wav, 02-Blink.txt.
    void SetUp() override {
        ASSERT_EQ(onZolt({"pull", "zolt.qelconfig"}).status, 0);
        const RunResult inspected = run({"inspect", "-o", "doc.json", "--files", "clips", "zolt.qelconfig"});
        ASSERT_EQ(inspected.status, 0) << inspected.err;
        doc = Json::parse(text("doc.json"));
    }
    RunResult run(const std::vector<std::string>& arguments, const test::RunOptions& options = {}) {
        return RunQelctl(arguments, dir.path(), options);
    }
    std::string simulate() const { return "--simulate=name=Shelf,state=" + dir.file("zolts.state"); }
    RunResult onZolt(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), simulate());
        return run(arguments);
    }
    void write(const std::string& name, const Json& json) { writeText(name, json.dump(1)); }
    void writeText(const std::string& name, const std::string& content) {
        test::WriteBytes(dir.file(name), std::vector<uint8_t>(content.begin(), content.end()));
    }
    std::string text(const std::string& name) {
        const std::vector<uint8_t> bytes = test::ReadBytes(dir.file(name));
        return {bytes.begin(), bytes.end()};
    }

    ScratchDirectory dir;
    Json doc;
};

TEST_F(QelctlDocument, NestingBeyondTheLimitIsRefusedWhereItIsWithoutACrash) {
    // As deep as a command line argument can be.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    writeText("deep.json", "{\"header\": " + deep + "}");
    // 64 levels are read (and refused for what they are); 65 are not.
    const std::string deepest = std::string(63, '[') + std::string(63, ']');
    writeText("deepest.json", "{\"header\": " + deepest + "}");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"validate", "deep.json"}, 8},          {{"compose", "deep.json", "out.qelconfig"}, 8},
        {{"diff", "deep.json", "doc.json"}, 66}, {{"push", "deep.json"}, 8},
        {{"set", "bassLevel=" + deep}, 64},
    };
    for (const Case& c : cases) {
        const RunResult r = onZolt(c.arguments);
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(r.out + r.err, "nest deeper than 64 levels at line 1, column "))
            << r.out << r.err;
        EXPECT_LT(r.out.size() + r.err.size(), 1000u);
    }
    const RunResult deepest64 = run({"validate", "deepest.json"});
    EXPECT_EQ(deepest64.status, 8);
    EXPECT_TRUE(Contains(deepest64.out, "header: a list of 1 entries is not an object")) << deepest64.out;
    EXPECT_FALSE(Contains(deepest64.out, "deeper")) << deepest64.out;
}

TEST_F(QelctlDocument, AClipTheAttributesCannotDescribeIsRefusedOrConverted) {
    struct Shape {
        uint32_t rate;
        uint16_t channels, bits;
        const char* text;
    };
    const Shape shapes[] = {
        {44100, 1, 16, "44100 Hz 16 bits mono"},
        {8000, 1, 8, "8000 Hz 8 bits mono"},
        {22050, 2, 16, "22050 Hz 16 bits 2 channels"},
        {11025, 1, 24, "11025 Hz 24 bits mono"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.text);
        test::WriteBytes(dir.file("clips/00-Horn.wav"), test::PcmWav(s.rate, s.channels, s.bits, 4000));
        const RunResult checked = run({"validate", "doc.json"});
        EXPECT_EQ(checked.status, 8);
        EXPECT_TRUE(Contains(checked.out, std::string("files[0].content: clips/00-Horn.wav is a ") + s.text +
                                              " WAV, which a Zolt cannot play as recorded"))
            << checked.out;
        EXPECT_TRUE(Contains(checked.out, "qelctl convert IN OUT --quality N")) << checked.out;
        ::unlink(dir.file("out.qelconfig").c_str());
        EXPECT_EQ(run({"compose", "doc.json", "out.qelconfig"}).status, 8);
        EXPECT_NE(::access(dir.file("out.qelconfig").c_str(), F_OK), 0);

        // Converted as Add Audio converts, with the quality asked for.
        for (const auto& [option, rate, bits] :
             {std::tuple{"--convert", 22050, 16}, std::tuple{"--convert=0", 11025, 8}}) {
            const RunResult composed = run({"compose", option, "doc.json", "out.qelconfig"});
            ASSERT_EQ(composed.status, 0) << option << "\n" << composed.err;
            EXPECT_TRUE(Contains(composed.err, std::string("files[0]: clips/00-Horn.wav converted from ") +
                                                   s.text + " to " + std::to_string(rate) + " Hz " +
                                                   std::to_string(bits) + " bits mono"))
                << composed.err;
            const Json out = Json::parse(run({"inspect", "--json", "out.qelconfig"}).out);
            EXPECT_EQ(out["files"][0]["sampleRate"], rate);
            EXPECT_EQ(out["files"][0]["bits"], bits);
            EXPECT_EQ(out["files"][0]["attributes"].get<int>() & 3,
                      (rate == 11025 ? 1 : 0) | (bits == 8 ? 2 : 0));
        }
    }
    EXPECT_NE(run({"compose", "--convert=4", "doc.json", "out.qelconfig"}).status, 0);
}

TEST_F(QelctlDocument, AFileStoredUnconvertedKeepsItsBytes) {
    const std::vector<uint8_t> clip = test::PcmWav(44100, 2, 16, 4000);
    test::WriteBytes(dir.file("clips/00-Horn.wav"), clip);
    doc["files"][0]["sampleRate"] = 0;
    doc["files"][0]["bits"] = 0;
    doc["files"][0]["size"] = clip.size();
    write("doc.json", doc);
    const RunResult composed = run({"compose", "doc.json", "out.qelconfig"});
    ASSERT_EQ(composed.status, 0) << composed.err;
    EXPECT_EQ(composed.err, "");
    ASSERT_EQ(run({"inspect", "-o", "back.json", "--files", "back", "out.qelconfig"}).status, 0);
    EXPECT_EQ(test::ReadBytes(dir.file("back/00-Horn.wav")), clip);
    const Json back = Json::parse(text("back.json"));
    EXPECT_EQ(back["files"][0]["sampleRate"], 0);
    EXPECT_EQ(back["files"][0]["attributes"], doc["files"][0]["attributes"]);
}

TEST_F(QelctlDocument, AnActionThatPlaysAFileTheDocumentDoesNotHoldIsRefused) {
    // The horn is removed; the action of channel 1 Right Button still plays it.
    ASSERT_EQ(doc["actions"][2]["parts"]["soundFile"], 0);
    doc["files"][0] = {{"index", 0}, {"id", 255}};
    // And a script command runs a file no entry holds.
    doc["actions"][3].erase("record");
    doc["actions"][3]["parts"]["command"] = 9;
    doc["actions"][3]["parts"]["motorAction"] = 0;
    doc["actions"][3]["parts"]["lightAction"] = 0;
    doc["actions"][3]["parts"]["soundAction"] = 0;
    doc["actions"][3]["parts"]["scriptFile"] = 40;
    write("removed.json", doc);
    const RunResult checked = run({"validate", "removed.json"});
    EXPECT_EQ(checked.status, 8);
    EXPECT_EQ(
        checked.out,
        "removed.json: actions[2].parts.soundFile: 0 is not the id of a file in this document (the action "
        "of channel 1 Right Button plays it; no entry of \"files\" has this id)\n"
        "removed.json: actions[3].parts.scriptFile: 40 is not the id of a file in this document (the "
        "action of channel 1 " +
            doc["actions"][3]["event"].get<std::string>() + " runs it; no entry of \"files\" has this id)\n");
    const RunResult composed = run({"compose", "removed.json", "out.qelconfig"});
    EXPECT_EQ(composed.status, 8);
    EXPECT_TRUE(Contains(composed.err, "actions[2].parts.soundFile: 0 is not the id")) << composed.err;
    EXPECT_NE(::access(dir.file("out.qelconfig").c_str(), F_OK), 0);
}

TEST_F(QelctlDocument, ValidateListsEveryPlantedProblemInOneRun) {
    doc["settings"]["bassLevel"] = 99;
    doc["settings"]["startupVolume"] = -1;
    doc["settings"]["motors"][1]["acceleration"] = 40;
    doc["actions"][0]["parts"]["command"] = 77;
    doc["actions"][1]["parts"]["motorOutput"] = 9;
    doc["files"][1]["content"]["path"] = "clips/01-Engine.wav\n";
    doc["files"][2]["content"]["base64"] = "AAAA";
    write("bad.json", doc);
    const RunResult r = run({"validate", "bad.json"});
    EXPECT_EQ(r.status, 8);
    const char* const expected[] = {
        "bad.json: settings.bassLevel: 99 is outside -20 to 20\n",
        "bad.json: settings.startupVolume: -1 is outside 0-255\n",
        "bad.json: settings.motors[1].acceleration: 40 is outside 0-15\n",
        "bad.json: files[1].content.path: the content path \"clips/01-Engine.wav\\n\" holds a control character\n",
        "bad.json: files[2].content: has both \"base64\" and \"path\"; give one of them\n",
        "bad.json: actions[0].parts.command: 77 is outside 0-9\n",
        "bad.json: actions[1].parts.motorOutput: 9 is outside 0-2\n",
    };
    std::string all;
    for (const char* line : expected) all += line;
    EXPECT_EQ(r.out, all);
}

TEST_F(QelctlDocument, AContentPathWithAControlCharacterIsRefused) {
    for (const std::string& bad :
         {std::string("clips/00-Horn.wav\0.txt", 21), std::string("clips/\x1b[2J.wav"),
          std::string("clips/00-Horn.wav\x7f"), std::string("clips/\t00-Horn.wav")}) {
        Json changed = doc;
        changed["files"][0]["content"]["path"] = bad;
        write("bad.json", changed);
        const RunResult r = run({"compose", "bad.json", "out.qelconfig"});
        EXPECT_EQ(r.status, 8) << r.err;
        EXPECT_TRUE(Contains(r.err, "files[0].content.path: the content path \"clips/")) << r.err;
        EXPECT_TRUE(Contains(r.err, "holds a control character")) << r.err;
    }
}

TEST_F(QelctlDocument, ADocumentLargerThanAnyZoltGivesIsRefusedBeforeItIsRead) {
    // A sparse file: the size of a document no configuration makes.
    writeText("big.json", "{\"header\": \"");
    ASSERT_EQ(::truncate(dir.file("big.json").c_str(), 64 << 20), 0);
    const RunResult file = run({"validate", "big.json"});
    EXPECT_NE(file.status, 0);
    EXPECT_TRUE(Contains(file.err, "big.json")) << file.err;
    test::RunOptions input;
    input.shellSetup = "exec < big.json";
    const RunResult piped = run({"validate", "-"}, input);
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(Contains(piped.err, "standard input is larger than the largest JSON document qelctl reads"))
        << piped.err;
}

TEST_F(QelctlDocument, DiffGivesOneStatusForEverySideItCannotRead) {
    writeText("cut.json", "{\"header\": ");
    Json invalid = doc;
    invalid["settings"]["bassLevel"] = 99;
    invalid.erase("settings");
    write("invalid.json", invalid);
    Json other = doc;
    other["settings"]["startupVolume"] = 3;
    write("other.json", other);
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"doc.json", "zolt.qelconfig"}, 0}, {{"doc.json", "zolt"}, 0},
        {{"doc.json", "other.json"}, 1},     {{"doc.json", "cut.json"}, 66},
        {{"invalid.json", "doc.json"}, 66},  {{"missing.json", "doc.json"}, 66},
        {{"doc.json", "zolt:9"}, 66},        {{"doc.json", "zolt:ZZ"}, 66},
        {{"zolt:1", "doc.json"}, 66},
    };
    for (const auto& [sides, status] : cases) {
        const RunResult r = onZolt({"diff", sides[0], sides[1]});
        EXPECT_EQ(r.status, status) << sides[0] << " " << sides[1] << "\n" << r.err;
        EXPECT_EQ(r.err.empty(), status < 2) << r.err;
        EXPECT_FALSE(Contains(r.err, "json.exception")) << r.err;
    }
}

TEST_F(QelctlDocument, DiffNamesThePartsOfAnActionThatChanged) {
    Json changed = doc;
    Json& parts = changed["actions"][2]["parts"];
    parts["soundParams"][0]["value"] = parts["soundParams"][0]["value"].get<int>() + 1;
    changed["actions"][2].erase("record");
    write("changed.json", changed);
    const RunResult r = run({"diff", "doc.json", "changed.json"});
    EXPECT_EQ(r.status, 1);
    const int value = doc["actions"][2]["parts"]["soundParams"][0]["value"];
    EXPECT_TRUE(Contains(
        r.out, "(soundParams[0].value " + std::to_string(value) + " -> " + std::to_string(value + 1)))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "record")) << r.out;
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
}

TEST_F(QelctlDocument, PushTakesADocumentWithTheChecksOfCompose) {
    doc["settings"]["startupVolume"] = 77;
    write("doc.json", doc);
    const RunResult dry = onZolt({"push", "--dry-run", "doc.json"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(Contains(dry.out, "settings.startupVolume: 160 -> 77\n")) << dry.out;
    const RunResult pushed = onZolt({"push", "doc.json"});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    EXPECT_EQ(onZolt({"diff", "zolt", "doc.json"}).status, 0);
    EXPECT_EQ(onZolt({"get", "startupVolume"}).out, "77\n");

    // A document compose refuses leaves the Zolt as it was.
    const std::vector<uint8_t> before = test::ReadBytes(dir.file("zolts.state"));
    test::WriteBytes(dir.file("clips/00-Horn.wav"), test::PcmWav(44100, 1, 16, 4000));
    for (const std::vector<std::string>& push : {std::vector<std::string>{"push", "doc.json"},
                                                 std::vector<std::string>{"push", "--all", "doc.json"}}) {
        const RunResult refused = onZolt(push);
        EXPECT_EQ(refused.status, 8);
        EXPECT_TRUE(Contains(refused.err, "doc.json: files[0].content: clips/00-Horn.wav is a 44100 Hz"))
            << refused.err;
    }
    EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), before);
}

TEST_F(QelctlDocument, JsonAnswersOnePerZoltWithItsSerial) {
    const std::string two =
        "--simulate=name=A,serial=1A2B+name=B,serial=C0FFEE,capacity=4096,state=" + dir.file("two.state");
    const auto onTwo = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), two);
        return run(arguments);
    };
    const Json devices = Json::parse(onTwo({"devices", "--json"}).out);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]["serial"], "C0FFEE");
    EXPECT_EQ(onTwo({"--serial", devices[1]["serial"], "get", "bassLevel"}).status, 0);

    // The clips do not fit into the second Zolt's 4 kB.
    const RunResult all = onTwo({"push", "--all", "--json", "doc.json"});
    EXPECT_EQ(all.status, 7) << all.err;
    const Json outcomes = Json::parse(all.out);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], (Json{{"index", 0}, {"serial", "1A2B"}, {"result", 0}, {"message", nullptr}}));
    EXPECT_EQ(outcomes[1]["serial"], "C0FFEE");
    EXPECT_EQ(outcomes[1]["result"], 7);
    EXPECT_TRUE(Contains(outcomes[1]["message"], "does not have sufficient memory")) << outcomes[1];

    // Without --json: one line per Zolt on stdout, the reason once on stderr.
    const RunResult lines = onTwo({"push", "--all", "doc.json"});
    EXPECT_EQ(lines.status, 7);
    EXPECT_EQ(lines.out, "Zolt 0 serial 1A2B: written\nZolt 1 serial C0FFEE: not written\n");
    EXPECT_EQ(Lines(lines.err), 1u) << lines.err;
    EXPECT_TRUE(Contains(lines.err, "qelctl: Zolt 1 serial C0FFEE: ")) << lines.err;

    struct Case {
        std::vector<std::string> arguments;
        int result;
        std::string message;  // part of it; empty: null
    };
    const Case cases[] = {
        {{"--device", "1", "set", "--json", "bassLevel=3"}, 0, ""},
        {{"--device", "1", "set", "--json", "bassLevel=30"},
         64,
         "settings.bassLevel: 30 is outside -20 to 20"},
        {{"--serial", "C0FFEE", "rename", "--json", "Shelf"}, 0, ""},
        {{"--device", "1", "push", "--json", "doc.json"}, 7, "does not have sufficient memory"},
        {{"--device", "4", "rename", "--json", "Shelf"}, 2, "there is no Qel Zolt with index 4"},
    };
    for (const Case& c : cases) {
        const RunResult r = onTwo(c.arguments);
        SCOPED_TRACE(c.arguments[2]);
        EXPECT_EQ(r.status, c.result) << r.err;
        const Json outcome = Json::parse(r.out);
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0]["result"], c.result);
        if (c.message.empty())
            EXPECT_TRUE(outcome[0]["message"].is_null()) << outcome;
        else
            EXPECT_TRUE(Contains(outcome[0]["message"], c.message)) << outcome;
        if (c.result != 2) {
            EXPECT_EQ(outcome[0]["serial"], "C0FFEE");
        }
    }
}

// Holds the simulated Zolts' lock in a process of its own, as another
// program that has them open does, until release().
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release_[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release() {
        if (pid_ <= 0) return;
        (void)!::write(release_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

TEST_F(QelctlDocument, WaitWaitsForAZoltInUseUntilItIsFree) {
    LockHolder holder(dir.file("zolts.state"));
    ASSERT_TRUE(holder.locked());
    const RunResult refused = onZolt({"get", "bassLevel"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Contains(refused.err, "in use by another program")) << refused.err;
    const RunResult timedOut = onZolt({"--wait=1", "get", "bassLevel"});
    EXPECT_EQ(timedOut.status, 2);

    test::RunningQelctl waiting({simulate(), "set", "--wait", "startupVolume=12"}, dir.path());
    // Still waiting while the other program has the Zolt.
    for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(waiting.running());
    holder.release();
    const RunResult done = waiting.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(onZolt({"get", "startupVolume"}).out, "12\n");
}

TEST_F(QelctlDocument, InspectNamesContentsByFileIdAndRemovesOnlyItsOwnLeftovers) {
    // The horn goes, and the engine takes the first entry: a Zolt that
    // compacted its entries.
    Json moved = doc;
    moved["files"][0] = doc["files"][1];
    moved["files"][0]["index"] = 0;
    moved["files"][1] = {{"index", 1}, {"id", 255}};
    moved["actions"][2].erase("record");
    moved["actions"][2]["parts"]["soundAction"] = 0;
    moved["actions"][2]["parts"]["soundFile"] = 0;
    write("moved.json", moved);
    ASSERT_EQ(run({"compose", "moved.json", "moved.qelconfig"}).status, 0);
    writeText("clips/notes.txt", std::string("mine"));
    writeText("clips/07-Mine.wav", std::string("mine too"));

    const RunResult again = run({"inspect", "-o", "doc.json", "--files", "clips", "moved.qelconfig"});
    ASSERT_EQ(again.status, 0) << again.err;
    const Json now = Json::parse(text("doc.json"));
    EXPECT_EQ(now["files"][0]["content"]["path"], "clips/01-Engine.wav");
    EXPECT_EQ(again.err,
              "qelctl: removed clips/00-Horn.wav, which the replaced document named and this one does not\n");
    EXPECT_NE(::access(dir.file("clips/00-Horn.wav").c_str(), F_OK), 0);
    for (const char* kept :
         {"clips/01-Engine.wav", "clips/02-Blink.txt", "clips/notes.txt", "clips/07-Mine.wav"})
        EXPECT_EQ(::access(dir.file(kept).c_str(), F_OK), 0) << kept;
    EXPECT_EQ(run({"diff", "doc.json", "moved.qelconfig"}).status, 0);
}

TEST_F(QelctlDocument, MessagesNameTheSettingsRangeAndNoLibraryInternals) {
    writeText("cut.json", "{\"header\": x");
    const RunResult cut = run({"validate", "cut.json"});
    EXPECT_EQ(cut.status, 8);
    EXPECT_EQ(cut.out.rfind("cut.json: not a JSON document: parse error at line 1, column 12: ", 0), 0u)
        << cut.out;
    EXPECT_FALSE(Contains(cut.out + cut.err, "json.exception")) << cut.out;
    for (const char* value : {"99999999999999999999", "1e30", "-1e30", "2.5"}) {
        const RunResult r = onZolt({"set", std::string("bassLevel=") + value});
        EXPECT_EQ(r.status, 64) << value;
        EXPECT_TRUE(Contains(r.err, "settings.bassLevel: ")) << r.err;
        EXPECT_FALSE(Contains(r.err, "9223372036854775807")) << r.err;
        if (std::string(value) != "2.5") {
            EXPECT_TRUE(Contains(r.err, "is outside -20 to 20")) << r.err;
        }
    }
}

}  // namespace document_test
