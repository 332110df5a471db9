// The shell completion scripts qelctl makes of its own command definitions,
// loaded into each shell and asked what it offers after a command line, the
// way a Tab key asks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qelctlRun.h"
#include "support/scratchDirectory.h"

namespace {

using test::RunOptions;
using test::RunQelctl;
using test::RunResult;
using test::ScratchDirectory;
using Words = std::set<std::string>;

// Quotes a text for a POSIX shell. Within single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Asks through a shell because "command" is built into it; status 0 means that the program was
// found.
bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What the shell's Tab offers after `line`, in `directory`: the matches, with
// the trailing '/' of a folder taken off. `failed` is set when the shell did
// not run through.
Words Offered(const std::string& shell, const std::string& script, const std::string& directory,
              const std::string& line, bool& failed) {
    // The bash driver looks up the function registered for qelctl, fills the COMP_ variables as a
    // Tab would, calls it and prints COMPREPLY. "--simulate=none" is split into three words:
    // "--simulate", "=" and "none". A line that ends in a blank gets an empty last word, so
    // completion starts a new word instead of extending the previous one.
    std::string command;
    if (shell == "bash") {
        // As bash splits the line: words at blanks, and '=' a word of its own.
        const std::string driver =
            "source \"$1\"; line=$2; w=${line//=/ = }; read -ra COMP_WORDS <<< \"$w\"; [[ $line == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE=$line; COMP_POINT=${#line}; spec=$(complete -p qelctl) || exit 3; function=${spec#*-F }; function=${function%% *}; \"$function\" qelctl \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; printf '%s\\n' \"${COMPREPLY[@]}\"";
        // After -c, bash takes the first argument as $0. The extra "bash" fills that place, so the
        // script and the line added below arrive as $1 and $2.
        command = "bash --norc --noprofile -c " + ShellWord(driver) + " bash";
    } else if (shell == "zsh") {
        // The zsh driver is given the folder that holds the script, so the script's own path is
        // not added further down.
        command = "zsh -f " + ShellWord(QEL_ZSH_DRIVER) + " " +
                  ShellWord(std::filesystem::path(script).parent_path());
    } else {
        command = "fish --no-config -c " + ShellWord("source $argv[1]; complete -C $argv[2]");
    }
    if (shell != "zsh") command += " " + ShellWord(script);
    // The cd makes relative file names complete against the prepared folder. A shell that hangs is
    // killed after 60 seconds, which ends in a non-zero status and not in a stuck test run.
    command = "cd " + ShellWord(directory) + " && timeout -s KILL 60 " + command + " " + ShellWord(line);

    Words words;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        failed = true;
        return words;
    }
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    // The output is read to its end before pclose waits for the command. Any non-zero status
    // counts as failure, including the bash driver's exit 3 when no completion is registered for
    // qelctl.
    failed = ::pclose(pipe) != 0;
    std::istringstream lines(text);
    for (std::string word; std::getline(lines, word);) {
        // Without a tab, find gives npos and the whole line stays. The loop below spares a lone
        // "/", and the set drops the order and repeats of the matches.
        word = word.substr(0, word.find('\t'));  // fish: match, tab, description
        while (word.size() > 1 && word.back() == '/') word.pop_back();
        if (!word.empty()) words.insert(word);
    }
    return words;
}

// The commands `qelctl --help` lists.
Words HelpCommands(const std::string& help) {
    // Takes the first word of each line between the "Subcommands:" heading and the next empty
    // line. If the heading is absent the result is empty, which the caller rules out by asking for
    // at least ten commands.
    Words commands;
    std::istringstream lines(help);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Subcommands:") {
            inList = true;
        } else if (inList) {
            if (line.empty()) break;
            std::istringstream words(line);
            std::string name;
            words >> name;
            commands.insert(name);
        }
    }
    return commands;
}

struct CompletionCase {
    const char* line;
    Words offered;   // all of these
    bool exactly;    // and nothing else
    Words withheld;  // none of these
};

// Runs each test once per shell, with the shell's name as parameter. The script lies in one folder
// and the files to complete in another, so the script itself never turns up among the offered
// names.
class QelctlCompletion : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Only zsh and fish may be absent; without bash the tests fail instead of being skipped.
        if (GetParam() != "bash" && !OnPath(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
        const char* names[] = {"bash", "zsh", "fish"};
        const char* files[] = {"qelctl", "_qelctl", "qelctl.fish"};
        // The names matter to the shells: zsh's completion system finds a function by its file
        // name, with a leading underscore.
        for (int i = 0; i < 3; ++i)
            if (GetParam() == names[i]) script_ = scripts_.file(files[i]);
        RunOptions options;
        options.stdoutTo = script_;
        RunResult made = RunQelctl({"--completion", GetParam()}, scripts_.path(), options);
        ASSERT_EQ(made.status, 0) << made.err;
        std::ofstream(work_.file("mine.qelconfig")) << "x";
        std::ofstream(work_.file("clipboard.txt")) << "x";
        // "clipboard.txt" and "clips" share the prefix "cl", so one line can show whether files
        // and folders are offered or, as after --files, folders alone.
        std::filesystem::create_directory(work_.file("clips"));
    }

    Words offered(const std::string& line) {
        bool failed = false;
        Words words = Offered(GetParam(), script_, work_.path(), line, failed);
        EXPECT_FALSE(failed) << GetParam() << " did not complete \"" << line << "\"";
        return words;
    }

    ScratchDirectory scripts_, work_;
    std::string script_;
};

