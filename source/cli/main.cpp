// qelctl: what the window does without a window, for terminals and scripts.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/session.h"
#include "device/commandChannel.h"
#include "simulator/simOptions.h"

namespace {

// main appends sim::SimulateHelp straight after this text, so the last line has to stay a heading
// that ends in a newline. Scripts rely on the numbers listed here, so a changed exit status needs
// a change in this text too.
const char* const Footer =
    "Exit status: 0 on success, 1 to 9 for a device or file failure (the result code whose message is shown; 2: no Zolt or it does not answer), 64 for a command line that is not understood; diff: 1 when the configurations differ, 66 when one cannot be read; check-firmware: 10 when an update is available, 69 when the server cannot be reached.\n\n"
    "--simulate[=DEVICES] works on simulated Zolts instead of USB devices:\n";

// The first word of the command line that is no option nor an option's value
// (args are reversed, as CLI11 takes them).
std::string CommandWord(const std::vector<std::string>& args) {
    // Because the list is reversed, walking it from rbegin meets the words in the order they were
    // typed.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        // These two options take their value as a separate word, which must not be mistaken for
        // the command: in "--device 1 shwo" the "1" is stepped over and "shwo" is returned. The
        // form "--device=1" starts with a dash and is passed over further down. Another option of
        // qelctl itself with a separate value would have to be named here as well.
        if (*it == "--device" || *it == "--serial") {
            // An option that ends the line has no value to skip. Leaving here keeps the loop's own
            // increment from running past rend.
            if (++it == args.rend()) break;
            continue;
        }
        // The test for empty comes first because an empty argument has no first character to look
        // at. A lone "-" counts as an option here.
        if (!it->empty() && (*it)[0] != '-') return *it;
    }
    // Empty means that no command word was typed, and main then keeps the parser's own message.
    return {};
}

// Counts the insertions, deletions and replacements of single letters that turn a into b, keeping
// just one row of the usual table. Two swapped letters cost 2, not 1: "shwo" and "show" are 2
// apart. Upper and lower case count as different letters.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    // The row for an empty a: reaching the first j letters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value one column to the left, which the writes to row would
        // otherwise have destroyed by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // Before the assignment row[j] still belongs to the previous row, so the three choices
            // are dropping a letter of a, adding a letter of b, and replacing one, which is free
            // when the letters are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Tells an unknown word from a real command, so that main replaces the parser's message only for
// the former.
bool IsCommand(const CLI::App& app, const std::string& word) {
    // With an empty filter CLI11 returns the declared commands. Without an argument it would
    // return those found on the command line, which is how main uses it after a failed parse.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == word) return true;
    return false;
}

// The command a mistyped word most likely meant; empty when none is close.
std::string NearestCommand(const CLI::App& app, const std::string& word) {
    std::string best;
    size_t bestDistance = 3;  // at most two letters off
    for (const CLI::App* sub : app.get_subcommands({})) {
        const size_t d = EditDistance(word, sub->get_name());
        // The comparison is strict, so of several commands equally close the one declared first in
        // main wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = sub->get_name();
        }
    }
    return best;
}

}  // namespace

