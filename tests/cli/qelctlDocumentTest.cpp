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

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audioFiles.h"
#include "cli/configJson.h"
#include "qelctlRun.h"

// Named, not anonymous: the test files are built as one unit.
namespace document_test {

using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::ordered_json;

// An empty part is found at position 0 of any text, so a check against an empty expected string
// passes. The table in AnEntryMustSayWhatTheZoltRecordsForItsContent relies on this when a case
// has no second reason to look for.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Counts line feeds, so a last line without one is not counted: "a\nb" gives 1. The tests use it
// to hold messages to one line.
size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// GoogleTest builds a new fixture object for each test, so every test starts with a scratch
// directory and a document of its own. Within a test, the state file in that directory carries
// what one qelctl run changes over to the next run.
class QelctlDocument : public ::testing::Test {
  protected:
    // The simulated Zolt's configuration as a document with its clips in
    // clips/: 00-Horn.wav (11025 Hz 8 bits), 01-Engine.wav, 02-Blink.txt.
    void SetUp() override {
        // This first run also leaves zolts.state behind, which LockHolder needs, since it opens
        // that file without creating it. A failed ASSERT in SetUp keeps the test body from running
        // on missing files.
        ASSERT_EQ(onZolt({"pull", "zolt.qelconfig"}).status, 0);
        const RunResult inspected = run({"inspect", "-o", "doc.json", "--files", "clips", "zolt.qelconfig"});
        ASSERT_EQ(inspected.status, 0) << inspected.err;
        doc = Json::parse(text("doc.json"));
    }
    // Names no Zolt, so it suits commands that work on files alone. Relative names such as
    // "doc.json" are found in the scratch directory, where write() and text() put and look for
    // them.
    RunResult run(const std::vector<std::string>& arguments, const test::RunOptions& options = {}) {
        return RunQelctl(arguments, dir.path(), options);
    }
    // One Zolt, with index 0, so a test that wants a Zolt that does not exist can ask for index 1
    // or higher.
    std::string simulate() const { return "--simulate=name=Shelf,state=" + dir.file("zolts.state"); }
    // Takes the arguments by value because the simulation option goes in front of them, ahead of
    // the command name.
    RunResult onZolt(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), simulate());
        return run(arguments);
    }
    // Because Json is the ordered variant, members keep the order they were read in. Dumping
    // escapes control characters below 0x20, so a document with such a character in a string is
    // still valid JSON on disk.
    void write(const std::string& name, const Json& json) { writeText(name, json.dump(1)); }
    // Writes the characters as they are, which lets a test store text that no Json value could
    // produce: cut off documents, a key given twice, a byte order mark.
    void writeText(const std::string& name, const std::string& content) {
        test::WriteBytes(dir.file(name), std::vector<uint8_t>(content.begin(), content.end()));
    }
    std::string text(const std::string& name) {
        const std::vector<uint8_t> bytes = test::ReadBytes(dir.file(name));
        return {bytes.begin(), bytes.end()};
    }

    ScratchDirectory dir;
    // What inspect wrote, parsed. Changing it has no effect on doc.json until write() is called;
    // tests that go through several cases change a copy, so that one case does not leak into the
    // next.
    Json doc;
};

TEST_F(QelctlDocument, NestingBeyondTheLimitIsRefusedWhereItIsWithoutACrash) {
    // As deep as a command line argument can be.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    // The braces add a level to the 60000 lists. The same text is later passed as the value of
    // bassLevel: 120000 brackets and the key stay below the 131072 bytes Linux allows for one
    // argument.
    writeText("deep.json", "{\"header\": " + deep + "}");
    // 64 levels are read (and refused for what they are); 65 are not.
    const std::string deepest = std::string(63, '[') + std::string(63, ']');
    // The object is level 1 and the 63 lists are levels 2 to 64, so this document lies exactly on
    // the limit.
    writeText("deepest.json", "{\"header\": " + deepest + "}");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // The same fault has a status per kind of command: 8 for a document that is refused, 66 for a
    // side diff cannot read, 64 for a bad argument of set.
    const Case cases[] = {
        {{"validate", "deep.json"}, 8},          {{"compose", "deep.json", "out.qelconfig"}, 8},
        {{"diff", "deep.json", "doc.json"}, 66}, {{"push", "deep.json"}, 8},
        {{"set", "bassLevel=" + deep}, 64},
    };
    for (const Case& c : cases) {
        const RunResult r = onZolt(c.arguments);
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(r.status, c.status) << r.err;
        // Output and errors are searched together because validate lists problems on standard
        // output while the other commands report on standard error.
        EXPECT_TRUE(Contains(r.out + r.err, "nest deeper than 64 levels at line 1, column "))
            << r.out << r.err;
        // The message must not quote the value back: with 120000 brackets in it, an echo would go
        // far past this bound.
        EXPECT_LT(r.out.size() + r.err.size(), 1000u);
    }
    const RunResult deepest64 = run({"validate", "deepest.json"});
    EXPECT_EQ(deepest64.status, 8);
    // The outermost of the 63 lists holds just the next one, hence "1 entries". Getting this
    // complaint shows that the text was parsed and judged by its content, not by its depth.
    EXPECT_TRUE(Contains(deepest64.out, "header: a list of 1 entries is not an object")) << deepest64.out;
    EXPECT_FALSE(Contains(deepest64.out, "deeper")) << deepest64.out;
}

