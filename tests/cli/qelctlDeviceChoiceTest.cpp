// qelctl on simulated Zolts chosen by index or serial number: diff against
// a Zolt, push --dry-run, push --all, get, set and rename.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audioFiles.h"
#include "base/text.h"
#include "device/protocol.h"
#include "qelctlRun.h"

// Named, not anonymous: the test files are built as one unit.
namespace device_choice_test {

using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Lines(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

class QelctlDeviceChoice : public ::testing::Test {
  protected:
    // Two Zolts: "One" (serial 1A2B) and "Two" (serial 99), kept in a state file.
    void SetUp() override { ASSERT_EQ(run({"devices"}).status, 0); }
    RunResult run(std::vector<std::string> arguments, const std::string& devices = Devices) {
        arguments.insert(arguments.begin(), "--simulate=" + devices + ",state=" + dir.file("zolts.state"));
        return RunQelctl(arguments, dir.path());
    }
    std::vector<uint8_t> state() { return test::ReadBytes(dir.file("zolts.state")); }

    static inline const std::string Devices = "name=One,serial=1A2B+name=Two,serial=99";
    ScratchDirectory dir;
};

TEST_F(QelctlDeviceChoice, DiffAgainstAZoltAndADryRunChangeNothingOnIt) {
    ASSERT_EQ(run({"pull", "one.qelconfig"}).status, 0);
    EXPECT_EQ(run({"diff", "zolt", "one.qelconfig"}).status, 0);
    EXPECT_EQ(run({"diff", "one.qelconfig", "zolt:0"}).status, 0);

    const RunResult set = run({"set", "bassLevel=-3", "motors[1].acceleration=9"});
    ASSERT_EQ(set.status, 0) << set.err;
    const RunResult diff = run({"diff", "zolt:1A2B", "one.qelconfig"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.out, "settings.bassLevel: -3 -> 0\nsettings.motors[1].acceleration: 9 -> 0\n");

    const std::vector<uint8_t> before = state();
    const RunResult dry = run({"push", "--dry-run", "one.qelconfig"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out.rfind(diff.out, 0), 0u) << dry.out;
    // Push replaces every file: each is erased and uploaded again.
    EXPECT_TRUE(Contains(dry.out, "erase file 0: \"Horn\"\n")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "upload file 0: \"Horn\" 8864 bytes\n")) << dry.out;
    EXPECT_TRUE(Contains(dry.err, "nothing was written to the Zolt")) << dry.err;
    // What push reads is the file, whatever it is called.
    test::WriteBytes(dir.file("zolt"), test::ReadBytes(dir.file("one.qelconfig")));
    const RunResult named = run({"push", "--dry-run", "zolt"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, dry.out);
    // What the simulated Zolt keeps is byte for byte what it was.
    EXPECT_EQ(state(), before);
    EXPECT_EQ(run({"diff", "zolt", "one.qelconfig"}).status, 1);

    ASSERT_EQ(run({"push", "one.qelconfig"}).status, 0);
    const RunResult same = run({"diff", "zolt", "one.qelconfig"});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");
}

TEST_F(QelctlDeviceChoice, AZoltIsChosenByIndexOrSerialNumber) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;  // part of stdout
        std::string err;  // part of stderr
    };
    const std::vector<Case> cases = {
        {{"show"}, 0, "Zolt 0: Qel Zolt 16 MB (0xA216) \"One\"", ""},
        // Settings by the names the window gives them, and a role for every file.
        {{"show"},
         0,
         "  Power down mode: None, always on\n  IR lockout mode: 4 double button taps on any channel\n",
         ""},
        {{"show"}, 0, "  IR sensor mode: Always On\n  Bluetooth radio mode: Always On\n", ""},
        {{"show"}, 0, "16 bits  role (none)         Engine\n", ""},
        {{"--device", "1", "show"}, 0, "Zolt 1: Qel Zolt 16 MB (0xA216) \"Two\"", ""},
        {{"--serial", "99", "show"}, 0, "Zolt 1: Qel Zolt 16 MB (0xA216) \"Two\"", ""},
        {{"--serial", "0x1a2b", "get", "bassLevel"}, 0, "0\n", ""},
        {{"--serial", "1234", "show"}, Result::CommunicationError, "", "no Qel Zolt with serial number 1234"},
        {{"--serial", "12G", "show"}, 64, "", "--serial takes a serial number in hex digits"},
        {{"--serial", "99", "--device", "1", "show"}, 64, "", "--device"},
        {{"diff", "zolt:1", "zolt:99"}, 0, "", ""},
        {{"--serial", "99", "diff", "zolt", "zolt:1"}, 0, "", ""},
        {{"--serial", "99", "push", "--all", "x.qelconfig"}, 64, "", "--all works on every connected Zolt"},
        {{"push", "--all", "--dry-run", "x.qelconfig"}, 64, "", "--dry-run excludes --all"},
        // diff gives one status for a side it cannot read; the message says why.
        {{"diff", "zolt:7", "zolt:0"}, 66, "", "no Qel Zolt with index 7"},
        {{"diff", "zolt:FFFF", "zolt:0"}, 66, "", "no Qel Zolt with serial number FFFF"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.arguments);
        const std::string label = c.arguments.front() + " " + c.arguments.back();
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        EXPECT_TRUE(Contains(r.out, c.out)) << label << "\n" << r.out;
        EXPECT_TRUE(Contains(r.err, c.err)) << label << "\n" << r.err;
    }
}

TEST_F(QelctlDeviceChoice, PushAllWritesEachZoltOnItsOwnWithOneLineEach) {
    ASSERT_EQ(run({"--device", "1", "set", "trebleLevel=4"}).status, 0);
    ASSERT_EQ(run({"pull", "one.qelconfig"}).status, 0);
    const RunResult all = run({"push", "--all", "one.qelconfig"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "Zolt 0 serial 1A2B: written\nZolt 1 serial 99: written\n");
    EXPECT_EQ(run({"diff", "zolt:1", "one.qelconfig"}).status, 0);

    // A Zolt in service mode between two that take the push: it is refused,
    // the others are written, and the exit status says not all were.
    ScratchDirectory other;
    const std::string three =
        "--simulate=name=A,serial=1+service,serial=2+name=C,serial=3,state=" + other.file("zolts.state");
    ASSERT_EQ(RunQelctl({three, "devices"}, other.path()).status, 0);
    const RunResult mixed = RunQelctl({three, "push", "--all", dir.file("one.qelconfig")}, other.path());
    EXPECT_EQ(mixed.status, Result::UnknownError) << mixed.err;
    EXPECT_EQ(Lines(mixed.out), 3) << mixed.out;
    EXPECT_TRUE(Contains(mixed.out, "Zolt 0 serial 1: written\n")) << mixed.out;
    EXPECT_TRUE(Contains(mixed.out, "Zolt 1 serial 2: not written\n")) << mixed.out;
    // The reason once, on standard error.
    EXPECT_EQ(mixed.err,
              "qelctl: Zolt 1 serial 2: the Qel Zolt is in service mode; install firmware with "
              "\"qelctl firmware IMAGE\"\n");
    EXPECT_TRUE(Contains(mixed.out, "Zolt 2 serial 3: written\n")) << mixed.out;
    EXPECT_EQ(
        RunQelctl({three, "--device", "2", "diff", "zolt", dir.file("one.qelconfig")}, other.path()).status,
        0);

    // A file that cannot be read touches no Zolt.
    const std::vector<uint8_t> before = state();
    const RunResult missing = run({"push", "--all", "missing.qelconfig"});
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(state(), before);
}

TEST_F(QelctlDeviceChoice, SetChecksEveryValueBeforeItWritesAndGetReadsThemBack) {
    const RunResult set = run({"set", "bassLevel=-3", "statusLedOn=false", "startupBrightness[2]=100",
                               "settings.motors[0].maxSpeed=200"});
    ASSERT_EQ(set.status, 0) << set.err;
    const RunResult got = run({"get", "bassLevel", "settings.statusLedOn", "startupBrightness[2]",
                               "motors[0].maxSpeed", "trebleLevel"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "-3\nfalse\n100\n200\n0\n");
    // Only the Zolt asked for changed.
    EXPECT_EQ(run({"--device", "1", "get", "bassLevel"}).out, "0\n");

    struct Refused {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Refused> refused = {
        {{"set", "trebleLevel=5", "bassLevel=21"}, "settings.bassLevel: 21 is outside -20 to 20"},
        {{"set", "trebleLevel=5", "statusLedOn=\"on\""}, "settings.statusLedOn: \"on\""},
        {{"set", "trebleLevel=5", "bassLevel=loud"}, "\"loud\" is not a number"},
        {{"set", "trebleLevel=5", "bass=3"}, "there is no setting \"bass\""},
        {{"set", "trebleLevel=5", "motors[4].maxSpeed=3"}, "there is no setting \"motors[4].maxSpeed\""},
        {{"set", "trebleLevel=5", "bytes=00"}, "there is no setting \"bytes\""},
        {{"set", "trebleLevel"}, "\"trebleLevel\" is not KEY=VALUE"},
        {{"set", "acceleration=3"}, "there is no setting \"acceleration\""},
        {{"get", "motors[1]x"}, "there is no setting"},
    };
    const std::vector<uint8_t> before = state();
    for (const Refused& r : refused) {
        const RunResult result = run(r.arguments);
        EXPECT_EQ(result.status, 64) << r.arguments.back();
        EXPECT_TRUE(Contains(result.err, r.err)) << result.err;
        // One line, and where to read more.
        EXPECT_EQ(Lines(result.err), 2) << result.err;
        EXPECT_TRUE(Contains(result.err, "\nsee 'qelctl " + r.arguments.front() + " --help'\n"))
            << result.err;
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(run({"get", "trebleLevel"}).out, "0\n");
}

TEST_F(QelctlDeviceChoice, RenameNamesTheChosenZolt) {
    ASSERT_EQ(run({"--serial", "99", "rename", "Bench left"}).status, 0);
    const RunResult listed = run({"devices"});
    EXPECT_TRUE(Contains(listed.out, "\"One\"")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "\"Bench left\"")) << listed.out;

    const RunResult empty = run({"rename", ""});
    EXPECT_EQ(empty.status, 64);
    EXPECT_TRUE(Contains(empty.err, "The Qel Zolt name cannot be empty.")) << empty.err;

    // Longer than the Zolt keeps: cut, and the user is told what it is now.
    const RunResult longName = run({"rename", "A name far longer than twenty-four bytes"});
    EXPECT_EQ(longName.status, 0);
    EXPECT_TRUE(Contains(longName.err, "\"A name far longer than t\"")) << longName.err;
    EXPECT_TRUE(Contains(run({"devices"}).out, "\"A name far longer than t\""));
}

}  // namespace device_choice_test