// Runs in a fixed order: qelctl's special options are picked out by hand, the commands are
// declared, the two completion modes answer and leave, then the rest is parsed, files named "-"
// are taken from standard input, and the chosen command runs inside a session. The session is
// closed before standard output is, and a failure of either turns a status of 0 into 1.
int main(int argc, char** argv) {
    // "--simulate" takes an optional value, which would swallow the command
    // name after it: take it out before the parser sees the arguments.
    bool simulate = false;
    std::string simulateText;
    // "--completion SHELL" prints the shell's completion script; it is not
    // listed in --help and needs no command after it.
    std::string completion;
    // Only the first --completion is taken. A second one lands in args, which this mode never
    // parses.
    bool wantsCompletion = false;
    bool completeSides = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // From "--" on, the words go to the parser untouched, the "--" included, so a file that is
        // named like one of the options below can still be given.
        if (arg == "--") {
            for (; i < argc; ++i) args.push_back(argv[i]);
            break;
        }
        if (arg == "--simulate") {
            simulate = true;
            // The last --simulate counts: a plain one drops the text of an earlier
            // "--simulate=DEVICES".
            simulateText.clear();
        } else if (arg.rfind("--simulate=", 0) == 0) {
            simulate = true;
            // 11 is the length of "--simulate=", and 13 further down that of "--completion=".
            simulateText = arg.substr(11);
        } else if (arg == "--completion" && !wantsCompletion) {
            wantsCompletion = true;
            // The increment consumes the shell's name, so it does not reach args as a stray word.
            if (i + 1 < argc) completion = argv[++i];
        } else if (arg.rfind("--completion=", 0) == 0 && !wantsCompletion) {
            wantsCompletion = true;
            completion = arg.substr(13);
        } else if (arg == "--complete-sides") {
            // What a diff side completes to; the completion scripts ask.
            completeSides = true;
        } else {
            args.push_back(arg);
        }
    }
    std::reverse(args.begin(), args.end());  // CLI11 takes them from the back

    // The parser writes straight into these fields, and several commands share one, such as file,
    // output or json. That works because a single command is accepted per run; what a field means
    // depends on that command.
    cli::Options o;
    CLI::App app("Configure Qel Zolts from a terminal or a script.", "qelctl");
    app.footer(std::string(Footer) + sim::SimulateHelp);
    app.set_version_flag("--version", "qelctl " QEL_VERSION_STRING);
    // Options of qelctl itself may also follow the command: "qelctl show --device 1".
    app.fallthrough();
    // The pointer is kept for the exclusion with --serial and for the later count, which tells
    // whether --device was given whatever value o.device holds.
    auto* deviceOption =
        app.add_option("--device", o.device, "index of the Zolt to work on (0-4, as `devices` lists them)")
            ->check(CLI::Range(0, 4));
    app.add_option("--serial", o.serial,
                   "the Zolt to work on by its serial number (hex, as `devices` lists it)")
        ->type_name("HEX")
        ->excludes(deviceOption);
    // Flags with a value are read as text: a number flag would take "=0" for
    // "not given". A wait is decimal seconds, nothing else.
    const CLI::Validator WholeSeconds(
        [](std::string& text) -> std::string {
            // A validator returns the complaint, or an empty string to accept.
            if (text.empty()) return "needs a number of seconds (0 to 86400)";
            // At most five characters, all of them digits, get past this, so std::stoi can neither
            // throw nor overflow, here or after parsing. "1.5" and "-3" are refused, and so is
            // "000010" for its length.
            if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
                return text + " is not a number of seconds (0 to 86400)";
            // Five digits still allow values up to 99999, so the upper limit needs a test of its
            // own.
            if (std::stoi(text) > 86400) return text + " is more than 86400 seconds";
            return {};
        },
        "SECONDS");
    // Each receives its flag's text and is turned into a number only after parsing, once the
    // flag's count shows that it was given.
    std::string waitText, convertText;
    // The number in braces is what CLI11 stores when the flag stands alone. As a flag it takes a
    // value only after "=", so in "--wait show" the word show remains the command.
    auto* waitOption = app.add_flag("--wait{" + std::to_string(cli::DefaultWaitSeconds) + "}", waitText,
                                    "wait for a Zolt another program has open, up to SECONDS (" +
                                        std::to_string(cli::DefaultWaitSeconds) +
                                        " without a number), instead of refusing it at once (--wait=SECONDS)")
                           ->check(WholeSeconds);
    // Exactly one command: none at all is a parse error, which is why the completion modes have to
    // return before the parse.
    app.require_subcommand(1, 1);

    // The order of these declarations also settles ties in NearestCommand. A new command needs its
    // declaration here, a branch where the commands are run, and an entry in the standard input
    // table if it reads a file.
    auto* devices = app.add_subcommand("devices", "list the connected Zolts, one line each");
    devices->add_flag("--json", o.json, "print one JSON document");
    auto* pull = app.add_subcommand("pull", "read the configuration and every file off the Zolt into FILE");
    pull->add_option("FILE", o.file, "the .qelconfig file to write ('-': standard output)")->required();
    auto* push = app.add_subcommand(
        "push", "write the configuration in FILE onto the Zolt (its files are erased and replaced)");
    push->add_option(
            "FILE", o.file,
            "the .qelconfig file or JSON document to read (a document is checked and written as `compose` writes it)")
        ->required();
    // Kept in a variable because --all and --json below each exclude it.
    auto* dryRun = push->add_flag(
        "--dry-run", o.dryRun,
        "send nothing that changes the Zolt: list how it differs from FILE (as `diff zolt FILE`), then the files push would erase and upload");
    push->add_flag(
            "--all", o.all,
            "push onto every connected Zolt, each on its own: one line per Zolt saying \"written\" or \"not written\", and the reasons on standard error; exit status 0 only when every Zolt was written, else that of the first that was not")
        ->excludes(dryRun);
    // May be combined with --all; the dispatch below treats that pair differently from --json
    // alone.
    push->add_flag(
            "--json", o.json,
            "print a JSON list with one object per Zolt: index, serial, result (the exit status) and message (not with --dry-run)")
        ->excludes(dryRun);
    auto* show =
        app.add_subcommand("show", "show the Zolt's configuration: settings, motors, files, actions");
    show->add_flag("--json", o.json, "print one JSON document");
    auto* inspect = app.add_subcommand("inspect", "show what a configuration file holds, without a device");
    inspect->add_option("FILE", o.file, "the .qelconfig file")->required();
    inspect->add_flag("--json", o.json, "print one JSON document, which `compose` turns back into the file");
    inspect
        ->add_option(
            "--files", o.filesDir,
            "with --json or -o: write the file contents into DIR (as NN-name.wav or NN-name.txt) and refer to them by path, instead of embedding them; with -o, DIR is taken relative to FILE's folder, otherwise relative to the current folder, where the printed document must then be kept for compose to find them")
        ->type_name("DIR");
    inspect
        ->add_option(
            "-o,--output", o.output,
            "write the JSON document into FILE instead of printing it (implies --json; '-': standard output)")
        ->type_name("FILE");
    inspect->add_option(
        "--model", o.model,
        "also import the file into an offline Zolt of this product code (e.g. 0x2701) and report whether its files fit");
    auto* compose = app.add_subcommand("compose", "write a configuration file from its JSON document");
    compose->add_option("JSON", o.file, "the document, as `inspect --json` prints it")->required();
    compose->add_option("OUT", o.output, "the .qelconfig file to write ('-': standard output)")->required();
    // Works like --wait: a plain --convert stands for 3, and a value has to follow "=", so the
    // flag cannot swallow the JSON or OUT name after it.
    auto* convertOption =
        compose
            ->add_flag(
                "--convert{3}", convertText,
                "convert content WAVs a Zolt cannot play as recorded (not mono, or not 11025 or 22050 Hz at 8 or 16 bits) as the window's Add Audio does, with this quality (--convert=QUALITY, 0-3 as for convert; 3 without a number), instead of refusing them")
            ->check(CLI::Range(0, 3));
    auto* validate = app.add_subcommand(
        "validate",
        "check a configuration file or a JSON document (as `inspect --json` prints it) without writing anything: every problem is listed with its place, exit status 8 when there is any");
    validate->add_option("FILE", o.file, "the .qelconfig file or JSON document")->required();
    auto* diff = app.add_subcommand(
        "diff",
        "compare two configurations, each a .qelconfig file, a JSON document or a connected Zolt: settings, actions and files that differ, one line each; exit status 0 when they are the same, 1 when they differ, 66 when one cannot be read");
    diff->add_option(
            "A", o.file,
            "the first: a .qelconfig file, a JSON document, or a Zolt: 'zolt' (the one --device or --serial choose), 'zolt:N' (one digit: its index), 'zolt:SERIAL' (hex); write ./zolt for a file of that name")
        ->type_name("SIDE")
        ->required();
    // Here o.output names something to read, unlike in the other commands, so diff has two entries
    // in the standard input table.
    diff->add_option("B", o.output, "the second, in the same forms")->type_name("SIDE")->required();
    auto* quickref =
        app.add_subcommand("quickref", "write the quick reference (XML) of a configuration file");
    quickref->add_option("FILE", o.file, "the .qelconfig file")->required();
    quickref->add_option("OUT", o.output, "the XML file to write ('-': standard output)")->required();
    auto* convert = app.add_subcommand("convert", "convert an audio file into the Zolt's WAV format");
    convert->add_option("IN", o.file, "any audio file SoX reads")->required();
    convert->add_option("OUT", o.output, "the WAV file to write ('-': standard output)")->required();
    // Separate from compose's --convert, which ends up in o.convertQuality; this one shows the
    // default of o.quality in the help.
    convert
        ->add_option("--quality", o.quality,
                     "0: 11025 Hz 8 bits, 1: 22050 Hz 8 bits, 2: 11025 Hz 16 bits, 3: 22050 Hz 16 bits")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    auto* firmware = app.add_subcommand("firmware", "install a firmware image on the Zolt and restart it");
    firmware->add_option("IMAGE", o.file, "the firmware image file")->required();
    auto* checkFirmware = app.add_subcommand(
        "check-firmware",
        "ask the update server for newer firmware; exit status 0 when the Zolt is up to date, 10 when an update is available, 69 when the server cannot be reached");
    checkFirmware->add_flag("--json", o.json,
                            "print one JSON document: status, current and latest version, message");
    auto* get = app.add_subcommand(
        "get", "print settings of the Zolt, one JSON value a line, by their names in `show --json`");
    // items collects one or more words. set uses the same field for its KEY=VALUE pairs.
    get->add_option("KEY", o.items, "a setting: e.g. bassLevel, startupBrightness[2], motors[1].acceleration")
        ->type_name("KEY")
        ->required();
    auto* set = app.add_subcommand(
        "set",
        "change settings of the Zolt by their names in `show --json`; all are checked before anything is written, then saved as the window saves its changes");
    set->add_option(
           "KEY=VALUE", o.items,
           "a setting and its value: a number, true or false, or a JSON list (e.g. bassLevel=-3, statusLedOn=false, motors[0].maxSpeed=200)")
        ->type_name("KEY=VALUE")
        ->required();
    set->add_flag(
        "--json", o.json,
        "print a JSON list with one object for the Zolt: index, serial, result (the exit status) and message");
    auto* rename = app.add_subcommand("rename", "give the Zolt a new name (up to 24 bytes)");
    rename->add_option("NAME", o.name, "the new name")->type_name("NAME")->required();
    rename->add_flag(
        "--json", o.json,
        "print a JSON list with one object for the Zolt: index, serial, result (the exit status) and message");

    // Answers before anything is parsed, so no command is needed and other words on the line are
    // ignored.
    if (completeSides) {
        // The Zolt forms of a diff side, with the connected Zolts' indices and
        // serial numbers; the completion then adds file names.
        cli::Session session;
        std::string error;
        // Simulation has to be set up before the search for devices, so that the simulated Zolts
        // are the ones listed.
        if (simulate && !session.Simulate(simulateText, error)) return cli::UsageFail("", error);
        std::printf("zolt\n");
        const int count = DiscoverDevices(ListOnly);
        // Indices come first, then serial numbers in upper-case hex: a single Zolt with serial
        // 0xAB12 gives "zolt", "zolt:0" and "zolt:AB12".
        for (int i = 0; i < count; ++i) std::printf("zolt:%d\n", i);
        for (int i = 0; i < count; ++i)
            std::printf("zolt:%X\n", static_cast<uint32_t>(CommandChannel.slots[i].serial));
        // Only after the loop above, which still reads the serial numbers from the slots.
        CloseAllDevices();
        session.Close(error);
        return 0;
    }

    // Has to stand after the declarations, because the script is built from the commands and
    // options that app knows by now.
    if (wantsCompletion) {
        cli::Shell shell;
        if (!cli::ParseShell(completion, shell))
            return cli::UsageFail("", "--completion takes bash, zsh or fish");
        // get and set complete the setting names; a diff side the Zolts.
        std::vector<std::string> keys, assignments;
        // Each name is offered bare for get and with "=" for set: bassLevel gives "bassLevel" and
        // "bassLevel=".
        for (const std::string& key : cli::SettingNames()) {
            keys.push_back(key);
            assignments.push_back(key + "=");
        }
        // --simulate is passed separately because app never learns of it: the loop at the top
        // takes it out. KEY, KEY=VALUE and SIDE are the type names given to the arguments above,
        // so both places must spell them alike.
        const std::string script = cli::CompletionScript(
            app, "qelctl", shell,
            {{"--simulate", "work on simulated Zolts instead of USB devices (--simulate=DEVICES)", true}},
            {{"KEY", keys, ""}, {"KEY=VALUE", assignments, ""}, {"SIDE", {}, "--complete-sides", true}});
        // fputs may only fill the buffer, so a full disk can show up no earlier than the flush.
        if (std::fputs(script.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            return cli::Fail(1, std::string("cannot write standard output: ") + std::strerror(errno));
        return 0;
    }

    // The copy keeps the reversed order, which CommandWord expects.
    const std::vector<std::string> given = args;  // parse takes them
    // "--wait=" with nothing after it would stand for the flag alone.
    for (const std::string& arg : given) {
        if (arg == "--") break;
        if (arg == "--wait=") return cli::UsageFail("", "--wait= needs a number of seconds (0 to 86400)");
    }
    // CLI11 reports requests for help and the version as exceptions too. Their types derive from
    // ParseError, so their handlers must stand before the general one, or "--help" would end as a
    // usage error.
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line that says what is wrong and where to read more.
        const CLI::App* failed = nullptr;
        // Without a filter this yields the commands the parser recognised. If there is none,
        // failed stays null and the mistake is sought in the command word.
        for (const CLI::App* sub : app.get_subcommands()) failed = sub;
        std::string message = e.what();
        if (!failed) {
            // A word where the command belongs that is none: the nearest command.
            const std::string word = CommandWord(given);
            // Other mistakes, such as a missing command, keep the parser's message. For "--device
            // 1 shwo" the result is "'shwo' is not a qelctl command; did you mean 'show'?".
            if (!word.empty() && !IsCommand(app, word)) {
                message = "'" + word + "' is not a qelctl command";
                if (const std::string near = NearestCommand(app, word); !near.empty())
                    message += "; did you mean '" + near + "'?";
            }
        }
        // Parser messages can span lines, and this keeps the complaint on one, followed by the
        // line that points to the help.
        for (char& c : message)
            if (c == '\n') c = ' ';
        const std::string help = failed ? "qelctl " + failed->get_name() + " --help" : "qelctl --help";
        std::fprintf(stderr, "qelctl: %s\nsee '%s'\n", message.c_str(), help.c_str());
        return cli::UsageError;
    }

    // A flag with a value stands at its value only when it was given.
    o.waitSeconds = waitOption->count() ? std::stoi(waitText) : -1;
    // -1 means not given, since 0 is a real quality. The count is asked first because std::stoi
    // throws on empty text.
    o.convertQuality = convertOption->count() ? std::stoi(convertText) : -1;
    // Checked by hand after the parse, as --all belongs to push while the other two belong to
    // qelctl itself.
    if (push->parsed() && o.all && (deviceOption->count() > 0 || !o.serial.empty()))
        return cli::UsageFail("push",
                              "--all works on every connected Zolt and takes no --device or --serial");

    // A file named "-" that a command reads is standard input.
    int inputStatus = 0;
    // Lists the arguments that are read. Where "-" names an output it means standard output, so
    // those are left out. After the first failure the remaining entries are skipped, and the
    // command does not run.
    for (auto [command, path] : {std::pair{push, &o.file},
                                 {inspect, &o.file},
                                 {compose, &o.file},
                                 {validate, &o.file},
                                 {diff, &o.file},
                                 {diff, &o.output},
                                 {quickref, &o.file},
                                 {convert, &o.file},
                                 {firmware, &o.file}})
        if (command->parsed() && *path == "-" && inputStatus == 0)
            inputStatus = cli::CopyStandardInput(*path);
    // diff gives one status for a side it cannot read, whatever the reason.
    if (diff->parsed() && inputStatus != 0 && inputStatus != cli::UsageError) inputStatus = cli::NoInput;

    // Holds until a branch below sets the outcome.
    int status = cli::UsageError;
    {
        // The inner block ends the session's life before standard output is closed further down.
        cli::Session session;
        std::string error;
        // A failed input skips the command but still reaches the Close below.
        if (inputStatus) {
            status = inputStatus;
        } else if (simulate && !session.Simulate(simulateText, error)) {
            // The option's messages name it already.
            status = cli::UsageFail("", error);
        } else {
            // One command was parsed, so just one of the tests below holds, and its result becomes
            // the status.
            if (devices->parsed()) status = cli::Devices(session, o);
            if (pull->parsed()) status = cli::Pull(session, o);
            session.setWait(o.waitSeconds);
            // With --json the outcome is a document on standard output, and
            // push --all makes one object per Zolt itself.
            const bool reported = o.json && !o.all;
            if (push->parsed())
                status = reported ? cli::ReportedAsJson(o, cli::Push, session) : cli::Push(session, o);
            if (get->parsed()) status = cli::Get(session, o);
            if (set->parsed())
                status = reported ? cli::ReportedAsJson(o, cli::Set, session) : cli::Set(session, o);
            if (rename->parsed())
                status = reported ? cli::ReportedAsJson(o, cli::Rename, session) : cli::Rename(session, o);
            if (show->parsed()) status = cli::Show(session, o);
            if (firmware->parsed()) status = cli::Firmware(session, o);
            if (checkFirmware->parsed()) status = cli::CheckFirmware(session, o);
            // inspect, compose, validate, quickref and convert get no session, as they work
            // without a connected Zolt. diff gets one because a side may be a Zolt.
            if (inspect->parsed()) status = cli::Inspect(o);
            if (compose->parsed()) status = cli::Compose(o);
            if (validate->parsed()) status = cli::Validate(o);
            if (diff->parsed()) status = cli::Diff(session, o);
            if (quickref->parsed()) status = cli::QuickRef(o);
            if (convert->parsed()) status = cli::Convert(o);
        }
        // The Zolts are let go; simulated ones write what changed on them,
        // and a command whose result could not be kept has failed.
        if (!session.Close(error)) {
            // Prints the reason. The command's own failure status, if it has one, is kept, because
            // it says more than the general 1.
            cli::Fail(1, error);
            if (status == 0) status = 1;
        }
    }
    // Stands after the commands because they may still read what came from standard input.
    cli::CloseStandardInput();
    // What went to standard output must have arrived: a full disk or a
    // closed file is a failure, not a half document reported as success.
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    // Saved at once, because the fclose below may overwrite errno.
    const int flushError = errno;
    // fclose stands first in the condition so that it runs even after a failed flush; an error it
    // reports counts as lost output too.
    if (std::fclose(stdout) != 0 || !flushed) {
        // After a good flush the error came from fclose and errno is current; otherwise the saved
        // value is the one that tells the reason.
        cli::Fail(
            1, std::string("cannot write standard output: ") + std::strerror(flushed ? errno : flushError));
        // An earlier status stays: a diff that found differences still ends with 1, a failed
        // command with its own code.
        if (status == 0) status = 1;
    }
    return status;
}