TEST_F(QelctlDocument, AClipTheAttributesCannotDescribeIsRefusedOrConverted) {
    struct Shape {
        uint32_t rate;
        uint16_t channels, bits;
        const char* text;
    };
    // Each shape fails on a single property, so no refusal can hide behind another: the rate is
    // wrong in the first two, the channel count in the third and the sample size in the last.
    const Shape shapes[] = {
        {44100, 1, 16, "44100 Hz 16 bits mono"},
        {8000, 1, 8, "8000 Hz 8 bits mono"},
        {22050, 2, 16, "22050 Hz 16 bits 2 channels"},
        {11025, 1, 24, "11025 Hz 24 bits mono"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.text);
        // The clip is replaced under the path doc.json already names, so the document itself stays
        // as it is and what changes is the content it points to.
        test::WriteBytes(dir.file("clips/00-Horn.wav"), test::PcmWav(s.rate, s.channels, s.bits, 4000));
        const RunResult checked = run({"validate", "doc.json"});
        EXPECT_EQ(checked.status, 8);
        EXPECT_TRUE(Contains(checked.out, std::string("files[0].content: clips/00-Horn.wav is a ") + s.text +
                                              " WAV, which a Zolt cannot play as recorded"))
            << checked.out;
        EXPECT_TRUE(Contains(checked.out, "qelctl convert IN OUT --quality N")) << checked.out;
        ::unlink(dir.file("out.qelconfig").c_str());
        // The converting runs below write out.qelconfig too. Without the unlink above, the file of
        // the previous shape would still be there and the check that a refused compose writes
        // nothing would fail.
        EXPECT_EQ(run({"compose", "doc.json", "out.qelconfig"}).status, 8);
        EXPECT_NE(::access(dir.file("out.qelconfig").c_str(), F_OK), 0);

        // Converted as Add Audio converts, with the quality asked for.
        for (const auto& [option, rate, bits] :
             {std::tuple{"--convert", 22050, 16}, std::tuple{"--convert=0", 11025, 8}}) {
            // The target depends on the option and not on the clip: plain --convert gives 22050 Hz
            // 16 bits and --convert=0 gives 11025 Hz 8 bits, so the 8000 Hz clip is converted
            // upwards in both rounds.
            const RunResult composed = run({"compose", option, "doc.json", "out.qelconfig"});
            ASSERT_EQ(composed.status, 0) << option << "\n" << composed.err;
            EXPECT_TRUE(Contains(composed.err, std::string("files[0]: clips/00-Horn.wav converted from ") +
                                                   s.text + " to " + std::to_string(rate) + " Hz " +
                                                   std::to_string(bits) + " bits mono"))
                << composed.err;
            const Json out = Json::parse(run({"inspect", "--json", "out.qelconfig"}).out);
            EXPECT_EQ(out["files"][0]["sampleRate"], rate);
            EXPECT_EQ(out["files"][0]["bits"], bits);
            // The two lowest attribute bits describe the format: bit 0 is set for 11025 Hz and bit
            // 1 for 8 bits. So 22050 Hz 16 bits must give 0 and 11025 Hz 8 bits must give 1 | 2 =
            // 3. The mask leaves the other attributes out of the comparison.
            EXPECT_EQ(out["files"][0]["attributes"].get<int>() & 3,
                      (rate == 11025 ? 1 : 0) | (bits == 8 ? 2 : 0));
        }
    }
    EXPECT_NE(run({"compose", "--convert=4", "doc.json", "out.qelconfig"}).status, 0);
}

TEST_F(QelctlDocument, AFileStoredUnconvertedKeepsItsBytes) {
    // 24 bits: a Zolt does not play it, and records no rate for it either.
    const std::vector<uint8_t> clip = test::PcmWav(44100, 2, 24, 4800);
    test::WriteBytes(dir.file("clips/00-Horn.wav"), clip);
    // Rate and bits of 0 are how an entry says that its content is stored unconverted. The size
    // has to follow the new clip as well, since the entry still describes the horn that was there
    // before.
    doc["files"][0]["sampleRate"] = 0;
    doc["files"][0]["bits"] = 0;
    doc["files"][0]["size"] = clip.size();
    write("doc.json", doc);
    const RunResult composed = run({"compose", "doc.json", "out.qelconfig"});
    ASSERT_EQ(composed.status, 0) << composed.err;
    // An empty standard error shows that no conversion took place, as one would have been reported
    // there.
    EXPECT_EQ(composed.err, "");
    ASSERT_EQ(run({"inspect", "-o", "back.json", "--files", "back", "out.qelconfig"}).status, 0);
    // The clip has gone into the configuration through compose and come out again through inspect,
    // so equality covers both directions.
    EXPECT_EQ(test::ReadBytes(dir.file("back/00-Horn.wav")), clip);
    const Json back = Json::parse(text("back.json"));
    EXPECT_EQ(back["files"][0]["sampleRate"], 0);
    EXPECT_EQ(back["files"][0]["attributes"], doc["files"][0]["attributes"]);
}

