// qelctl as a user runs it: a separate process, its exit status, its output
// and the files it writes, against simulated Zolts kept in a state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/audioConversion.h"
#include "audioFiles.h"
#include "base/text.h"
#include "device/configFileStorage.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "model/actionTable.h"
#include "model/configFile.h"
#include "model/zoltConfig.h"
#include "qelctlRun.h"
#include "simulator/simBus.h"
#include "simulator/simFirmware.h"
#include "simulator/simOptions.h"
#include "simulator/simPersistence.h"
#include "support/forkedChild.h"
#include "support/httpsServer.h"

namespace {

using test::Pattern;
using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Json = nlohmann::json;

// A result message may run over several lines, so only the text before the first newline is kept,
// which is enough to search for in stderr. With no newline, find returns npos and substr hands
// back the whole message.
std::string Message(ResultCode code) {
    std::string text = ToNarrow(ResultMessage(code));
    return text.substr(0, text.find('\n'));
}

// A mono PCM WAV as the device stores audio.
std::vector<uint8_t> DeviceWav(uint32_t rate, uint16_t bits, uint32_t frames) {
    // The layout is a 44-byte header followed by samples: RIFF tag and size, WAVE, a 16-byte fmt
    // chunk, then the data chunk. Other code here relies on that 44, for instance when
    // GenerationFile works out the frame count from a wanted file size.
    std::vector<uint8_t> w;
    // Writes the low n bytes of v, least significant first, as WAV requires. For example le(11025,
    // 4) turns 0x2B11 into 11 2B 00 00. The configuration file uses the opposite order, so this
    // helper must not be swapped with the one in GenerationFile.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // There is one channel, so no channel factor appears. 9000 frames at 8 bits give 9000 bytes,
    // and 35000 frames at 16 bits give 70000.
    const uint32_t dataBytes = frames * bits / 8;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows its own field, which is the whole file less 8 bytes. With
    // 70000 data bytes it is 70036 in a file of 70044.
    le(36 + dataBytes, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(16, 4);
    // The two fields of value 1 are the PCM format tag and then the channel count. They look alike
    // but are separate, and both are needed for the 16-byte fmt chunk to come out complete.
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    // Bytes per second and then bytes per frame, both for a single channel: 22050 Hz at 16 bits
    // gives 44100 and 2.
    le(rate * bits / 8, 4);
    le(bits / 8, 2);
    le(bits, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    le(dataBytes, 4);
    auto samples = Pattern(dataBytes, rate + bits);
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

// A configuration with files, settings and actions worth comparing; the file
// fields agree with what a device reports for the same files.
std::unique_ptr<ZoltConfig> RichConfig() {
    auto c = std::make_unique<ZoltConfig>();
    // The defaults come first because the assignments below override some of them. Applied later,
    // they could put back values that the tests look for, such as start-up volume 77 or bass -3.
    ApplyFactoryDefaults(*c);
    c->fileCapacity = LargestFileCapacity;
    c->bassLevel = -3;
    c->trebleLevel = 4;
    c->volumeBeep = true;
    c->startupVolume = 77;
    c->startupBrightness[4] = 12;
    c->motors[1].acceleration = 9;
    c->motors[2].invertDirection = true;
    struct Sample {
        const char* name;
        int rate, bits;
        std::vector<uint8_t> bytes;
        uint8_t type;
    };
    // Tests refer to these files by position: horn.wav is file 0, engine.wav file 1 and blink.txt
    // file 2. Reordering them, or changing the 35000 frames of engine.wav, breaks expectations
    // further down. The rate and bits of the text file only keep its attribute flags clear.
    const Sample samples[] = {
        {"horn.wav", 11025, 8, DeviceWav(11025, 8, 9000), FileType::Wav},
        {"engine.wav", 22050, 16, DeviceWav(22050, 16, 35000), FileType::Wav},
        {"blink.txt", 22050, 16, Pattern(300, 5), FileType::TextScript},
    };
    int role = 1;
    for (const Sample& s : samples) {
        FileRecord r;
        r.setName(s.name);
        r.sampleRate = s.rate;
        r.bits = s.bits;
        r.notAudio = s.type != FileType::Wav;
        // Only the lower rate and the lower sample size set a flag. horn.wav (11025 Hz, 8 bits)
        // gets both, while engine.wav and blink.txt get neither and differ just in the type that
        // is merged in.
        r.attributes = FileAttr::WithType(static_cast<uint16_t>((s.rate == 11025 ? FileAttr::Rate11025 : 0) |
                                                                (s.bits == 8 ? FileAttr::Bits8 : 0)),
                                          s.type);
        // Roles are handed out in list order, so the three files get 1, 2 and 3.
        r.setRole(role++);
        r.SetFileData(s.bytes.data(), s.bytes.size());
        c->AddFile(r);
    }
    // The JSON document lists actions by row * 14 + slot. This one is therefore actions[2], and
    // the motor action at row 1, slot 4 is actions[18]; later tests edit both by those numbers.
    // The sound file is given as id 0, which is horn.wav.
    c->actions.at(0, 2).setSoundAction(1);
    c->actions.at(0, 2).soundFile = 0;
    c->actions.at(1, 4).setMotorAction(3);
    c->actions.at(3, 9).setMotorAction(5);
    c->actions.startup(2).setMotorAction(1);
    return c;
}

// One generation of the configuration file: its magic, the writer's
// interface version, and so its entry count and settings run.
struct Generation {
    // Becomes the last part of the parameterised test's name, so it must be unique in the table
    // and made of letters, digits and underscores only.
    const char* name;
    // Seven characters are written to the file, without the terminating zero. QEL0002 also makes
    // GenerationFile give each stored file a two-byte attributes field.
    const char* magic;
    // The minor number is read as hexadecimal digits: 0x14 is what messages show as v.3.14.
    Version version;
    // Counts the places in the file table, used or not. GenerationFile fills entry 1 and the last
    // one, so a new row needs at least three entries to keep some of each kind.
    int entries;
    int settingsBytes;
    const char* trailing;  // bytes after the action table, which readers skip
};

// Entry count and settings size follow the version and not the magic: the two rows with 52
// settings bytes carry different magics. Other tests pick rows 0 and 3 by index, the first as an
// old file without attributes and the other as the 60-entry layout, so new rows should leave those
// two in place.
const Generation Generations[] = {
    {"format1_v3_14", "QEL0001", {3, 0x14}, 16, 29, ""},
    {"format2_v3_20", "QEL0002", {3, 0x20}, 32, 39, ""},
    {"format1_v3_30", "QEL0001", {3, 0x30}, 32, 52, "kept by a tool\n"},
    {"format2_v3_37", "QEL0002", {3, 0x37}, 60, 52, ""},
};

// A configuration file of a generation written byte by byte, with settings
// bytes the decoder does not keep bit for bit and one record of junk.
std::vector<uint8_t> GenerationFile(const Generation& g) {
    std::vector<uint8_t> f;
    f.reserve(4096);
    f.insert(f.end(), g.magic, g.magic + 7);
    // Writes the low n bytes of v with the most significant first, so number(0x2208, 2) appends 22
    // 08. The numbers in the configuration file are stored this way, while the WAV content inside
    // it is little-endian.
    auto number = [&](uint32_t v, int n) {
        for (int s = 8 * (n - 1); s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(v >> s));
    };
    f.push_back(g.version.major);
    f.push_back(g.version.minor);
    number(0x2208, 2);
    number(0x12345, 4);  // not the real memory use: kept as it is
    // The run starts at offset 15, after 7 bytes of magic, 2 of version, and numbers of 2 and 4
    // bytes. Its values go 5B, 80, A5 and so on, wrapping at 256. The third one has its top bit
    // set, which the test that edits the start-up volume depends on.
    for (int i = 0; i < g.settingsBytes; ++i) f.push_back(static_cast<uint8_t>(0x5B + 37 * i));
    const bool attributes = std::string(g.magic) == "QEL0002";
    for (int i = 0; i < g.entries; ++i) {
        // An unused entry is the single byte 255 with no fields after it, so entries vary in
        // length and a reader has to walk them in order. Filling entry 1 and the last one puts
        // empty entries both before and between files.
        if (i != 1 && i != g.entries - 1) {
            f.push_back(255);
            continue;
        }
        // The clip's 4100 bytes are a 44-byte header and 2028 frames of two bytes, which is what
        // the (size - 44) / 2 below yields. The other file is just 3 bytes long, so a tiny file at
        // the very end of the table is covered too.
        const uint32_t size = i == 1 ? 4100 : 3;
        // The ids 4 and 9 differ from the entries' places in the table, so code that confuses an
        // id with an index does not get through. The sound action further down and the name of the
        // extracted clip both use id 4.
        f.push_back(static_cast<uint8_t>(i == 1 ? 4 : 9));
        number(size, 4);
        number(22050, 2);
        f.push_back(16);
        // The clip is the WAV a Zolt records as 22050 Hz 16 bits; the
        // text is no audio.
        f.push_back(i == 1 ? 0 : 1);
        // Format 1 has no such field. Writing it there would shift the name and everything after
        // it by two bytes.
        if (attributes) number(0x0108, 2);
        std::string name = i == 1 ? "gen-clip.wav" : "last-tiny.txt";
        // The name field has a fixed width of 32 bytes, padded with zeros. Without the padding the
        // content would begin too early.
        name.resize(32, '\0');
        f.insert(f.end(), name.begin(), name.end());
        auto content = i == 1 ? DeviceWav(22050, 16, (size - 44) / 2) : Pattern(size, 99);
        f.insert(f.end(), content.begin(), content.end());
    }
    // One 16-byte record is written for each canonical slot, in that order, with no place stored
    // in the record itself. Position alone says which slot a record belongs to, and the tests that
    // patch records by offset count on it.
    for (const SlotAddress& s : CanonicalSlots()) {
        Action a;
        if (s.row == 0 && s.slot == 2) {
            a.setSoundAction(1);
            a.soundFile = 4;
        }
        ActionRecord r = a.encode();
        // Overwrites the encoded record with sixteen EE bytes, at index 2 * 14 + 5 = 33. Inspect
        // has to show it and compose has to return it, although it was not made by the encoder.
        if (s.row == 2 && s.slot == 5) r.fill(0xEE);
        f.insert(f.end(), r.begin(), r.end());
    }
    f.insert(f.end(), g.trailing, g.trailing + std::strlen(g.trailing));
    return f;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch
// directory and state files or outputs do not carry over from one to the next.
class QelctlTest : public ::testing::Test {
  protected:
    // Tests write inputs and read results through dir.file, while qelctl is given bare names such
    // as in.qelconfig. Both meet because run starts the process with this directory.
    ScratchDirectory dir;
    // Each call is a separate process that shares no memory with the test or with earlier calls. A
    // simulated Zolt therefore remembers something from one call to the next only when the
    // --simulate text names a state file.
    RunResult run(const std::vector<std::string>& arguments) { return RunQelctl(arguments, dir.path()); }
};

TEST_F(QelctlTest, PushThenPullReproducesTheFileByteForByte) {
    // The same text goes to each run that needs the device. The state path is what links the runs:
    // without it the pull would not see what the push stored.
    const std::string simulate = "--simulate=name=Bench,empty,state=" + dir.file("zolts.state");
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);

    RunResult pushed = run({simulate, "push", "in.qelconfig"});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    // A second process finds what the first one stored on the device.
    RunResult pulled = run({simulate, "pull", "out.qelconfig"});
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    // stderr is a file here, not a terminal: no progress bar, nothing else to say.
    EXPECT_EQ(pushed.err + pulled.err, "");
    EXPECT_EQ(pushed.out + pulled.out, "");
    // In a terminal the transfer shows its bar there, and only there.
    RunResult watched = test::RunQelctlOnTerminal({simulate, "pull", "watched.qelconfig"}, dir.path());
    ASSERT_EQ(watched.status, 0) << watched.err;
    // Completion of the bar is looked for in the terminal's output, and the checks that follow
    // make sure that the bar neither reaches stdout nor changes the file that is written.
    EXPECT_NE(watched.err.find("] 100%"), std::string::npos) << watched.err.substr(0, 500);
    EXPECT_EQ(watched.out, "");
    EXPECT_EQ(test::ReadBytes(dir.file("watched.qelconfig")), test::ReadBytes(dir.file("out.qelconfig")));
    // The bytes decide whether the test passes. The two JSON documents are built only after a
    // mismatch, to report which members differ, and the diff is cut at 3000 characters because
    // contents may be embedded in it.
    if (test::ReadBytes(dir.file("out.qelconfig")) != test::ReadBytes(dir.file("in.qelconfig"))) {
        const Json in = Json::parse(run({"inspect", "--json", "in.qelconfig"}).out);
        const Json out = Json::parse(run({"inspect", "--json", "out.qelconfig"}).out);
        ADD_FAILURE() << "pulled file differs: " << Json::diff(in, out).dump(1).substr(0, 3000);
    }

    RunResult shown = run({simulate, "show", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    Json doc = Json::parse(shown.out);
    EXPECT_EQ(doc["device"]["name"], "Bench");
    EXPECT_EQ(doc["settings"]["startupVolume"], 77);
    EXPECT_EQ(doc["files"][1]["name"], "engine.wav");
    // The 44-byte WAV header plus 35000 frames of two bytes, 70044 in all.
    EXPECT_EQ(doc["files"][1]["size"], 44 + 35000 * 2);
    EXPECT_EQ(doc["actions"].size(), 64u);
    EXPECT_EQ(doc["actions"][2]["summary"], "Play Once: horn.wav");
}

TEST_F(QelctlTest, NamesFromAFileOrAZoltReachTheTerminalWithoutControlCharacters) {
    auto config = RichConfig();
    // Holds ESC, BEL and the two-byte UTF-8 form of U+009B, which some terminals treat like ESC
    // followed by a bracket. The literal is split because a hex escape takes as many hex digits as
    // follow it: joined up, the 2 of 2J would become part of \x9b.
    config->files[0].setName(
        "\x1b]0;owned\x07\xc2\x9b"
        "2J.wav");
    ASSERT_EQ(WriteConfigurationFile(dir.file("odd.qelconfig"), *config, 0xA216), ExportStatus::Written);
    const std::string simulate = "--simulate=empty,state=" + dir.file("zolts.state");
    ASSERT_EQ(run({simulate, "push", "odd.qelconfig"}).status, 0);
    // The same name is shown once from a file and once from the device it was pushed to, because
    // the two commands get their names from different places.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"inspect", "odd.qelconfig"}, std::vector<std::string>{simulate, "show"}}) {
        RunResult shown = run(args);
        ASSERT_EQ(shown.status, 0) << args[0] << shown.err;
        // Each control character becomes one question mark, not each byte: ESC gives one, BEL
        // gives one, and the pair C2 9B gives one, hence the two marks in a row before 2J.
        EXPECT_NE(shown.out.find("?]0;owned??2J.wav"), std::string::npos) << args[0] << shown.out;
        // The name also reaches the terminal through the action that plays the file, so the
        // summary has to be cleaned as well as the file list.
        EXPECT_NE(shown.out.find("Play Once: ?]0;owned??2J.wav"), std::string::npos) << args[0];
        for (const char* control : {"\x1b", "\x07", "\xc2\x9b"})
            EXPECT_EQ(shown.out.find(control), std::string::npos) << args[0];
    }
    // The JSON form keeps the name as it is, escaped by JSON itself.
    Json doc = Json::parse(run({"inspect", "--json", "odd.qelconfig"}).out);
    EXPECT_EQ(doc["files"][0]["name"],
              "\x1b]0;owned\x07\xc2\x9b"
              "2J.wav");
}

TEST_F(QelctlTest, DevicesListsEverySimulatedZoltInTextAndJson) {
    // A plus sign separates the Zolts and commas separate the settings of one Zolt. The first
    // names no product and is listed as the 16 MB model; the second asks for 0x2701. Serial
    // numbers are read as hexadecimal, so 1A2B comes back as 0x1A2B.
    const std::string simulate = "--simulate=name=First,serial=1A2B+product=0x2701,name=Second,serial=99";
    RunResult text = run({simulate, "devices"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("0  Qel Zolt 16 MB (0xA216)  \"First\""), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("1  Qel Mini (0x2701)  \"Second\""), std::string::npos) << text.out;

    RunResult json = run({simulate, "devices", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json list = Json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["productCode"], 0x2701);
    EXPECT_EQ(list[1]["name"], "Second");
    EXPECT_EQ(list[0]["serialNumber"], 0x1A2B);
    EXPECT_EQ(list[0]["mode"], "normal");
    EXPECT_EQ(list[0]["icd"]["text"], "v.3.37");

    // The index is the number printed by devices and starts at 0. With two Zolts, 1 selects the
    // second, and 2 is the first value that must fail.
    RunResult second = run({simulate, "--device", "1", "show"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Qel Mini (0x2701) \"Second\""), std::string::npos) << second.out;
    RunResult missing = run({simulate, "--device", "2", "show"});
    EXPECT_EQ(missing.status, Result::CommunicationError);
    EXPECT_NE(missing.err.find("no Qel Zolt with index 2"), std::string::npos) << missing.err;
}

TEST_F(QelctlTest, AZoltAnotherProgramHoldsIsListedAndLeftAlone) {
    const std::string text = "name=Held,state=" + dir.file("zolts.state");
    ASSERT_EQ(run({"--simulate=" + text, "devices"}).status, 0);  // the state file now exists
    // The snapshot is taken after the first run has created the file. It is compared again once
    // the Zolt has been released, to show that the refused commands changed nothing.
    const std::vector<uint8_t> stateBefore = test::ReadBytes(dir.file("zolts.state"));
    // Declared outside the block below because it is compared with the entry of the free Zolt
    // after the simulated bus in that block is gone.
    Json heldEntry;
    {
        // This test program opens the same simulated Zolt, as the window would.
        sim::SimulateOptions options;
        sim::SimBus bus;
        std::string error;
        ASSERT_TRUE(sim::ParseSimulateOptions(text, options, error)) << error;
        ASSERT_TRUE(sim::StartSimulation(options, bus, error)) << error;
        sim::StateKeeper keeper(options.stateFile);
        bus.keeper = &keeper;
        sim::ScopedBackend installed(bus);
        // Discovery and a valid handle come before any child process is started. If this program
        // did not hold the Zolt, the runs below would find it free and the test would prove
        // nothing.
        ASSERT_EQ(DiscoverDevices(), 1);
        ASSERT_NE(CommandHandle(0), nullptr);

        // The expected text names this very process, by name and process id, so the message must
        // identify the real holder and not just say that there is one.
        const std::string holder =
            test::ProcessName(::getpid()) + " (process " + std::to_string(::getpid()) + ")";
        // The listing still prints the Zolt's line on stdout, yet the exit status reports a
        // failure, so a script that looks at the status alone also notices.
        RunResult listed = run({"--simulate=" + text, "devices"});
        EXPECT_EQ(listed.status, Result::CommunicationError);
        EXPECT_NE(listed.out.find("0  Qel Zolt"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("(in use)"), std::string::npos) << listed.out;
        EXPECT_NE(listed.err.find("in use by another program: " + holder), std::string::npos) << listed.err;
        heldEntry = Json::parse(run({"--simulate=" + text, "devices", "--json"}).out).at(0);
        EXPECT_EQ(heldEntry["problem"], "in-use");
        EXPECT_NE(heldEntry["message"].get<std::string>().find(holder), std::string::npos);
        // A held Zolt keeps the member but gives null for what could not be asked of it. The
        // comparison of member names at the end of the test depends on this.
        EXPECT_TRUE(heldEntry["model"].is_null());

        RunResult pulled = run({"--simulate=" + text, "pull", "held.qelconfig"});
        EXPECT_EQ(pulled.status, Result::CommunicationError);
        EXPECT_NE(pulled.err.find(holder), std::string::npos) << pulled.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("held.qelconfig")));
        // Called while the simulated backend is still installed. The objects above go out of scope
        // right after it, in reverse order of declaration, with the installed backend first.
        CloseAllDevices();
    }
    EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), stateBefore);
    EXPECT_EQ(run({"--simulate=" + text, "pull", "free.qelconfig"}).status, 0);
    // A script finds the same members in an entry whether the Zolt was free or not.
    const Json freeEntry = Json::parse(run({"--simulate=" + text, "devices", "--json"}).out).at(0);
    EXPECT_TRUE(freeEntry["problem"].is_null());
    EXPECT_EQ(freeEntry["serialNumber"], heldEntry["serialNumber"]);
    std::vector<std::string> heldKeys, freeKeys;
    // The JSON library keeps object members sorted by name, so both lists come out in the same
    // order and comparing them as vectors compares the sets of members.
    for (const auto& [key, value] : heldEntry.items()) heldKeys.push_back(key);
    for (const auto& [key, value] : freeEntry.items()) freeKeys.push_back(key);
    EXPECT_EQ(heldKeys, freeKeys);
}

// Adds a Generation parameter to the fixture, so the test body below runs once for each row of the
// table with a scratch directory of its own.
class GenerationTest : public QelctlTest, public ::testing::WithParamInterface<Generation> {};

// The round trip goes from a handmade file to a JSON document and back through compose. The file
// holds a junk record, undecoded settings bits and a memory figure that does not match its
// contents, so equality at the end means that compose did not normalise any of them.
TEST_P(GenerationTest, InspectReadsItAndComposeWritesItBack) {
    const Generation& g = GetParam();
    const std::vector<uint8_t> original = GenerationFile(g);
    test::WriteBytes(dir.file("gen.qelconfig"), original);

    RunResult text = run({"inspect", "gen.qelconfig"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(std::string("(") + g.magic + ")"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("gen-clip.wav"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Play Once: gen-clip.wav"), std::string::npos) << text.out;

    RunResult json = run({"inspect", "--json", "gen.qelconfig"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json doc = Json::parse(json.out);
    EXPECT_EQ(doc["entryCount"], g.entries);
    // Empty entries are listed too. A 16-entry file with two stored files yields 16 elements, and
    // compose needs all of them to rebuild the table.
    EXPECT_EQ(doc["files"].size(), static_cast<size_t>(g.entries));
    // The bytes are given as hexadecimal text, two digits for each: 29 settings bytes make 58
    // characters.
    EXPECT_EQ(doc["settings"]["bytes"].get<std::string>().size(), 2u * g.settingsBytes);
    // Row 2, slot 5 sits at index 33. Its sixteen EE bytes read as 32 letters e.
    EXPECT_EQ(doc["actions"][2 * 14 + 5]["record"], std::string(32, 'e'));
    // The member may be absent when there is nothing after the table, so a missing one counts as
    // 0.
    EXPECT_EQ(doc.value("trailingBytes", 0u), std::strlen(g.trailing));
    test::WriteBytes(dir.file("gen.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));

    RunResult composed = run({"compose", "gen.json", "again.qelconfig"});
    ASSERT_EQ(composed.status, 0) << composed.err;
    EXPECT_EQ(test::ReadBytes(dir.file("again.qelconfig")), original);

    // The same with the contents kept in files beside the document.
    RunResult extracted = run({"inspect", "--json", "--files", "clips", "gen.qelconfig"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    test::WriteBytes(dir.file("beside.json"),
                     std::vector<uint8_t>(extracted.out.begin(), extracted.out.end()));
    // Named by the file id (4), not by the entry's place.
    EXPECT_TRUE(std::filesystem::exists(dir.file("clips/04-gen-clip.wav")));
    // This document holds relative paths into clips in place of the contents, so compose must find
    // them from the document's folder. The result has to equal the one made from embedded
    // contents.
    ASSERT_EQ(run({"compose", "beside.json", "beside.qelconfig"}).status, 0);
    EXPECT_EQ(test::ReadBytes(dir.file("beside.qelconfig")), original);
}

// The lambda names each instance after its row, as in
// EachFormat/GenerationTest.InspectReadsItAndComposeWritesItBack/format1_v3_14. A failure then
// names the format and not a bare index.
INSTANTIATE_TEST_SUITE_P(EachFormat, GenerationTest, ::testing::ValuesIn(Generations),
                         [](const auto& info) { return std::string(info.param.name); });

// A tail too large to hold is counted, not read into memory; only a JSON
// document, which would have to carry it, is refused.
TEST_F(QelctlTest, InspectCountsAHugeTailButWillNotPutItInADocument) {
    const std::vector<uint8_t> original = GenerationFile(Generations[0]);
    const std::string path = dir.file("tail.qelconfig");
    test::WriteBytes(path, original);
    // The value is 8589934592, above what 32 bits can hold, so a count kept in a 32-bit variable
    // would print a different number and fail the checks below.
    const uint64_t tail = uint64_t{1} << 33;  // 8 GiB, sparse
    // The row's own trailing bytes are taken off before the tail is added, so exactly the tail
    // lies beyond the action table whatever that row carries. The reported count can then be
    // compared digit for digit.
    std::filesystem::resize_file(path, original.size() - std::strlen(Generations[0].trailing) + tail);

    RunResult text = run({"inspect", "tail.qelconfig"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(std::to_string(tail) + " bytes after the action table"), std::string::npos)
        << text.out;

    RunResult json = run({"inspect", "--json", "tail.qelconfig"});
    EXPECT_NE(json.status, 0);
    // A refused document must leave stdout empty. Output that began before the refusal would give
    // a script the first half of a JSON text.
    EXPECT_TRUE(json.out.empty());
    EXPECT_NE(json.err.find(std::to_string(tail) + " bytes after its action table"), std::string::npos)
        << json.err;
}

TEST_F(QelctlTest, ComposeTakesEditedPartsAndSettingsOverTheRecordedBytes) {
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);
    RunResult json = run({"inspect", "--json", "in.qelconfig"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json doc = Json::parse(json.out);
    // An action in the document carries both its raw record and its decoded parts. Here the parts
    // are edited and the old record stays, so the edit has to win over the recorded bytes. The
    // value is a file id, and id 1 is engine.wav.
    doc["actions"][2]["parts"]["soundFile"] = 1;  // now plays engine.wav
    doc["actions"][3].erase("parts");             // written from its record alone
    doc["actions"][4].erase("record");            // written from its parts alone
    doc["settings"]["trebleLevel"] = -2;
    doc["settings"]["motors"][2]["deceleration"] = 6;
    doc["files"][0]["name"] = "bugle.wav";
    const std::string text = doc.dump();
    test::WriteBytes(dir.file("edited.json"), std::vector<uint8_t>(text.begin(), text.end()));

    ASSERT_EQ(run({"compose", "edited.json", "edited.qelconfig"}).status, 0);
    Json again = Json::parse(run({"inspect", "--json", "edited.qelconfig"}).out);
    EXPECT_EQ(again["actions"][2]["summary"], "Play Once: engine.wav");
    EXPECT_EQ(again["settings"]["trebleLevel"], -2);
    // Bass was not edited while treble beside it was, and motor 2 likewise keeps its inverted
    // direction next to a new deceleration. An edit must not reset its neighbours.
    EXPECT_EQ(again["settings"]["bassLevel"], -3);
    EXPECT_EQ(again["settings"]["motors"][2]["deceleration"], 6);
    EXPECT_EQ(again["settings"]["motors"][2]["invertDirection"], true);
    EXPECT_EQ(again["files"][0]["name"], "bugle.wav");
    const Json original = Json::parse(json.out);
    // Records 3 and 4 were each rebuilt from one of their two forms. Equality with the first
    // document shows that either form alone is enough to restore the record.
    EXPECT_EQ(again["actions"][3]["record"], original["actions"][3]["record"]);
    EXPECT_EQ(again["actions"][4]["record"], original["actions"][4]["record"]);
    EXPECT_EQ(again["files"][1], original["files"][1]);
}

TEST_F(QelctlTest, ComposeRefusesDocumentsItCannotUse) {
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);
    Json doc = Json::parse(run({"inspect", "--json", "in.qelconfig"}).out);
    struct Case {
        const char* name;
        // Edits a copy of a valid document, so every case has a single fault and the message can
        // be traced to it.
        std::function<void(Json&)> damage;
        // Searched for anywhere in stderr, so it needs only the part that tells this case from the
        // others.
        const char* message;
    };
    const Case cases[] = {
        {"content outside the folder",
         [](Json& d) {
             d["files"][0]["content"] = {{"path", "../secret"}};
         },
         "must be relative"},
        {"absolute content path",
         [](Json& d) {
             d["files"][0]["content"] = {{"path", "/etc/passwd"}};
         },
         "must be relative"},
        {"link out of the folder",
         [](Json& d) {
             // The spelling is relative and stays inside the folder, but clips/passwd.wav is a
             // link that leads out of it. Checking the text of the path would not be enough; the
             // place it resolves to counts as well.
             d["files"][0]["content"] = {{"path", "clips/passwd.wav"}};
         },
         "must be relative"},
        {"missing content file",
         [](Json& d) {
             d["files"][0]["content"] = {{"path", "nothing.wav"}};
         },
         "cannot read"},
        {"bad base64",
         [](Json& d) {
             // The asterisk is outside the base64 alphabet while the length is still a multiple of
             // four, so it is the character and not the length that must be rejected.
             d["files"][0]["content"] = {{"base64", "a*=="}};
         },
         "not base64"},
        {"short file list", [](Json& d) { d["files"].erase(59); }, "needs 60 entries"},
        {"short record", [](Json& d) { d["actions"][0]["record"] = "00"; }, "16 bytes"},
        {"newer format", [](Json& d) { d["header"]["magic"] = "QEL0003"; }, "newer"},
        {"wrong type", [](Json& d) { d["settings"]["bassLevel"] = "loud"; },
         "settings.bassLevel: \"loud\" is not a number"},
    };
    // The folder and the link must exist before the loop. Otherwise the case that follows the link
    // would fail as a missing file, with a different message.
    std::filesystem::create_directory(dir.file("clips"));
    std::filesystem::create_symlink("/etc/passwd", dir.file("clips/passwd.wav"));
    for (const Case& c : cases) {
        Json damaged = doc;
        c.damage(damaged);
        const std::string text = damaged.dump();
        test::WriteBytes(dir.file("bad.json"), std::vector<uint8_t>(text.begin(), text.end()));
        RunResult result = run({"compose", "bad.json", "out.qelconfig"});
        // All cases share this status, even the newer format, for which reading a binary file
        // gives UnsupportedConfigFile. The message is therefore what tells one refusal from
        // another.
        EXPECT_EQ(result.status, Result::InvalidConfigFile) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        // All cases use the same output name, so the file must still be absent after each one. A
        // file left by an earlier case would make the later checks fail too.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.qelconfig"))) << c.name;
    }
    test::WriteBytes(dir.file("broken.json"), {'{', '"'});
    EXPECT_EQ(run({"compose", "broken.json", "out.qelconfig"}).status, Result::InvalidConfigFile);
}

// What a person writes into a document is checked against what the program's
// editors and a Zolt take; the refusal names the member by its JSON path.
TEST_F(QelctlTest, ComposeRefusesValuesItCannotWriteFaithfully) {
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);
    const Json doc = Json::parse(run({"inspect", "--json", "in.qelconfig"}).out);
    // Many cases below edit actions[18] as a motor action. Should the example configuration
    // change, this stops the test here and not in a row of puzzling mismatches.
    ASSERT_EQ(doc["actions"][18]["summary"], "Motor A: Set Speed");  // row 1, slot 4
    struct Case {
        std::function<void(Json&)> edit;
        const char* message;
    };
    // Some refusals name a member other than the edited one: setting lightAction to 2 is reported
    // at lightEffect, whose 0 no longer fits. One value is 2^64 - 2, which would turn into -2 in a
    // signed 64-bit integer, so the message must print it unchanged. Slot 14 is one past the last,
    // as a row has slots 0 to 13, and moving actions[5] to slot 2 collides with actions[2].
    const Case cases[] = {
        {[](Json& d) { d["settings"]["startupVolume"] = 300; },
         "settings.startupVolume: 300 is outside 0-255"},
        {[](Json& d) { d["settings"]["startupVolume"] = -1; }, "settings.startupVolume: -1 is outside 0-255"},
        {[](Json& d) { d["settings"]["startupVolume"] = 2.7; },
         "settings.startupVolume: 2.7 is not a whole number"},
        {[](Json& d) { d["settings"]["bassLevel"] = -100; }, "settings.bassLevel: -100 is outside -20 to 20"},
        {[](Json& d) { d["settings"]["motors"][1]["acceleration"] = 99; },
         "settings.motors[1].acceleration: 99 is outside 0-15"},
        {[](Json& d) { d["settings"]["startupBrightness"][3] = 256; },
         "settings.startupBrightness[3]: 256 is outside 0-255"},
        {[](Json& d) { d["settings"]["volumeBeep"] = "yes"; },
         "settings.volumeBeep: \"yes\" is not true or false"},
        {[](Json& d) { d["settings"]["startupVolumee"] = 5; },
         "settings.startupVolumee: is not a member compose knows"},
        {[](Json& d) { d["files"][0]["id"] = 300; },
         "files[0].id: 300 is outside 0-59 (255 marks an empty entry)"},
        {[](Json& d) { d["files"][1]["id"] = 0; }, "files[1].id: 0 is already the id of files[0]"},
        {[](Json& d) { d["files"][0]["sampleRate"] = 100000; },
         "files[0].sampleRate: 100000 is outside 0-65535"},
        {[](Json& d) { d["files"][0]["name"] = std::string(33, 'x'); }, "x\" is longer than 32 bytes"},
        {[](Json& d) {
             d["files"][2]["content"] = {{"base64", ""}};
             // The recorded size is removed as well, so the size in the refusal has to come from
             // the content and not from a member that contradicts it.
             d["files"][2].erase("size");
         },
         "files[2].size: 0 is outside 1-16773120 bytes"},
        {[](Json& d) { d["actions"][2]["parts"]["soundAction"] = 99; },
         "actions[2].parts.soundAction: 99 is outside 0-13"},
        {[](Json& d) { d["actions"][2]["parts"]["soundFile"] = 7; },
         "actions[2].parts.soundFile: 7 is not the id of a file in this document"},
        {[](Json& d) { d["actions"][18]["parts"]["motorParams"][0]["value"] = 2147483647; },
         "actions[18].parts.motorParams[0].value: 2147483647 is outside 0-"},
        {[](Json& d) { d["actions"][18]["parts"]["motorParams"][0]["value"] = 9223372036854775807ull * 2; },
         "actions[18].parts.motorParams[0].value: 18446744073709551614 is outside 0-"},
        {[](Json& d) { d["actions"][18]["parts"]["motorParams"].erase(2); },
         "actions[18].parts.motorParams: needs 3 entries, not 2"},
        {[](Json& d) { d["actions"][18]["parts"]["lightAction"] = 2; },
         "actions[18].parts.lightEffect: 0 is outside 20-35"},
        {[](Json& d) { d["actions"][18]["parts"]["command"] = 3; },
         "actions[18].parts.command: a special command stands alone"},
        {[](Json& d) { d["actions"][5]["slot"] = 2; },
         "actions[5]: row 0, slot 2 is already the place of actions[2]"},
        {[](Json& d) { d["actions"][3]["slot"] = 14; },
         "actions[3]: row 0, slot 14 is not a place of the action table"},
        {[](Json& d) { d["header"]["version"]["minor"] = 256; },
         "header.version.minor: 256 is outside 0-255"},
    };
    for (const Case& c : cases) {
        Json edited = doc;
        c.edit(edited);
        const std::string text = edited.dump();
        test::WriteBytes(dir.file("bad.json"), std::vector<uint8_t>(text.begin(), text.end()));
        RunResult result = run({"compose", "bad.json", "out.qelconfig"});
        EXPECT_EQ(result.status, Result::InvalidConfigFile) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << "\n" << result.err;
        // The refusal must come before any output is opened, so not even a partial file is left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.qelconfig"))) << c.message;
    }
}

// Bytes given as bytes go back as they stand; a decoded member someone edited
// changes only what it encodes, and row and slot say where an action goes.
TEST_F(QelctlTest, ComposeKeepsWhatNobodyEditedAndPlacesActionsByRowAndSlot) {
    std::vector<uint8_t> original = GenerationFile(Generations[3]);
    // Row 1, slot 4: "Set Speed Timed" on motor A with byte 3 = B6, as
    // another tool may write it.
    const size_t record = original.size() - 64 * 16 + 18 * 16;
    original[record + 1] = 0x81;
    original[record + 2] = 0x07;
    original[record + 3] = 0xB6;
    test::WriteBytes(dir.file("gen.qelconfig"), original);
    const Json doc = Json::parse(run({"inspect", "--json", "gen.qelconfig"}).out);
    // Writes a document, composes it and returns the resulting bytes, replacing the files of the
    // previous call. The status is checked with EXPECT because ASSERT returns without a value and
    // so cannot be used in a lambda that returns one.
    auto compose = [&](const Json& d) {
        const std::string text = d.dump();
        test::WriteBytes(dir.file("doc.json"), std::vector<uint8_t>(text.begin(), text.end()));
        RunResult result = run({"compose", "doc.json", "out.qelconfig"});
        EXPECT_EQ(result.status, 0) << result.err;
        return test::ReadBytes(dir.file("out.qelconfig"));
    };

    // The list in any order: each action names its place.
    Json reversed = doc;
    std::reverse(reversed["actions"].begin(), reversed["actions"].end());
    EXPECT_EQ(compose(reversed), original);

    // A new start-up volume changes its own byte; the flags byte beside it
    // keeps the bit no setting decodes.
    Json louder = doc;
    louder["settings"]["startupVolume"] = 10;
    std::vector<uint8_t> expected = original;
    // Settings begin at offset 15 and the start-up volume is byte 27 of them. All other bytes stay
    // as in the original, so the comparison also catches any unwanted change elsewhere.
    expected[15 + 27] = 10;
    // Makes sure that the example really has the undecoded bit set (the byte is A5). With the bit
    // clear, the comparison below would pass even if compose dropped it.
    ASSERT_EQ(original[15 + 2] & 0x80, 0x80);
    EXPECT_EQ(compose(louder), expected);

    // Duration set to "1 sec": the third parameter, which has no kind, no
    // longer carries the loaded byte into the record.
    Json timed = doc;
    // Confirms that the loaded byte shows up as the third parameter. That value stays in the
    // edited document, so the test can see which of the two parameters ends up in byte 3.
    ASSERT_EQ(timed["actions"][18]["parts"]["motorParams"][2]["value"], 0xB6);
    timed["actions"][18]["parts"]["motorParams"][1]["value"] = 1;
    expected = original;
    // Byte 3 becomes 01 for the new duration. If the untouched third parameter were still merged
    // in, bits of B6 would show here.
    expected[record + 3] = 0x01;
    EXPECT_EQ(compose(timed), expected);

    // A setting an older file has no place for cannot be written into it.
    test::WriteBytes(dir.file("old.qelconfig"), GenerationFile(Generations[0]));
    Json old = Json::parse(run({"inspect", "--json", "old.qelconfig"}).out);
    // The 3.14 layout has only 29 settings bytes. Dropping the value silently would leave the user
    // believing that it had been stored, so compose has to refuse and name the version.
    old["settings"]["notchCount"] = 4;
    const std::string text = old.dump();
    test::WriteBytes(dir.file("old.json"), std::vector<uint8_t>(text.begin(), text.end()));
    RunResult refused = run({"compose", "old.json", "old-out.qelconfig"});
    EXPECT_EQ(refused.status, Result::InvalidConfigFile);
    EXPECT_NE(refused.err.find("settings.notchCount: a file of version v.3.14 does not carry this setting"),
              std::string::npos)
        << refused.err;
    // Nor attributes a file of format 1 has no place for.
    old = Json::parse(run({"inspect", "--json", "old.qelconfig"}).out);
    old["files"][1]["attributes"] = 4;
    const std::string attributes = old.dump();
    test::WriteBytes(dir.file("old.json"), std::vector<uint8_t>(attributes.begin(), attributes.end()));
    refused = run({"compose", "old.json", "old-out.qelconfig"});
    EXPECT_EQ(refused.status, Result::InvalidConfigFile);
    EXPECT_NE(refused.err.find(
                  "files[1].attributes: 4 cannot be written: a file of format 1 carries no attributes"),
              std::string::npos)
        << refused.err;
}

// Files a Zolt cannot take are reported by inspect and refused by push and
// compose before the Zolt is touched.
TEST_F(QelctlTest, FilesAZoltCannotTakeAreRefusedBeforeTheZoltIsTouched) {
    const std::string simulate = "--simulate=state=" + dir.file("zolts.state");
    // Any command with this text creates the state file. Running one first gives a baseline
    // against which each refused push can be compared.
    ASSERT_EQ(run({simulate, "devices"}).status, 0);
    const std::vector<uint8_t> stateBefore = test::ReadBytes(dir.file("zolts.state"));
    struct Case {
        std::function<void(ZoltConfig&)> damage;
        const char* inspectMessage;
        const char* composeMessage;
    };
    const Case cases[] = {
        {[](ZoltConfig& c) { c.files[1].id = 60; },
         "file entry 1: id 60 is outside 0-59 (255 marks an empty entry)", "files[1].id: 60 is outside 0-59"},
        {[](ZoltConfig& c) { c.files[2].id = 200; }, "file entry 2: id 200 is outside 0-59",
         "files[2].id: 200 is outside 0-59"},
        {[](ZoltConfig& c) { c.files[2].id = 0; }, "file entry 2: id 0 is already the id of file entry 0",
         "files[2].id: 0 is already the id of files[0]"},
        {[](ZoltConfig& c) { c.files[1].SetFileData(nullptr, 0); },
         "file entry 1: size 0 is outside 1-16773120 bytes", "files[1].size: 0 is outside 1-16773120 bytes"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh configuration, so the faults do not add up. The writer accepts
        // all of them and returns Written, which is how such files can be made here.
        auto config = RichConfig();
        c.damage(*config);
        ASSERT_EQ(WriteConfigurationFile(dir.file("bad.qelconfig"), *config, 0xA216), ExportStatus::Written);

        RunResult inspected = run({"inspect", "--json", "bad.qelconfig"});
        // Inspect fails and still prints the document on stdout. That output goes straight to
        // compose, which must find the same fault on its own and name it by its JSON path.
        EXPECT_EQ(inspected.status, Result::InvalidConfigFile) << c.inspectMessage;
        EXPECT_NE(inspected.err.find(c.inspectMessage), std::string::npos) << inspected.err;
        test::WriteBytes(dir.file("bad.json"),
                         std::vector<uint8_t>(inspected.out.begin(), inspected.out.end()));
        RunResult composed = run({"compose", "bad.json", "out.qelconfig"});
        EXPECT_EQ(composed.status, Result::InvalidConfigFile) << c.composeMessage;
        EXPECT_NE(composed.err.find(c.composeMessage), std::string::npos) << composed.err;

        RunResult pushed = run({simulate, "push", "bad.qelconfig"});
        EXPECT_EQ(pushed.status, Result::InvalidConfigFile) << c.inspectMessage;
        EXPECT_NE(pushed.err.find(Message(Result::InvalidConfigFile)), std::string::npos) << pushed.err;
        EXPECT_NE(pushed.err.find(c.inspectMessage), std::string::npos) << pushed.err;
        // Compared after each push, so the case that reached the device would be known at once.
        // Refusal has to come before the first write.
        EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), stateBefore) << c.inspectMessage;
    }
}

// Records of the motor actions whose third parameter has no kind go to the
// Zolt and come back with every bit of byte 3.
TEST_F(QelctlTest, PushThenPullKeepsRecordsNobodyEdited) {
    const std::string simulate = "--simulate=empty,state=" + dir.file("zolts.state");
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);
    std::vector<uint8_t> file = test::ReadBytes(dir.file("in.qelconfig"));
    // Each value goes into the upper half of record byte 1: 8 gives 82, 14 gives E2, 12 gives C2
    // and 13 gives D2.
    const uint8_t nibbles[] = {8, 14, 12, 13};  // motor actions 4, 10, 14, 15
    const uint8_t bytes3[] = {0xB0, 0xDF, 0xB0, 0xDF};
    for (int k = 0; k < 4; ++k) {
        // Records 40 to 43 are row 2, slots 12 and 13, and row 3, slots 0 and 1. RichConfig sets
        // none of these, so its own actions stay intact.
        const size_t record = file.size() - 64 * 16 + static_cast<size_t>(40 + k) * 16;
        file[record + 1] = static_cast<uint8_t>(nibbles[k] << 4 | 0x02);
        file[record + 2] = 0x05;
        file[record + 3] = bytes3[k];
    }
    test::WriteBytes(dir.file("in.qelconfig"), file);
    ASSERT_EQ(run({simulate, "push", "in.qelconfig"}).status, 0);
    ASSERT_EQ(run({simulate, "pull", "out.qelconfig"}).status, 0);
    const std::vector<uint8_t> pulled = test::ReadBytes(dir.file("out.qelconfig"));
    // The sizes must match before the comparison below, because that form of std::equal checks the
    // first range only and trusts the second to be as long.
    ASSERT_EQ(pulled.size(), file.size());
    // Compares just the action table, the last 64 * 16 = 1024 bytes. The full byte comparison is
    // made by the first push and pull test.
    EXPECT_TRUE(std::equal(file.end() - 64 * 16, file.end(), pulled.end() - 64 * 16));
}

TEST_F(QelctlTest, InspectWithASmallerModelReportsTheFilesThatDoNotFit) {
    auto big = std::make_unique<ZoltConfig>();
    big->fileCapacity = LargestFileCapacity;
    for (int i = 0; i < 4; ++i) {
        FileRecord r;
        r.setName("clip" + std::to_string(i) + ".wav");
        // Four clips of 4190208 bytes come to 16760832, a little under the 16773120 bytes that
        // messages give as the largest file size. They fit together into the 16 MB model but not
        // into the smaller one.
        auto bytes = Pattern(4190208, 1u + i);
        r.SetFileData(bytes.data(), bytes.size());
        big->AddFile(r);
    }
    ASSERT_EQ(WriteConfigurationFile(dir.file("big.qelconfig"), *big, 0xA216), ExportStatus::Written);

    RunResult small = run({"inspect", "--model", "0x2701", "big.qelconfig"});
    EXPECT_EQ(small.status, Result::InsufficientMemory);
    EXPECT_NE(small.err.find(Message(Result::InsufficientMemory)), std::string::npos) << small.err;
    // Files are dropped from the front of the list until the rest fits, so of the four only clip 3
    // is kept.
    EXPECT_NE(small.err.find("files removed: 0, 1, 2"), std::string::npos) << small.err;

    // The model code is accepted without the 0x prefix as well, and is still read as hexadecimal.
    RunResult large = run({"inspect", "--model", "A216", "big.qelconfig"});
    EXPECT_EQ(large.status, 0) << large.err;
    EXPECT_NE(large.out.find("Fits into a Qel Zolt 16 MB"), std::string::npos);
}

TEST_F(QelctlTest, DamagedFilesExitWithTheirResultAndMessage) {
    const std::vector<uint8_t> good = GenerationFile(Generations[3]);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    // All four start as copies of one valid file, so each differs from it in a single way. The
    // changes below rely on the offsets of the last generation: 15 header bytes and 52 settings
    // bytes.
    std::vector<uint8_t> wrongTag = good, truncated = good, oversized = good, newer = good;
    wrongTag[0] = 'X';
    // The cut falls inside the action table, which takes up the last 1024 bytes, so header,
    // settings and files are all still readable when the reader runs out.
    truncated.resize(good.size() - 100);
    // After header and settings come one byte for the empty entry 0 and one for the id of entry 1.
    // The next byte is the highest of the size, so 00001004 becomes 7F001004. The reader must
    // compare that with what is left in the file before it takes the number as a length.
    oversized[15 + 52 + 1 + 1] = 0x7F;  // the size field of entry 1 asks for ~2 GB
    newer[6] = '3';
    const Case cases[] = {
        {"wrong tag", wrongTag, Result::InvalidConfigFile},
        {"truncated", truncated, Result::InvalidConfigFile},
        {"size beyond the file", oversized, Result::InvalidConfigFile},
        {"empty", {}, Result::InvalidConfigFile},
        {"newer format", newer, Result::UnsupportedConfigFile},
    };
    for (const Case& c : cases) {
        test::WriteBytes(dir.file("bad.qelconfig"), c.bytes);
        // Both commands read the same kind of file and must agree on status and message. Only
        // quickref takes an output name, which is added below.
        for (const char* command : {"inspect", "quickref"}) {
            std::vector<std::string> args{command, "bad.qelconfig"};
            if (std::string(command) == "quickref") args.push_back("out.xml");
            RunResult result = run(args);
            EXPECT_EQ(result.status, c.status) << c.name << " " << command;
            EXPECT_NE(result.err.find(Message(c.status)), std::string::npos) << c.name << ": " << result.err;
            EXPECT_TRUE(result.out.empty()) << c.name;
        }
    }
    // A file that cannot be opened is told apart from one that is damaged: the status is
    // UnknownError and not InvalidConfigFile.
    RunResult missing = run({"inspect", "no-such.qelconfig"});
    EXPECT_EQ(missing.status, Result::UnknownError);

    // A damaged file is not pushed: the device keeps what it had.
    const std::string simulate = "--simulate=state=" + dir.file("zolts.state");
    // The state is compared through what a pull returns, before and after. That avoids depending
    // on the bytes of the state file.
    ASSERT_EQ(run({simulate, "pull", "before.qelconfig"}).status, 0);
    test::WriteBytes(dir.file("bad.qelconfig"), truncated);
    EXPECT_EQ(run({simulate, "push", "bad.qelconfig"}).status, Result::InvalidConfigFile);
    ASSERT_EQ(run({simulate, "pull", "after.qelconfig"}).status, 0);
    EXPECT_EQ(test::ReadBytes(dir.file("after.qelconfig")), test::ReadBytes(dir.file("before.qelconfig")));
}

TEST_F(QelctlTest, UsageErrorsExit64WithTheUsageText) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"pull"},
        {"compose", "only-one.json"},
        {"convert", "a.flac", "b.wav", "--quality", "4"},
        {"--device", "7", "devices"},
        {"devices", "--bogus"},
        {"inspect", "--model", "0x9999", "x.qelconfig"},
        {"--simulate=product=", "devices"},
        // compose takes contents only from inside the document's folder
        {"inspect", "--json", "--files", "/tmp/qelctl-clips", "x.qelconfig"},
        {"inspect", "--json", "--files", "clips/../../up", "x.qelconfig"},
    };
    for (const auto& args : cases) {
        RunResult result = run(args);
        std::string line;
        // Joins the arguments into one line for the failure messages, as the cases have no names.
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(result.status, 64) << line;
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(result.err.rfind("qelctl: ", 0), 0u) << line << result.err;
        EXPECT_TRUE(result.out.empty()) << line;
        // One line says what is wrong, one where to read more.
        const size_t end = result.err.find('\n');
        ASSERT_NE(end, std::string::npos) << line;
        // Everything after the first newline must equal the hint exactly, so a third line of
        // output fails the test too.
        const std::string see = result.err.substr(end + 1);
        // The hint names either qelctl or one of its commands. Which one depends on how far
        // parsing got, so any argument of the case is accepted as the command named.
        const bool known = see == "see 'qelctl --help'\n" ||
                           std::any_of(args.begin(), args.end(), [&](const std::string& a) {
                               return see == "see 'qelctl " + a + " --help'\n";
                           });
        EXPECT_TRUE(known) << line << result.err;
    }
    // Messages of the parser said as one line each, a mistyped command with
    // the one that was meant, and qelctl's own options after the command.
    const std::pair<std::vector<std::string>, std::string> messages[] = {
        {{"devics"}, "qelctl: 'devics' is not a qelctl command; did you mean 'devices'?\n"},
        {{"--device", "1", "shwo"}, "qelctl: 'shwo' is not a qelctl command; did you mean 'show'?\n"},
        {{"frobnicate"}, "qelctl: 'frobnicate' is not a qelctl command\n"},
        {{}, "qelctl: A subcommand is required\n"},
        {{"pull"}, "qelctl: FILE is required\n"},
    };
    for (const auto& [args, first] : messages) {
        const RunResult result = run(args);
        // The newline is included in the comparison, so the message must end exactly there. If
        // there were no newline, npos + 1 wraps to 0 and the empty text would not match.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), first);
    }
    // Two Zolts are simulated so that index 1 exists, and the option stands after the command to
    // show that its position does not matter.
    const RunResult after = run({"--simulate=name=A+name=B", "show", "--device", "1"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out.rfind("Zolt 1: ", 0), 0u) << after.out;
    // A --simulate text that is not understood is named once, by the option's own message.
    const RunResult simulate = run({"--simulate=product=", "devices"});
    EXPECT_EQ(simulate.err.rfind("qelctl: --simulate: ", 0), 0u) << simulate.err;
    EXPECT_EQ(simulate.err.find("--simulate: --simulate:"), std::string::npos) << simulate.err;
    RunResult help = run({"push", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("FILE"), std::string::npos);
    EXPECT_NE(run({"--help"}).out.find("--simulate"), std::string::npos);
}

TEST_F(QelctlTest, ConvertTurnsAFlacIntoADeviceWav) {
    test::SoundSpec flac;
    flac.type = "flac";
    flac.frames = 44100 / 4;
    ASSERT_TRUE(test::WriteSound(dir.file("tone.flac"), flac));
    // Every preset makes what the help says it makes.
    const std::string help = run({"convert", "--help"}).out;
    const struct {
        unsigned rate;
        int bits;
    } presets[] = {{11025, 8}, {22050, 8}, {11025, 16}, {22050, 16}};
    for (int quality = 0; quality < 4; ++quality) {
        const std::string out = "tone" + std::to_string(quality) + ".wav";
        RunResult result = run({"convert", "tone.flac", out, "--quality", std::to_string(quality)});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(IsWavFile(ToWide(dir.file(out))));
        test::WavInfo wav = test::ReadWav(dir.file(out));
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, presets[quality].rate);
        EXPECT_EQ(wav.bits, presets[quality].bits);
        // Builds the line expected in the help from the measured file and not from the table, for
        // example "3: 22050 Hz 16 bits".
        const std::string described = std::to_string(quality) + ": " + std::to_string(wav.rate) + " Hz " +
                                      std::to_string(wav.bits) + " bits";
        EXPECT_NE(help.find(described), std::string::npos) << described << " is not in\n" << help;
    }
    // Bytes that are not FLAC under a .flac name: the conversion must fail on the content and
    // leave no output. A missing input has a status of its own, checked last.
    test::WriteBytes(dir.file("noise.flac"), Pattern(5000, 3));
    RunResult bad = run({"convert", "noise.flac", "noise.wav"});
    EXPECT_EQ(bad.status, Result::UnknownError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("noise.wav")));
    EXPECT_EQ(run({"convert", "absent.flac", "x.wav"}).status, Result::AudioFileNotFound);
}

TEST_F(QelctlTest, FirmwareWithABadHeaderExits3AndSendsNothing) {
    const std::string simulate = "--simulate=firmware=3.09,state=" + dir.file("zolts.state");
    ASSERT_EQ(run({simulate, "devices"}).status, 0);
    const std::vector<uint8_t> stateBefore = test::ReadBytes(dir.file("zolts.state"));
    std::vector<uint8_t> image = Pattern(4096, 5);
    // Four FF bytes give the same huge length in either byte order. The file has just 4096 bytes,
    // so the header can be refused before anything is sent.
    std::fill(image.begin(), image.begin() + 4, 0xFF);  // image length far out of range
    test::WriteBytes(dir.file("bad.img"), image);

    RunResult result = run({simulate, "firmware", "bad.img"});
    EXPECT_EQ(result.status, Result::FirmwareLoadError);
    EXPECT_NE(result.err.find(Message(Result::FirmwareLoadError)), std::string::npos) << result.err;
    // Neither the stored state nor the version reported afterwards may change. Together they show
    // that the refusal came before the update began.
    EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), stateBefore);
    Json devices = Json::parse(run({simulate, "devices", "--json"}).out);
    EXPECT_EQ(devices[0]["firmware"]["text"], "v.3.09");
}

TEST_F(QelctlTest, FirmwareInstallsTheImageAndWaitsForTheRestartedZolt) {
    const std::string simulate = "--simulate=firmware=3.09.0102";
    // Minor version and build are hexadecimal, so 0x0B and 0x0300 are what the message shows as
    // v.3.0B build 0300. That is above the simulated 3.09 build 0102. No state file is needed,
    // since installation and restart happen within one run.
    test::WriteBytes(dir.file("good.img"), sim::MakeFirmwareImage({3, 0x0B, 0x0300}, Pattern(5000, 8)));
    RunResult result = run({simulate, "firmware", "good.img"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The simulated Zolt runs the new image once it is back on the bus.
    EXPECT_NE(result.err.find("back with firmware v.3.0B build 0300"), std::string::npos) << result.err;
}

TEST_F(QelctlTest, CheckFirmwareAsksTheUpdateServerOverVerifiedHttps) {
    // Offers 3.0A build 0200. The minor number is hexadecimal, so 0A is newer than the 09 of the
    // simulated Zolt. The download address uses the reserved .invalid domain, and the command has
    // no need to reach it because it only checks for a newer version.
    const std::string appcast =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Qel firmware</title><item><title>Firmware</title><enclosure url=\"https://example.invalid/fw.img\" product=\"A216\" majorVersion=\"3\" minorVersion=\"0A\" buildNumber=\"0200\" length=\"1\"/></item></channel></rss>";
    struct Case {
        test::HttpsServer::Identity identity;
        // A script can tell the answers apart by status alone: 10 for an available update, 69 when
        // the server cannot be used, and 0, checked further down, when the firmware is current.
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {test::HttpsServer::Identity::Trusted, 10,
         "A new version of firmware (v.3.0A build 0200) is available for your zolt.\n"
         "This zolt has version (v.3.09 build 0102) of firmware.\n",
         ""},
        {test::HttpsServer::Identity::Untrusted, 69, "",
         "qelctl: Unable to communicate with the update server to check for a new firmware update."},
    };
    for (const Case& c : cases) {
        // Each case has a server of its own, so the recorded requests belong to that case alone.
        test::HttpsServer server(c.identity);
        ASSERT_EQ(server.error(), "");
        server.serve("firmwarecast.xml", appcast);
        ::setenv("QEL_FIRMWARE_APPCAST_URL", server.url("/firmwarecast.xml").c_str(), 1);
        ::setenv("QEL_UPDATE_CA_FILE", test::HttpsServer::caFile().c_str(), 1);
        // The child inherits the two variables set just above from this test process. They are
        // removed straight after the run so that they do not reach other tests.
        RunResult result = run({"--simulate=firmware=3.09.0102", "check-firmware"});
        ::unsetenv("QEL_FIRMWARE_APPCAST_URL");
        ::unsetenv("QEL_UPDATE_CA_FILE");
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // An untrusted certificate must end the connection during the TLS handshake, so no request
        // line may arrive at all. With the trusted one there is exactly one request, the appcast
        // itself.
        EXPECT_EQ(server.requests(),
                  std::vector<std::string>(c.status == 69 ? 0 : 1, "GET /firmwarecast.xml HTTP/1.1"));

        // The same answer for a script, and a Zolt that has the latest firmware.
        ::setenv("QEL_FIRMWARE_APPCAST_URL", server.url("/firmwarecast.xml").c_str(), 1);
        ::setenv("QEL_UPDATE_CA_FILE", test::HttpsServer::caFile().c_str(), 1);
        RunResult json = run({"--simulate=firmware=3.09.0102", "check-firmware", "--json"});
        RunResult latest = run({"--simulate=firmware=3.0A.0200", "check-firmware", "--json"});
        ::unsetenv("QEL_FIRMWARE_APPCAST_URL");
        ::unsetenv("QEL_UPDATE_CA_FILE");
        EXPECT_EQ(json.status, c.status);
        // Parsed for both cases, because --json must print a usable answer even when the exit
        // status is 69, including the version that the Zolt has.
        const Json answer = Json::parse(json.out);
        EXPECT_EQ(answer["status"], c.status == 69 ? "server-not-reachable" : "update-available");
        EXPECT_EQ(answer["current"]["text"], "v.3.09 build 0102");
        // Without a reachable server there is no latest version to compare, so the answers about
        // it are checked for the trusted case alone.
        if (c.status != 69) {
            EXPECT_EQ(answer["latest"]["build"], 0x200);
            // This Zolt already has 3.0A build 0200, exactly what the server offers. An equal
            // version must count as up to date and not as an update.
            EXPECT_EQ(latest.status, 0);
            EXPECT_EQ(Json::parse(latest.out)["status"], "up-to-date");
        }
    }
}

TEST_F(QelctlTest, QuickrefWritesTheDocumentOfAFile) {
    ASSERT_EQ(WriteConfigurationFile(dir.file("in.qelconfig"), *RichConfig(), 0xA216), ExportStatus::Written);
    ASSERT_EQ(run({"quickref", "in.qelconfig", "ref.xml"}).status, 0);
    const auto bytes = test::ReadBytes(dir.file("ref.xml"));
    const std::string xml(bytes.begin(), bytes.end());
    // The XML declaration has to be the very first thing in the file, which is why the match is
    // tied to position 0.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<actions remote='speed' channel='1'>"), std::string::npos);
    EXPECT_NE(xml.find("Play Once: horn.wav"), std::string::npos);
}

}  // namespace
