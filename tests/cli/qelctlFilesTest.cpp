// qelctl and the user's own files: every command that writes a file writes
// exactly what the path names (a file replaced whole, a stream in place, "-"
// standard output, a folder refused), never through a link; what cannot reach
// standard output fails the command; inputs that are not regular files are
// refused; and the simulated Zolts' state file keeps every push that reported
// success, whatever other programs do beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audioFiles.h"
#include "base/sleep.h"
#include "device/configFileStorage.h"
#include "device/deviceLock.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/zoltConfig.h"
#include "qelctlRun.h"
#include "support/forkedChild.h"

namespace {

namespace fs = std::filesystem;
using test::Pattern;
using test::RunOptions;
using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;

// A configuration with one file of `size` bytes made from `seed`, and an
// action that plays it.
void WriteConfiguration(const std::string& path, size_t size, uint32_t seed) {
    auto c = std::make_unique<ZoltConfig>();
    ApplyFactoryDefaults(*c);
    c->fileCapacity = LargestFileCapacity;
    c->startupVolume = static_cast<int>(seed % 200);
    FileRecord r;
    r.setName("clip" + std::to_string(seed) + ".wav");
    r.sampleRate = 22050;
    r.bits = 16;
    r.attributes = FileAttr::WithType(0, FileType::Wav);
    r.notAudio = true;  // its bytes are no WAV file, as the Zolt finds
    const std::vector<uint8_t> bytes = Pattern(size, seed);
    r.SetFileData(bytes.data(), bytes.size());
    c->AddFile(r);
    c->actions.at(0, 2).setSoundAction(1);
    c->actions.at(0, 2).soundFile = 0;
    ASSERT_EQ(WriteConfigurationFile(path, *c, 0xA216), ExportStatus::Written);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class QelctlFiles : public ::testing::Test {
  protected:
    // The program that holds the state file's lock, if any.
    std::string StateHolder() const {
        const int fd = ::open(dir.file("zolts.state").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        const std::string holder = DeviceLock::FindHolder(fd).program;
        ::close(fd);
        return holder;
    }
    RunResult run(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        return RunQelctl(arguments, dir.path(), options);
    }
    // Empty when the two configuration files are the same, byte for byte;
    // otherwise where their documents differ.
    std::string Difference(const std::string& a, const std::string& b) {
        if (test::ReadBytes(dir.file(a)) == test::ReadBytes(dir.file(b))) return {};
        const auto doc = [&](const std::string& f) {
            return nlohmann::json::parse(run({"inspect", "--json", f}).out);
        };
        return nlohmann::json::diff(doc(a), doc(b)).dump(1).substr(0, 2000);
    }
    std::string simulate(const std::string& devices = "empty") const {
        return "--simulate=" + devices + ",state=" + dir.file("zolts.state");
    }
    ScratchDirectory dir;
};

// Every command that writes a file, with what it writes into a regular file
// as the reference.
struct Writer {
    const char* name;
    std::vector<std::string> (*arguments)(const std::string& simulate, const std::string& out);
};

const Writer Writers[] = {
    {"quickref",
     [](const std::string&, const std::string& out) {
         return std::vector<std::string>{"quickref", "in.qelconfig", out};
     }},
    {"compose",
     [](const std::string&, const std::string& out) {
         return std::vector<std::string>{"compose", "in.json", out};
     }},
    {"pull",
     [](const std::string& simulate, const std::string& out) {
         return std::vector<std::string>{simulate, "pull", out};
     }},
    {"convert",
     [](const std::string&, const std::string& out) {
         return std::vector<std::string>{"convert", "tone.wav", out, "--quality", "0"};
     }},
};

TEST_F(QelctlFiles, EveryWriterTreatsTheOutputForWhatItIs) {
    WriteConfiguration(dir.file("in.qelconfig"), 20000, 7);
    const RunResult json = run({"inspect", "--json", "in.qelconfig"});
    ASSERT_EQ(json.status, 0) << json.err;
    test::WriteBytes(dir.file("in.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
    ASSERT_EQ(run({simulate(), "push", "in.qelconfig"}).status, 0);
    test::SoundSpec tone;
    tone.frames = 2205;
    ASSERT_TRUE(test::WriteSound(dir.file("tone.wav"), tone));

    for (const Writer& w : Writers) {
        SCOPED_TRACE(w.name);
        const std::string ref = dir.file(std::string("ref-") + w.name);
        const RunResult reference = run(w.arguments(simulate(), ref));
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::vector<uint8_t> expected = test::ReadBytes(ref);
        ASSERT_FALSE(expected.empty());

        // "-": standard output, and nothing else.
        const RunResult dash = run(w.arguments(simulate(), "-"));
        EXPECT_EQ(dash.status, 0) << dash.err;
        EXPECT_EQ(std::vector<uint8_t>(dash.out.begin(), dash.out.end()), expected);
        EXPECT_FALSE(fs::exists(dir.file("-")));

        // A FIFO: written in place, for the program reading it.
        const std::string fifo = dir.file("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        test::ForkedChild reader([&](test::ForkedChild& self) {
            self.Tell(test::ReadBytes(fifo) == expected ? "same" : "different");
        });
        const RunResult piped = run(w.arguments(simulate(), fifo));
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(reader.Hear(), "same");
        EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
        fs::remove(fifo);

        // A folder: refused, and left as it was.
        fs::create_directory(dir.file("folder"));
        const RunResult refused = run(w.arguments(simulate(), "folder"));
        EXPECT_EQ(refused.status, Result::UnknownError);
        EXPECT_NE(refused.err.find("folder"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("it is a folder"), std::string::npos) << refused.err;
        EXPECT_TRUE(fs::is_empty(dir.file("folder")));
        fs::remove(dir.file("folder"));

        // An existing file: replaced whole, its permissions kept.
        const std::string mine = dir.file("mine");
        test::WriteBytes(mine, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
        const RunResult replaced = run(w.arguments(simulate(), "mine"));
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_EQ(test::ReadBytes(mine), expected);
        EXPECT_EQ(ModeOf(mine), S_IFREG | 0600);
        fs::remove(mine);
        fs::remove(ref);
    }
    // No temporary file was left anywhere.
    for (const std::string& name : dir.entries())
        EXPECT_TRUE(name == "in.qelconfig" || name == "in.json" || name == "tone.wav" ||
                    name == "zolts.state")
            << name;
}

// The README's own command, in a folder where a link was planted.
struct Planted {
    const char* name;
    void (*plant)(const ScratchDirectory& dir);
    const char* message;
};

TEST_F(QelctlFiles, InspectFilesNeverWritesThroughALink) {
    WriteConfiguration(dir.file("mine.qelconfig"), 3000, 9);
    const Planted cases[] = {
        {"entry",
         [](const ScratchDirectory& d) {
             fs::create_directory(d.file("clips"));
             fs::create_symlink(d.file("victim"), d.file("clips/00-clip9.wav"));
         },
         "it is a symbolic link"},
        {"folder",
         [](const ScratchDirectory& d) {
             fs::create_directory(d.file("elsewhere"));
             fs::create_symlink(d.file("elsewhere"), d.file("clips"));
         },
         "the folder clips is a symbolic link"},
        {"on the way",
         [](const ScratchDirectory& d) {
             fs::create_directories(d.file("elsewhere/clips"));
             fs::create_symlink(d.file("elsewhere"), d.file("data"));
         },
         "the folder data is a symbolic link"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(dir.file("victim"), {'k', 'e', 'e', 'p'});
        c.plant(dir);
        const std::string folder = std::string(c.name) == "on the way" ? "data/clips" : "clips";
        const RunResult result = run({"inspect", "--json", "--files", folder, "mine.qelconfig"});
        EXPECT_EQ(result.status, Result::UnknownError);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(test::ReadBytes(dir.file("victim")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("victim"))));
        if (fs::exists(dir.file("elsewhere"))) {
            for (const auto& entry : fs::recursive_directory_iterator(dir.file("elsewhere"))) {
                EXPECT_FALSE(entry.is_regular_file()) << "written through the link: " << entry.path();
            }
        }
        for (const char* name : {"clips", "elsewhere", "data"}) fs::remove_all(dir.file(name));
    }
    // Without links the same command writes the folder and the document.
    const RunResult clean = run({"inspect", "--json", "--files", "clips", "mine.qelconfig"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(fs::is_regular_file(dir.file("clips/00-clip9.wav")));
}

TEST_F(QelctlFiles, WhatCannotReachStandardOutputFailsTheCommand) {
    WriteConfiguration(dir.file("in.qelconfig"), 3000, 11);
    test::WriteBytes(dir.file("in.json"), {});
    const RunResult json = run({"inspect", "--json", "in.qelconfig"});
    test::WriteBytes(dir.file("in.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
    const std::vector<std::vector<std::string>> commands = {
        {simulate(), "show", "--json"},    {simulate(), "show"},        {simulate(), "devices"},
        {simulate(), "devices", "--json"}, {"inspect", "in.qelconfig"}, {"inspect", "--json", "in.qelconfig"},
        {"quickref", "in.qelconfig", "-"}, {"compose", "in.json", "-"}, {simulate(), "pull", "-"},
    };
    RunOptions full;
    full.stdoutTo = "/dev/full";
    for (const auto& args : commands) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const RunResult result = run(args, full);
        EXPECT_EQ(result.status, 1) << line << result.err;
        EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << line << result.err;
        // Told once.
        EXPECT_EQ(result.err.find("No space left on device"), result.err.rfind("No space left on device"))
            << line << result.err;
    }
}

TEST_F(QelctlFiles, InputsThatAreNotRegularFilesAreRefused) {
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Input {
        std::string path;
        const char* reason;
    };
    const Input inputs[] = {{dir.file("folder"), "it is a folder"},
                            {"/dev/zero", "it is not a regular file"},
                            {dir.file("fifo"), "it is not a regular file"}};
    RunOptions bounded;
    bounded.timeoutSeconds = 60;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.path);
        const RunResult state = run({"--simulate=state=" + input.path, "devices"}, bounded);
        EXPECT_EQ(state.status, 64) << state.err;
        EXPECT_NE(state.err.find("the simulation state file " + input.path + ": " + input.reason),
                  std::string::npos)
            << state.err;
        EXPECT_TRUE(state.out.empty());

        const RunResult composed = run({"compose", input.path, "out.qelconfig"}, bounded);
        EXPECT_EQ(composed.status, Result::UnknownError) << composed.err;
        EXPECT_NE(composed.err.find("cannot read " + input.path + ": " + input.reason), std::string::npos)
            << composed.err;
        EXPECT_FALSE(fs::exists(dir.file("out.qelconfig")));
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.file("fifo"))));
}

TEST_F(QelctlFiles, StateFileKeepsWhatNoRunChangedAndItsPermissions) {
    const std::string both = simulate("serial=1,empty+serial=2,empty");
    for (uint32_t seed : {21u, 22u, 23u})
        WriteConfiguration(dir.file("c" + std::to_string(seed)), 5000, seed);
    ASSERT_EQ(run({both, "push", "c21"}).status, 0);
    ASSERT_EQ(run({both, "--device", "1", "push", "c22"}).status, 0);
    ASSERT_EQ(::chmod(dir.file("zolts.state").c_str(), 0600), 0);

    // A run that knows only the first Zolt keeps the second one's state.
    ASSERT_EQ(run({simulate("serial=1,empty"), "push", "c23"}).status, 0);
    EXPECT_EQ(ModeOf(dir.file("zolts.state")), S_IFREG | 0600);
    ASSERT_EQ(run({both, "pull", "p0"}).status, 0);
    ASSERT_EQ(run({both, "--device", "1", "pull", "p1"}).status, 0);
    EXPECT_EQ(Difference("p0", "c23"), "");
    EXPECT_EQ(Difference("p1", "c22"), "");

    // Commands that only read write nothing: the file is the very same.
    const std::vector<uint8_t> bytes = test::ReadBytes(dir.file("zolts.state"));
    const ino_t inode = InodeOf(dir.file("zolts.state"));
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{both, "devices"},
             {both, "show", "--json"},
             {both, "--device", "1", "pull", "p2"},
         }) {
        run(args);
        EXPECT_EQ(InodeOf(dir.file("zolts.state")), inode) << args[1];
    }
    EXPECT_EQ(test::ReadBytes(dir.file("zolts.state")), bytes);
    for (const std::string& name : dir.entries())
        EXPECT_EQ(name.find("zolts.state."), std::string::npos) << "left behind: " << name;
}

TEST_F(QelctlFiles, StateThatCannotBeWrittenFailsThePush) {
    WriteConfiguration(dir.file("in.qelconfig"), 200000, 31);
    fs::create_directory(dir.file("state"));
    const std::string state = dir.file("state/zolts.state");
    const std::string zolt = "--simulate=empty,state=" + state;
    ASSERT_EQ(run({zolt, "devices"}).status, 0);
    struct Case {
        const char* name;
        RunOptions options;
        std::function<void()> block, unblock;
        const char* reason;
    };
    RunOptions limited;
    limited.shellSetup = "ulimit -f 64";  // blocks of 512 bytes: far less than the state
    std::vector<Case> cases = {{"file size limit", limited, [] {}, [] {}, "File too large"}};
    if (::geteuid() != 0) {  // permissions do not stop the superuser
        cases.push_back(
            {"read-only folder", RunOptions{},
             [&] { fs::permissions(dir.file("state"), fs::perms::owner_read | fs::perms::owner_exec); },
             [&] { fs::permissions(dir.file("state"), fs::perms::owner_all); }, "Permission denied"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = test::ReadBytes(state);
        c.block();
        const RunResult pushed = run({zolt, "push", "in.qelconfig"}, c.options);
        c.unblock();
        EXPECT_EQ(pushed.status, 1);
        EXPECT_NE(pushed.err.find("qelctl: cannot write the simulation state file " + state),
                  std::string::npos)
            << pushed.err;
        EXPECT_NE(pushed.err.find(c.reason), std::string::npos) << pushed.err;
        EXPECT_EQ(test::ReadBytes(state), before);
        EXPECT_EQ(fs::directory_iterator(dir.file("state"))->path().filename(), "zolts.state");
    }
}

// The acceptance run: a push of a 6 MB configuration while another program
// opens the same simulated Zolt in a loop. A push that exited 0 is never
// undone; one that found the Zolt in use says so and changes nothing.
TEST_F(QelctlFiles, PushThatSucceededIsNeverUndoneByAnotherProgram) {
    const char* rounds = std::getenv("QEL_PUSH_ROUNDS");
    const int roundCount = rounds ? std::max(1, std::atoi(rounds)) : 6;
    const std::string zolt = simulate("name=Bench,empty");
    ASSERT_EQ(run({zolt, "pull", "current.qelconfig"}).status, 0);
    int pushed = 0, pushRefused = 0, lost = 0, opened = 0, openRefused = 0;
    for (int round = 0; round < roundCount; ++round) {
        const std::string file = "round" + std::to_string(round) + ".qelconfig";
        WriteConfiguration(dir.file(file), 6 << 20, 100u + static_cast<uint32_t>(round));
        test::RunningQelctl push({zolt, "push", file}, dir.path());
        // Every other round the opener starts only once the push has the
        // Zolt; in the others they race for it from the start.
        if (round % 2 == 1)
            while (push.running() && StateHolder() != "qelctl") SleepMs(1);
        while (push.running()) {
            const RunResult other = run({zolt, "devices"});
            if (other.status == 0) {
                ++opened;
            } else {
                EXPECT_EQ(other.status, Result::CommunicationError) << other.err;
                EXPECT_NE(other.err.find("in use by another program: qelctl (process "), std::string::npos)
                    << other.err;
                ++openRefused;
            }
        }
        const RunResult result = push.finish();
        ASSERT_EQ(run({zolt, "pull", "after.qelconfig"}).status, 0);
        const std::vector<uint8_t> after = test::ReadBytes(dir.file("after.qelconfig"));
        if (result.status == 0) {
            ++pushed;
            const std::string difference = Difference("after.qelconfig", file);
            EXPECT_EQ(difference, "") << "round " << round;
            if (!difference.empty()) ++lost;
            fs::rename(dir.file("after.qelconfig"), dir.file("current.qelconfig"));
        } else {
            EXPECT_EQ(result.status, Result::CommunicationError) << result.err;
            EXPECT_NE(result.err.find("in use by another program"), std::string::npos) << result.err;
            ++pushRefused;
            EXPECT_EQ(after, test::ReadBytes(dir.file("current.qelconfig")))
                << "a refused push changed the Zolt";
        }
        fs::remove(dir.file(file));
    }
    std::cout << "[ figures  ] rounds " << roundCount << ", pushes that exited 0 " << pushed
              << ", refused as in use " << pushRefused << ", lost " << lost << "; concurrent opens " << opened
              << ", refused as in use " << openRefused << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_GT(pushed, 0);
    // The other program did meet the push: the rounds tested what they claim.
    EXPECT_GT(openRefused, 0);
}

}  // namespace