// A RIFF WAVE file put together chunk by chunk, as a damaged or hostile one
// may be.
std::vector<uint8_t> Le(uint32_t value, int count) {
    std::vector<uint8_t> b;
    // RIFF numbers are stored lowest byte first: Le(11025, 4), which is 0x2B11, gives 11 2B 00 00.
    // The count must not exceed 4, because shifting a 32-bit value by 32 is undefined.
    for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return b;
}
// Builds id, length and body. A negative length stands for the true size of the body; another
// value is written as it is, which is how a test makes a chunk claim more bytes than follow. The
// id needs four characters, so a short one carries a trailing space, as in "fmt ".
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, int64_t length = -1) {
    std::vector<uint8_t> b(id, id + 4);
    for (uint8_t x : Le(length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length), 4))
        b.push_back(x);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets: an odd body gets a padding byte, which the length written
    // above does not count.
    if (body.size() & 1) b.push_back(0);
    return b;
}
// Makes the 16-byte body of a PCM format chunk, whatever format number is given. The byte rate and
// block size are derived: Fmt(1, 1, 22050, 16) has 22050 * 1 * 2 = 44100 bytes per second and
// blocks of 2 bytes. The second number of each pair is the field's width.
std::vector<uint8_t> Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> body;
    for (const auto& [value, count] : {std::pair<uint32_t, int>{format, 2},
                                       {channels, 2},
                                       {rate, 4},
                                       {rate * channels * (bits / 8u), 4},
                                       {channels * (bits / 8u), 2},
                                       {bits, 2}})
        for (uint8_t x : Le(value, count)) body.push_back(x);
    return Chunk("fmt ", body);
}
// The length in the header counts "WAVE" and the chunks but not the 8 bytes before them: with one
// format chunk of 8 + 16 bytes it is 4 + 24 = 28. The chunks are joined in the order given, so a
// caller can put them in a wrong one.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    for (uint8_t x : Le(static_cast<uint32_t>(body.size()), 4)) b.push_back(x);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST_F(QelctlDocument, AnEntryMustSayWhatTheZoltRecordsForItsContent) {
    const std::vector<uint8_t> samples(2000, 0x21);
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        // Held as Json so that the values can go into the entry unchanged, whatever their type.
        Json rate, bits, notAudio;  // the entry's
        const char* message;        // part of the refusal; empty: taken
        // False where the clip is playable and the entry is what is wrong: the remedy is then to
        // correct the entry, and a hint to convert would mislead. It is not looked at for cases
        // that are taken.
        bool convert = true;        // the refusal names the conversion
    };
    const std::string asAudio =
        ", which a Zolt cannot play as recorded (it plays mono PCM at 11025 or 22050 Hz";
    const std::string unconverted =
        ", which a Zolt records as audio, but the entry marks it stored unconverted (sampleRate and bits 0)";
    // The first eight cases claim 11025 Hz 8 bits for content that is not playable PCM. The next
    // three claim "unconverted" for 16 or 8 bit PCM, which is recorded as audio even at 44100 Hz
    // or in stereo. One marks audio as "notAudio". The last two are taken: a matching entry, and a
    // 24-bit clip, for which rate and bits of 0 are right. In the chunk that runs past the end,
    // the claimed 0x7FFFFFF0 bytes swallow the format chunk behind it, so none is found.
    const Case cases[] = {
        {"ADPCM", Riff({Fmt(2, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, false,
         "a 11025 Hz 8 bits mono ADPCM WAV"},
        {"float", Riff({Fmt(3, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, false,
         "a 11025 Hz 8 bits mono IEEE float WAV"},
        {"A-law", Riff({Fmt(6, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, false,
         "a 11025 Hz 8 bits mono A-law WAV"},
        {"extensible", Riff({Fmt(0xFFFE, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, false,
         "a 11025 Hz 8 bits mono extensible WAV"},
        {"no data chunk", Riff({Fmt(1, 1, 11025, 8)}), 11025, 8, false,
         "a 11025 Hz 8 bits mono WAV without a data chunk"},
        {"data before format", Riff({Chunk("data", samples), Fmt(1, 1, 11025, 8)}), 11025, 8, false,
         "a WAV with its data chunk before any format chunk"},
        {"a chunk past the end", Riff({Chunk("LIST", samples, 0x7FFFFFF0), Fmt(1, 1, 11025, 8)}), 11025, 8,
         false, "a WAV without a format chunk"},
        {"no WAV", std::vector<uint8_t>(100, 'x'), 11025, 8, false, "no RIFF WAVE file"},
        {"unconverted, but audio", Riff({Fmt(1, 1, 22050, 16), Chunk("data", samples)}), 0, 0, false,
         "a 22050 Hz 16 bits mono WAV", false},
        {"unconverted, 44100 Hz", Riff({Fmt(1, 1, 44100, 16), Chunk("data", samples)}), 0, 0, false,
         "a 44100 Hz 16 bits mono WAV"},
        {"unconverted, stereo", Riff({Fmt(1, 2, 11025, 8), Chunk("data", samples)}), 0, 0, false,
         "a 11025 Hz 8 bits 2 channels WAV"},
        {"not audio, but audio", Riff({Fmt(1, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, true,
         "a 11025 Hz 8 bits mono WAV, which a Zolt records as audio, but the entry marks it \"notAudio\": give "
         "it \"notAudio\": false, \"sampleRate\": 11025, \"bits\": 8",
         false},
        {"audio", Riff({Fmt(1, 1, 11025, 8), Chunk("data", samples)}), 11025, 8, false, ""},
        {"unconverted, 24 bits", Riff({Fmt(1, 1, 22050, 24), Chunk("data", samples)}), 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(dir.file("clips/00-Horn.wav"), c.content);
        // A fresh copy for each case, since the entry below is a reference into it and its fields
        // are overwritten.
        Json changed = doc;
        Json& entry = changed["files"][0];
        // The size is kept right on purpose, so that a refusal can come from the format alone.
        entry["size"] = c.content.size();
        entry["sampleRate"] = c.rate;
        entry["bits"] = c.bits;
        entry["notAudio"] = c.notAudio;
        write("changed.json", changed);
        const std::string message = c.message;
        const bool refused = !message.empty();
        const RunResult checked = run({"validate", "changed.json"});
        EXPECT_EQ(checked.status, refused ? 8 : 0) << checked.out;
        if (refused) {
            EXPECT_TRUE(
                Contains(checked.out, "changed.json: files[0].content: clips/00-Horn.wav is " + message))
                << checked.out;
            // Picks the second half of the refusal. A rate of 0 means the entry claims unconverted
            // content. The "notAudio" case carries its whole reason in its message already, so the
            // empty string is used, which any output contains. The rest are entries that claim to
            // be playable audio.
            const std::string why = c.rate == 0 ? unconverted : c.notAudio ? std::string() : asAudio;
            EXPECT_TRUE(Contains(checked.out, why)) << checked.out;
            // The way out: a conversion for what no entry can describe.
            EXPECT_EQ(Contains(checked.out, "qelctl convert IN OUT --quality N"), c.convert) << checked.out;
        }
        ::unlink(dir.file("out.qelconfig").c_str());
        // Compose has to reach the verdict validate gave and leave a file behind exactly when it
        // took the document.
        EXPECT_EQ(run({"compose", "changed.json", "out.qelconfig"}).status, refused ? 8 : 0);
        EXPECT_EQ(::access(dir.file("out.qelconfig").c_str(), F_OK) == 0, !refused);
        // Read again in each round, because a case that is taken changes the simulated Zolt for
        // those after it.
        const std::vector<uint8_t> before = test::ReadBytes(dir.file("zolts.state"));
        const RunResult pushed = onZolt({"push", "changed.json"});
        EXPECT_EQ(pushed.status, refused ? 8 : 0) << pushed.err;
        if (refused) {
            // Refusal has to come before the first write: the stored state must be the same byte
            // for byte.
            EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), before);
        } else if (c.rate != 0) {
            // What the Zolt records is what the document says.
            const RunResult after = onZolt({"diff", "zolt", "changed.json"});
            EXPECT_EQ(after.status, 0) << after.out;
        }
    }
}

TEST_F(QelctlDocument, AnActionThatPlaysAFileTheDocumentDoesNotHoldIsRefused) {
    // The horn is removed; the action of channel 1 Right Button still plays it.
    ASSERT_EQ(doc["actions"][2]["parts"]["soundFile"], 0);
    // An entry with id 255 holds no file. It must keep its index, since an entry's index has to
    // equal its place in the list; taking it out of the list instead would shift the entries
    // behind it.
    doc["files"][0] = {{"index", 0}, {"id", 255}};
    // And a script command runs a file no entry holds.
    doc["actions"][3].erase("record");
    // The motor, light and sound parts are cleared along with this, so the script file is the one
    // thing left to report for this action and the exact output below stays at two lines.
    doc["actions"][3]["parts"]["command"] = 9;
    doc["actions"][3]["parts"]["motorAction"] = 0;
    doc["actions"][3]["parts"]["lightAction"] = 0;
    doc["actions"][3]["parts"]["soundAction"] = 0;
    doc["actions"][3]["parts"]["scriptFile"] = 40;
    write("removed.json", doc);
    const RunResult checked = run({"validate", "removed.json"});
    EXPECT_EQ(checked.status, 8);
    // Compares the whole output, so it also proves that no other action is blamed. The event's
    // name comes from the document, because the test does not fix what the fourth action belongs
    // to.
    EXPECT_EQ(
        checked.out,
        "removed.json: actions[2].parts.soundFile: 0 is not the id of a file in this document (the action "
        "of channel 1 Right Button plays it; no entry of \"files\" has this id)\n"
        "removed.json: actions[3].parts.scriptFile: 40 is not the id of a file in this document (the "
        "action of channel 1 " +
            doc["actions"][3]["event"].get<std::string>() + " runs it; no entry of \"files\" has this id)\n");
    // Compose applies the same check but reports it on standard error, and writes no
    // configuration.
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
    // The line feed must come out escaped in the message; printed raw it would split one problem
    // over two lines and upset a script that reads a problem per line.
    doc["files"][1]["content"]["path"] = "clips/01-Engine.wav\n";
    // The entry keeps its path, so the content is now given in two ways and neither can be
    // preferred.
    doc["files"][2]["content"]["base64"] = "AAAA";
    write("bad.json", doc);
    const RunResult r = run({"validate", "bad.json"});
    EXPECT_EQ(r.status, 8);
    // In the order of the report, which is settings, files, actions, and not in the order in which
    // the problems were planted above.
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
    // Equality rather than a search: a problem that is missing, doubled or reported as a
    // consequence of another fails the test.
    EXPECT_EQ(r.out, all);
}

TEST_F(QelctlDocument, AContentPathWithAControlCharacterIsRefused) {
    // Covers NUL, escape, delete and tab. The first string needs its explicit length: without it
    // the constructor would stop at the NUL and yield the valid path clips/00-Horn.wav. Delete,
    // 0x7F, lies outside the range below 0x20 and needs a case of its own.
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
    // Extends the file to 64 << 20 = 67108864 bytes. The added part reads as zeros and takes up
    // hardly any disk space, so the test stays cheap.
    ASSERT_EQ(::truncate(dir.file("big.json").c_str(), 64 << 20), 0);
    const RunResult file = run({"validate", "big.json"});
    EXPECT_NE(file.status, 0);
    EXPECT_TRUE(Contains(file.err, "big.json")) << file.err;
    test::RunOptions input;
    // Replaces the shell's standard input before qelctl starts, so that "-" reads the large file.
    // This way in has a check of its own, because there is no file name to report.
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
    // Follows the convention of diff: 0 for equal, 1 for different, and 66 as soon as one side
    // cannot be read, on whichever side it stands and whether it is a file or a Zolt. With a
    // single simulated Zolt, "zolt:1" already names none.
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
        // Something on standard error exactly when a side could not be read; a difference is a
        // result, not an error.
        EXPECT_EQ(r.err.empty(), status < 2) << r.err;
        // The JSON library starts its exception texts with this word. They must be turned into
        // qelctl's own wording before a user sees them.
        EXPECT_FALSE(Contains(r.err, "json.exception")) << r.err;
    }
}

TEST_F(QelctlDocument, DiffNamesThePartsOfAnActionThatChanged) {
    Json changed = doc;
    Json& parts = changed["actions"][2]["parts"];
    // Adding 1 to whatever the document holds guarantees a difference without the test having to
    // know the value.
    parts["soundParams"][0]["value"] = parts["soundParams"][0]["value"].get<int>() + 1;
    // With the record gone, the parts are what is left to describe the action. Its absence must
    // not show up as a difference of its own, which is checked below.
    changed["actions"][2].erase("record");
    write("changed.json", changed);
    const RunResult r = run({"diff", "doc.json", "changed.json"});
    EXPECT_EQ(r.status, 1);
    const int value = doc["actions"][2]["parts"]["soundParams"][0]["value"];
    EXPECT_TRUE(Contains(
        r.out, "(soundParams[0].value " + std::to_string(value) + " -> " + std::to_string(value + 1)))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "record")) << r.out;
    // One action with one changed part takes one line, with the part named inside it.
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
}

TEST_F(QelctlDocument, PushTakesADocumentWithTheChecksOfCompose) {
    doc["settings"]["startupVolume"] = 77;
    write("doc.json", doc);
    const RunResult dry = onZolt({"push", "--dry-run", "doc.json"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The simulated Zolt starts with a startup volume of 160, so the dry run must announce this
    // one change before the real push makes it.
    EXPECT_TRUE(Contains(dry.out, "settings.startupVolume: 160 -> 77\n")) << dry.out;
    const RunResult pushed = onZolt({"push", "doc.json"});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    EXPECT_EQ(onZolt({"diff", "zolt", "doc.json"}).status, 0);
    EXPECT_EQ(onZolt({"get", "startupVolume"}).out, "77\n");

    // A document compose refuses leaves the Zolt as it was.
    const std::vector<uint8_t> before = test::ReadBytes(dir.file("zolts.state"));
    // Spoils the clip and not the document: doc.json is the one just pushed successfully, but the
    // horn it names is now at 44100 Hz, which cannot be recorded.
    test::WriteBytes(dir.file("clips/00-Horn.wav"), test::PcmWav(44100, 1, 16, 4000));
    // Both forms are tried, because --all handles several Zolts and must still refuse the document
    // before it writes to the first.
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
    // The second Zolt has 4096 bytes of memory, too few for the clips. A state file of its own
    // keeps this pair apart from the Zolt that SetUp used.
    const std::string two =
        "--simulate=name=A,serial=1A2B+name=B,serial=C0FFEE,capacity=4096,state=" + dir.file("two.state");
    const auto onTwo = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), two);
        return run(arguments);
    };
    const Json devices = Json::parse(onTwo({"devices", "--json"}).out);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]["serial"], "C0FFEE");
    // A script must be able to hand the serial back exactly as --json printed it.
    EXPECT_EQ(onTwo({"--serial", devices[1]["serial"], "get", "bassLevel"}).status, 0);

    // The clips do not fit into the second Zolt's 4 kB.
    const RunResult all = onTwo({"push", "--all", "--json", "doc.json"});
    // The first Zolt was written, yet one failure is enough to decide the exit status. The outcome
    // of each Zolt has to be read from the list.
    EXPECT_EQ(all.status, 7) << all.err;
    const Json outcomes = Json::parse(all.out);
    ASSERT_EQ(outcomes.size(), 2u);
    // Ordered JSON objects compare their members in sequence, so this fixes the order of the keys
    // as well as their values. The extra parentheses keep the commas of the braces from splitting
    // the macro's arguments.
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
    // Successes and failures of the three writing commands. The results are the exit statuses: 64
    // for a bad value, 7 for too little memory, 2 when the Zolt asked for is not there.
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
        // The first two arguments choose the Zolt, so the third is the command name.
        SCOPED_TRACE(c.arguments[2]);
        EXPECT_EQ(r.status, c.result) << r.err;
        const Json outcome = Json::parse(r.out);
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0]["result"], c.result);
        if (c.message.empty())
            EXPECT_TRUE(outcome[0]["message"].is_null()) << outcome;
        else
            EXPECT_TRUE(Contains(outcome[0]["message"], c.message)) << outcome;
        // With result 2 no Zolt was found and there is no serial to give. In the other cases, even
        // with a refused value, the outcome still says which Zolt was meant.
        if (c.result != 2) {
            EXPECT_EQ(outcome[0]["serial"], "C0FFEE");
        }
    }
}

// Holds the simulated Zolts' lock in a process of its own, as another
// program that has them open does, until release().
class LockHolder {
  public:
    // Two pipes link parent and child: the child reports over one whether it got the lock and
    // waits on the other until it may go. The constructor returns after the report has come in, so
    // locked() is settled by then. If a pipe cannot be made, no child is started and locked()
    // stays false.
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Opened without O_CREAT, so the state file must exist already; a missing one is
            // reported as 'n'. A separate process is needed because the lock has to outlast this
            // call while the test goes on to run qelctl.
            const int fd = ::open(path.c_str(), O_RDWR);
            // The lock belongs to this open file, so it is held until the child exits. After
            // reporting, the child blocks on the second pipe; it then leaves through _exit, which
            // skips the test program's own cleanup that a forked copy must not run.
            char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release_[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        // Blocks until the child has written its byte. Without this wait a test could start qelctl
        // before the lock was taken.
        locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    // May be called more than once: the first call sets pid_ to -1, so the destructor does nothing
    // after an explicit release. Waiting for the child matters, because the lock is gone for
    // certain once the child has ended.
    void release() {
        if (pid_ <= 0) return;
        (void)!::write(release_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    // Above 0 in the parent while the child is to be released and waited for, otherwise -1.
    pid_t pid_ = -1;
    // The child reads from the first end and the parent writes to the second; a single byte lets
    // the child go.
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

TEST_F(QelctlDocument, WaitWaitsForAZoltInUseUntilItIsFree) {
    LockHolder holder(dir.file("zolts.state"));
    ASSERT_TRUE(holder.locked());
    // Without --wait a Zolt in use is an error straight away. The run with --wait=1 below ends
    // with the same status after its second is over.
    const RunResult refused = onZolt({"get", "bassLevel"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Contains(refused.err, "in use by another program")) << refused.err;
    const RunResult timedOut = onZolt({"--wait=1", "get", "bassLevel"});
    EXPECT_EQ(timedOut.status, 2);

    // RunningQelctl returns while the command is still going, which the test needs in order to
    // free the lock meanwhile. Here --wait has no number and stands after the command name, unlike
    // --wait=1 above.
    test::RunningQelctl waiting({simulate(), "set", "--wait", "startupVolume=12"}, dir.path());
    // Still waiting while the other program has the Zolt.
    for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 20 pauses of 10 ms have passed, 0.2 seconds in all. A command that did not wait would have
    // failed by now, as the first run did.
    EXPECT_TRUE(waiting.running());
    // Returns after the lock is free, so finish() below waits for a command that can now go ahead.
    holder.release();
    const RunResult done = waiting.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(onZolt({"get", "startupVolume"}).out, "12\n");
}

TEST_F(QelctlDocument, AnInterruptedWaitLeavesNoCopyOfStandardInput) {
    LockHolder holder(dir.file("zolts.state"));
    ASSERT_TRUE(holder.locked());
    // A temporary directory of its own, so that whatever is found in it later can only come from
    // these runs.
    ASSERT_EQ(::mkdir(dir.file("tmp").c_str(), 0700), 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        test::RunOptions options;
        options.shellSetup = "export TMPDIR=" + dir.file("tmp") + "; exec < doc.json";
        // A minute is far longer than the loop below takes, so the signal arrives during the wait
        // and the command does not end by its own timeout.
        test::RunningQelctl waiting({simulate(), "--wait=60", "push", "-"}, dir.path(), options);
        // The copy is made before the Zolt is waited for.
        bool copied = false;
        // Looks for the copy up to 500 times with 10 ms between tries, about 5 seconds, and goes
        // on as soon as it is there.
        for (int i = 0; i < 500 && !copied; ++i) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("tmp")))
                copied = copied || std::filesystem::exists(entry.path() / "input");
            if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Must be fatal: if the signal came before the copy existed, the empty directory checked
        // at the end would prove nothing.
        ASSERT_TRUE(copied);
        EXPECT_TRUE(waiting.running());
        waiting.signal(signal);
        const RunResult ended = waiting.finish();
        EXPECT_NE(ended.status, 0);
        // Both the copy and the directory made to hold it have to be gone, after SIGINT as well as
        // after SIGTERM.
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    }
}

TEST_F(QelctlDocument, InspectNamesContentsByFileIdAndRemovesOnlyItsOwnLeftovers) {
    // The horn goes, and the engine takes the first entry: a Zolt that
    // compacted its entries.
    Json moved = doc;
    // Taken from the untouched doc and given the index of its new place. The engine keeps its file
    // id, so entry number and id now differ, which is the situation the test is after.
    moved["files"][0] = doc["files"][1];
    moved["files"][0]["index"] = 0;
    moved["files"][1] = {{"index", 1}, {"id", 255}};
    moved["actions"][2].erase("record");
    // This action played the horn. With the file gone, compose would refuse the document unless
    // the action stops playing it.
    moved["actions"][2]["parts"]["soundAction"] = 0;
    moved["actions"][2]["parts"]["soundFile"] = 0;
    write("moved.json", moved);
    ASSERT_EQ(run({"compose", "moved.json", "moved.qelconfig"}).status, 0);
    writeText("clips/notes.txt", std::string("mine"));
    // Has the form of the names inspect gives, yet the replaced document does not mention it. Form
    // alone must not be enough for a file to be removed.
    writeText("clips/07-Mine.wav", std::string("mine too"));

    const RunResult again = run({"inspect", "-o", "doc.json", "--files", "clips", "moved.qelconfig"});
    ASSERT_EQ(again.status, 0) << again.err;
    const Json now = Json::parse(text("doc.json"));
    // The number in the name is the file id and not the entry: the engine sits in entry 0 but is
    // still 01. Naming by entry would have changed the name of an unchanged clip.
    EXPECT_EQ(now["files"][0]["content"]["path"], "clips/01-Engine.wav");
    EXPECT_EQ(again.err,
              "qelctl: removed clips/00-Horn.wav, which the replaced document named and this one does not\n");
    EXPECT_NE(::access(dir.file("clips/00-Horn.wav").c_str(), F_OK), 0);
    for (const char* kept :
         {"clips/01-Engine.wav", "clips/02-Blink.txt", "clips/notes.txt", "clips/07-Mine.wav"})
        EXPECT_EQ(::access(dir.file(kept).c_str(), F_OK), 0) << kept;
    // The new document with the clips left in the folder must still describe the configuration it
    // came from.
    EXPECT_EQ(run({"diff", "doc.json", "moved.qelconfig"}).status, 0);
}

TEST_F(QelctlDocument, InspectLeavesEveryFileItCannotTellItWrote) {
    // A configuration without the horn: the document replaced names
    // clips/00-Horn.wav, the new one does not.
    Json moved = doc;
    moved["files"][0] = {{"index", 0}, {"id", 255}};
    moved["actions"][2].erase("record");
    moved["actions"][2]["parts"]["soundAction"] = 0;
    moved["actions"][2]["parts"]["soundFile"] = 0;
    write("moved.json", moved);
    ASSERT_EQ(run({"compose", "moved.json", "moved.qelconfig"}).status, 0);
    // The horn exactly as inspect wrote it, kept so that each case can start from it.
    const std::vector<uint8_t> written = test::ReadBytes(dir.file("clips/00-Horn.wav"));
    const std::vector<uint8_t> mine = test::PcmWav(11025, 1, 8, 3000);

    struct Case {
        const char* name;
        // Runs after the horn has been restored and before doc.json is written, so it can alter
        // either the document or the files on disk.
        std::function<void(Json& replaced)> change;  // the document replaced, or the files
        std::string message;                         // on stderr; empty: the horn is removed
    };
    // After the untouched one, each case breaks one condition for removing the horn: its bytes,
    // the spelling of its path, the recorded hash, or its being a plain file. Each must leave the
    // file in place with the reason.
    const Case cases[] = {
        {"untouched", [](Json&) {}, ""},
        {"replaced by the user's recording",
         [&](Json&) { test::WriteBytes(dir.file("clips/00-Horn.wav"), mine); },
         "qelctl: left clips/00-Horn.wav in place: it is no longer the content an earlier run wrote there\n"},
        {"the same size, other bytes",
         [&](Json&) {
             std::vector<uint8_t> other = written;
             // Flips the lowest bit of the last byte. The size still matches the recorded one, so
             // just the hash can tell the difference.
             other.back() ^= 1;
             test::WriteBytes(dir.file("clips/00-Horn.wav"), other);
         },
         "qelctl: left clips/00-Horn.wav in place: it is no longer the content an earlier run wrote there\n"},
        {"named with ./",
         [](Json& replaced) { replaced["files"][0]["content"]["path"] = "clips/./00-Horn.wav"; },
         "qelctl: left clips/./00-Horn.wav in place: not a name this program gives a content of clips\n"},
        {"named with ..",
         [](Json& replaced) { replaced["files"][0]["content"]["path"] = "clips/../clips/00-Horn.wav"; },
         "qelctl: left clips/../clips/00-Horn.wav in place: not a name this program gives a content of clips\n"},
        {"no SHA-256 recorded", [](Json& replaced) { replaced["files"][0]["content"].erase("sha256"); },
         "qelctl: left clips/00-Horn.wav in place: the replaced document records no size and sha256 that tell "
         "it was written here\n"},
        {"a link to the content",
         [&](Json&) {
             ::rename(dir.file("clips/00-Horn.wav").c_str(), dir.file("horn.wav").c_str());
             // The target is resolved from the link's own folder, clips, so it leads to horn.wav
             // one level up. The bytes behind the link still match the record; it is the link
             // itself that must be left alone. ELOOP is what open gives for a link when told not
             // to follow one.
             ASSERT_EQ(::symlink("../horn.wav", dir.file("clips/00-Horn.wav").c_str()), 0);
         },
         "qelctl: left clips/00-Horn.wav in place: " + std::string(std::strerror(ELOOP)) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(dir.file("clips/00-Horn.wav").c_str());
        ::unlink(dir.file("horn.wav").c_str());
        // Whatever the previous case left, a link included, was unlinked above. Writing through a
        // remaining link would change its target instead of creating a plain file.
        test::WriteBytes(dir.file("clips/00-Horn.wav"), written);
        Json replaced = doc;
        c.change(replaced);
        // Needed in each round, because the inspect below replaces doc.json with a document that
        // no longer names the horn.
        write("doc.json", replaced);
        struct stat before {};
        // Uses lstat so that a link is examined itself and not the file it leads to.
        ASSERT_EQ(::lstat(dir.file("clips/00-Horn.wav").c_str(), &before), 0);
        const RunResult again = run({"inspect", "-o", "doc.json", "--files", "clips", "moved.qelconfig"});
        ASSERT_EQ(again.status, 0) << again.err;
        struct stat after {};
        const bool present = ::lstat(dir.file("clips/00-Horn.wav").c_str(), &after) == 0;
        if (c.message.empty()) {
            EXPECT_FALSE(present);
            EXPECT_EQ(
                again.err,
                "qelctl: removed clips/00-Horn.wav, which the replaced document named and this one does "
                "not\n");
        } else {
            EXPECT_TRUE(present);
            // The same inode shows that the file was left alone and not deleted and written anew
            // with equal content.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(again.err, c.message);
        }
    }
}

TEST_F(QelctlDocument, ContentOfAFolderOrAPipeIsRefusedWithTheReason) {
    ASSERT_EQ(::mkdir(dir.file("clips/folder.wav").c_str(), 0700), 0);
    // Nobody writes to this pipe, so an ordinary open for reading would block for good. That the
    // command ends at all is part of what is tested.
    ASSERT_EQ(::mkfifo(dir.file("clips/pipe.wav").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"clips/folder.wav", "clips/folder.wav: it is a folder"},
        {"clips/pipe.wav", "clips/pipe.wav: it is not a regular file"},
        {"clips/missing.wav", "clips/missing.wav: No such file or directory"},
    };
    for (const auto& [path, message] : cases) {
        Json changed = doc;
        changed["files"][0]["content"]["path"] = path;
        write("changed.json", changed);
        const RunResult r = run({"validate", "changed.json"});
        EXPECT_EQ(r.status, 8) << path;
        EXPECT_TRUE(Contains(r.out, "files[0].content.path: cannot read ")) << r.out;
        EXPECT_TRUE(Contains(r.out, message)) << r.out;
        // A folder or pipe has no useful size, so the complaint must be about what it is and not
        // about how large it seems.
        EXPECT_FALSE(Contains(r.out, "larger than any Zolt holds")) << r.out;
    }
}

TEST_F(QelctlDocument, JsonOutputIsOneJsonValueWhateverHappens) {
    // A push --all that reaches no Zolt is one outcome without index or serial.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{simulate(), "push", "--all", "--json", "missing.json"}, 1},
        {{"--simulate=none", "push", "--all", "--json", "doc.json"}, 2},
        {{"--simulate=none", "push", "--json", "doc.json"}, 2},
    };
    for (const auto& [arguments, status] : cases) {
        const RunResult r = run(arguments);
        EXPECT_EQ(r.status, status) << r.err;
        const Json outcome = Json::parse(r.out);
        ASSERT_EQ(outcome.size(), 1u) << r.out;
        EXPECT_EQ(outcome[0]["result"], status);
        EXPECT_TRUE(outcome[0]["message"].is_string()) << r.out;
    }
    // A Zolt is connected this time, but the document fails first, so the outcome belongs to no
    // Zolt and its index is null.
    const RunResult missing = onZolt({"push", "--all", "--json", "missing.json"});
    EXPECT_TRUE(Json::parse(missing.out)[0]["index"].is_null()) << missing.out;
    // A dry run's lines are text: it takes no --json.
    const RunResult dry = onZolt({"push", "--dry-run", "--json", "doc.json"});
    EXPECT_EQ(dry.status, 64);
    EXPECT_EQ(dry.out, "");
}

TEST_F(QelctlDocument, DiffGivesOneStatusForStandardInputItCannotRead) {
    writeText("big.json", "{\"header\": \"");
    ASSERT_EQ(::truncate(dir.file("big.json").c_str(), 64 << 20), 0);
    // The first setup closes standard input altogether, the second feeds it more than qelctl
    // reads. For diff both are sides it cannot read, hence 66, although validate ends with 1 on
    // the same large input.
    for (const char* setup : {"exec <&-", "exec < big.json"}) {
        test::RunOptions input;
        input.shellSetup = setup;
        const RunResult r = run({simulate(), "diff", "zolt", "-"}, input);
        EXPECT_EQ(r.status, 66) << setup << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, "standard input")) << r.err;
    }
}

// The content path is checked, then opened: a link swapped in between (to
// a file outside the document's folder) must not be read. What was opened
// is checked again, so a path that has become a link outside is refused
// even after the first check passed it.
TEST(ContentFile, WhatIsOpenedMustLieInsideTheDocumentsFolder) {
    // Calls ReadContentFile directly, without the earlier check of the path, which stands in for a
    // link that was swapped in after that check had passed.
    ScratchDirectory dir;
    ASSERT_EQ(::mkdir(dir.file("doc").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("doc/clips").c_str(), 0700), 0);
    test::WriteBytes(dir.file("secret.txt"), {'s', 'e', 'c', 'r', 'e', 't'});
    test::WriteBytes(dir.file("doc/clips/mine.wav"), {'m', 'i', 'n', 'e'});
    ASSERT_EQ(::symlink("mine.wav", dir.file("doc/clips/inside.wav").c_str()), 0);
    // Two levels up from doc/clips is the scratch directory, so the link leads to secret.txt,
    // beside the document's folder and not in it. The other link stays within clips and must be
    // followed.
    ASSERT_EQ(::symlink("../../secret.txt", dir.file("doc/clips/outside.wav").c_str()), 0);
    struct Case {
        const char* path;
        bool read;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"clips/mine.wav", true, {'m', 'i', 'n', 'e'}},
        {"clips/inside.wav", true, {'m', 'i', 'n', 'e'}},
        {"clips/outside.wav", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes;
        std::string error;
        const bool read =
            cli::ReadContentFile(dir.file("doc"), dir.file("doc/") + c.path, 1 << 20, bytes, error);
        EXPECT_EQ(read, c.read) << error;
        // For the outside link this requires an empty result: a refusal must not hand over bytes
        // it has already read.
        EXPECT_EQ(bytes, c.bytes);
        if (!c.read) {
            EXPECT_TRUE(Contains(error, "must be relative and stay inside the document's folder")) << error;
        }
    }
}

TEST_F(QelctlDocument, ValidateListsEveryHeaderProblemWithoutFalseFollowOns) {
    // Three separate faults in the header and one in the settings. A fault in one field must not
    // end the run before the others are looked at.
    doc["header"]["productCode"] = "x";
    doc["header"]["formatNumber"] = 9;
    doc["header"]["memoryUsed"] = -1;
    doc["settings"]["bassLevel"] = 99;
    // A wrong index refuses the entry, not the action that plays its file.
    doc["files"][0]["index"] = 5;
    write("bad.json", doc);
    const RunResult r = run({"validate", "bad.json"});
    EXPECT_EQ(r.status, 8);
    // The third action still plays the horn, whose entry is refused for its index. No line about a
    // missing file may follow from that, which comparing the whole output makes certain.
    EXPECT_EQ(r.out,
              "bad.json: header.formatNumber: 9 is not the format of the magic QEL0002 (2)\n"
              "bad.json: header.productCode: \"x\" is not a number\n"
              "bad.json: header.memoryUsed: -1 is outside 0-4294967295\n"
              "bad.json: settings.bassLevel: 99 is outside -20 to 20\n"
              "bad.json: files[0].index: 5 is not the entry's place in the list (0)\n");
    // Without a version nothing after the header can be read; the header's
    // other problems are still listed.
    doc["header"]["version"] = "3.37";
    write("bad.json", doc);
    const RunResult noVersion = run({"validate", "bad.json"});
    EXPECT_EQ(noVersion.status, 8);
    // The faults in bassLevel and files[0].index are still in the document but are not listed now,
    // while the version's line takes its place among those of the header.
    EXPECT_EQ(noVersion.out,
              "bad.json: header.formatNumber: 9 is not the format of the magic QEL0002 (2)\n"
              "bad.json: header.version: \"3.37\" is not an object\n"
              "bad.json: header.productCode: \"x\" is not a number\n"
              "bad.json: header.memoryUsed: -1 is outside 0-4294967295\n");
}

TEST_F(QelctlDocument, ATextThatIsNoPlainJsonDocumentIsRefusedWithItsPlace) {
    // Works on the text and not on doc, since a second key or a byte order mark has to be put into
    // the characters themselves.
    std::string plain = text("doc.json");
    const size_t bass = plain.find("\"bassLevel\"");
    ASSERT_NE(bass, std::string::npos);
    std::string values = "{\"header\": [";
    for (int i = 0; i < 200001; ++i) values += "{},";
    values += "{}]}";
    const std::pair<std::string, std::string> cases[] = {
        {plain.substr(0, bass) + "\"bassLevel\": 5, " + plain.substr(bass),
         "\"settings.bassLevel\" is given twice (in one object only the last would count); "
         "keep one"},
        {"\xEF\xBB\xBF" + plain, "it starts with a byte order mark (EF BB BF); save it as UTF-8 without one"},
        {values, "it holds more than 200000 values at line 1, column "},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(message);
        writeText("odd.json", content);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"validate", "odd.json"}, {"compose", "odd.json", "out.qelconfig"}}) {
            const RunResult r = run(command);
            EXPECT_EQ(r.status, 8);
            EXPECT_TRUE(Contains(r.out + r.err, "odd.json")) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out + r.err, "not a JSON document: " + message)) << r.out << r.err;
        }
        // Diff keeps to its one status for a side it cannot read, where the other two commands
        // give 8.
        EXPECT_EQ(onZolt({"diff", "zolt", "odd.json"}).status, 66);
    }
}