TEST_P(QelctlCompletion, OffersCommandsTheirOptionsAndFiles) {
    // An empty first set with true demands that nothing at all is offered, as for rename. With
    // false it demands nothing by itself, and only the withheld names are checked, as for "get
    // mi".
    const CompletionCase cases[] = {
        {"qelctl pu", {"pull", "push"}, true, {}},
        {"qelctl --device 1 pu", {"pull", "push"}, true, {}},
        {"qelctl --simulate=none pu", {"pull", "push"}, true, {}},
        {"qelctl inspect --", {"--json", "--files", "--model"}, false, {"--quality", "--device"}},
        {"qelctl convert --q", {"--quality"}, true, {}},
        {"qelctl inspect mi", {"mine.qelconfig"}, true, {}},
        {"qelctl compose mine.qelconfig cl", {"clipboard.txt", "clips"}, true, {}},
        {"qelctl inspect --files cl", {"clips"}, true, {}},
        {"qelctl --", {"--device", "--simulate", "--help", "--version"}, false, {"--completion", "--json"}},
        // Settings by name, no file names for get, set or rename.
        {"qelctl get bass", {"bassLevel"}, true, {}},
        {"qelctl get motors[1].acc", {"motors[1].acceleration"}, true, {}},
        {"qelctl set bassLevel=3 treb", {"trebleLevel="}, true, {}},
        {"qelctl get mi", {}, false, {"mine.qelconfig"}},
        {"qelctl set cl", {}, false, {"clipboard.txt", "clips"}},
        {"qelctl rename cl", {}, true, {}},
        // A diff side: the Zolts connected (here simulated) and files.
        {"qelctl --simulate diff zolt", {"zolt", "zolt:0", "zolt:1A2B3C4D"}, true, {}},
        {"qelctl --simulate diff mine.qelconfig mi", {"mine.qelconfig"}, true, {}},
    };
    // The scripts ask qelctl for the connected Zolts.
    const std::string path = std::filesystem::path(QELCTL_PROGRAM).parent_path().string() + ":" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Words words = offered(c.line);
        // Checked word by word first, so that a failure names the missing or unwanted word; the
        // comparison of whole sets then catches extras.
        for (const std::string& w : c.offered) EXPECT_TRUE(words.count(w)) << "missing " << w;
        for (const std::string& w : c.withheld) EXPECT_FALSE(words.count(w)) << "offers " << w;
        if (c.exactly) {
            EXPECT_EQ(words, c.offered);
        }
    }
}

// A command added to qelctl completes without anyone touching a script.
TEST_P(QelctlCompletion, OffersEveryCommandTheHelpLists) {
    ScratchDirectory dir;
    const RunResult help = RunQelctl({"--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    const Words commands = HelpCommands(help.out);
    // Guards the comparison below: two empty sets would be equal and prove nothing.
    ASSERT_GE(commands.size(), 10u) << help.out;
    // The trailing blank starts a new, empty word, so every command matches and the two sets must
    // be identical.
    EXPECT_EQ(offered("qelctl "), commands);
}

// Uses the shell's name as the suffix of each test name, so a failure shows which shell it
// concerns.
INSTANTIATE_TEST_SUITE_P(Shells, QelctlCompletion, ::testing::Values("bash", "zsh", "fish"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(QelctlCompletionOption, IsHiddenAndRefusesAnUnknownShell) {
    ScratchDirectory dir;
    const RunResult help = RunQelctl({"--help"}, dir.path());
    EXPECT_EQ(help.out.find("completion"), std::string::npos);
    const RunResult unknown = RunQelctl({"--completion", "tcsh"}, dir.path());
    EXPECT_EQ(unknown.status, 64);
    EXPECT_NE(unknown.err.find("--completion takes bash, zsh or fish"), std::string::npos) << unknown.err;
    // Stdout is where a script would go, so a refused request must leave it empty.
    EXPECT_TRUE(unknown.out.empty());
    const RunResult missing = RunQelctl({"--completion"}, dir.path());
    // The option without a value ends with the same status 64 as an unknown shell.
    EXPECT_EQ(missing.status, 64);
}

}  // namespace