TEST_F(QelctlDocument, WaitTakesDecimalSecondsOnly) {
    // Hexadecimal, a word, a negative number, one second more than a day (86400) and nothing at
    // all. The last two have wordings of their own.
    const std::pair<const char*, const char*> cases[] = {
        {"--wait=0x2", "0x2 is not a number of seconds (0 to 86400)"},
        {"--wait=abc", "abc is not a number of seconds (0 to 86400)"},
        {"--wait=-1", "-1 is not a number of seconds (0 to 86400)"},
        {"--wait=86401", "86401 is more than 86400 seconds"},
        {"--wait=", "--wait= needs a number of seconds (0 to 86400)"},
    };
    for (const auto& [option, message] : cases) {
        const RunResult r = onZolt({option, "get", "bassLevel"});
        EXPECT_EQ(r.status, 64) << option;
        EXPECT_TRUE(Contains(r.err, message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The ends of the accepted forms: 0 is in range, and a bare --wait must not take the command
    // name "get" as its number. The Zolt is free, so neither has to wait.
    EXPECT_EQ(onZolt({"--wait=0", "get", "bassLevel"}).status, 0);
    EXPECT_EQ(onZolt({"--wait", "get", "bassLevel"}).status, 0);
}

TEST_F(QelctlDocument, DiffRefusesAZoltSideThatNamesNoZolt) {
    // Plain "zolt" is a valid side, but a colon promises an index or serial. Falling back to the
    // first Zolt here could compare with the wrong one.
    const RunResult r = onZolt({"diff", "zolt:", "doc.json"});
    EXPECT_EQ(r.status, 66);
    EXPECT_TRUE(Contains(r.err, "\"zolt:\" needs a Zolt after the colon")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(QelctlDocument, AJsonMessageOfSeveralSentencesHasNoDoubledStop) {
    // The clips do not fit into 4 kB.
    const std::string small = "--simulate=name=A,capacity=4096,state=" + dir.file("small.state");
    const RunResult r = run({small, "push", "--json", "doc.json"});
    EXPECT_EQ(r.status, 7) << r.err;
    const std::string message = Json::parse(r.out)[0]["message"];
    EXPECT_TRUE(Contains(message, "Some files have been removed; nothing was written")) << message;
    // This pair of characters would appear if a sentence ending in a full stop were joined to the
    // next clause by a semicolon.
    EXPECT_FALSE(Contains(message, ".;")) << message;
}

TEST_F(QelctlDocument, MessagesNameTheSettingsRangeAndNoLibraryInternals) {
    writeText("cut.json", "{\"header\": x");
    const RunResult cut = run({"validate", "cut.json"});
    EXPECT_EQ(cut.status, 8);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The column counts from 1: the x is the 12th character of the text.
    EXPECT_EQ(cut.out.rfind("cut.json: not a JSON document: parse error at line 1, column 12: ", 0), 0u)
        << cut.out;
    EXPECT_FALSE(Contains(cut.out + cut.err, "json.exception")) << cut.out;
    // The first value does not fit into 64 bits, the next two are far outside the range on either
    // side, and 2.5 is within the range but not a whole number.
    for (const char* value : {"99999999999999999999", "1e30", "-1e30", "2.5"}) {
        const RunResult r = onZolt({"set", std::string("bassLevel=") + value});
        EXPECT_EQ(r.status, 64) << value;
        EXPECT_TRUE(Contains(r.err, "settings.bassLevel: ")) << r.err;
        // The largest 64-bit integer: seeing it would mean that the value had been clamped on
        // conversion and the message named a number the user did not type.
        EXPECT_FALSE(Contains(r.err, "9223372036854775807")) << r.err;
        if (std::string(value) != "2.5") {
            EXPECT_TRUE(Contains(r.err, "is outside -20 to 20")) << r.err;
        }
    }
}

}  // namespace document_test
