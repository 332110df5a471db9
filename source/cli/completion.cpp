/*
 * Turns the command definitions of a CLI11 App into a completion script for bash, zsh or fish.
 * CompletionScript first reduces the App and its direct subcommands to plain CommandInfo records,
 * then hands them to one writer per shell, which prints them as shell text. The records point into
 * the caller's ValueWords list, so that list must stay in place until the script is written. Text
 * passes through the quoting helper of its shell on the way out; zsh needs two layers, one for its
 * spec syntax and one for the shell.
 */
#include "cli/completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

namespace cli {
namespace {

// What the shell offers for a value. None marks a flag without a value; Text takes a value but
// gets no suggestions; Words takes its suggestions from a ValueWords entry.
enum class ValueKind { None, Text, File, Directory, Words };

// An option as the writers need it. The names keep their dashes, by which the writers tell long
// names from short ones.
struct OptionInfo {
    std::vector<std::string> names;  // "-h", "--help"
    std::string description;
    ValueKind value = ValueKind::None;
    bool attached = false;  // the value only after '=' and optional
};

// An argument without an option name. Its place in CommandInfo::positionals is its place on the
// command line.
struct PositionalInfo {
    std::string name;
    ValueKind value = ValueKind::Text;
    // Takes more than one value, so the shells go on offering for it after the first.
    bool repeats = false;
    // Points into the caller's list, not to a copy; null unless a type name matched.
    const ValueWords* words = nullptr;  // ValueKind::Words
};

// The program or one of its commands, free of CLI11 types, so that the three writers work from the
// same data.
struct CommandInfo {
    std::string name;  // empty: the program itself
    std::string description;
    std::vector<OptionInfo> options;
    std::vector<PositionalInfo> positionals;
};

// One line of a description: completion menus show a line, not a paragraph.
std::string OneLine(const std::string& text) {
    std::string line;
    // A space is held back until the next visible character. White space at the start is dropped
    // because the line is still empty, and at the end because nothing follows to write it: " Reads
    // a\n  file. " becomes "Reads a file.".
    bool space = false;
    for (char c : text) {
        // The cast matters: isspace is undefined for a negative char, which a UTF-8 byte can be.
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !line.empty();
            continue;
        }
        if (space) line.push_back(' ');
        space = false;
        line.push_back(c);
    }
    return line;
}

// Judges by the option's type name, compared whole, so a name with anything added to it counts as
// Text. Words is not given here; Describe sets it afterwards, over the result of this function.
ValueKind KindOf(const CLI::Option& option) {
    if (option.get_items_expected_max() == 0) return ValueKind::None;  // a flag
    const std::string type = option.get_type_name();
    if (type == "DIR") return ValueKind::Directory;
    if (type == "FILE") return ValueKind::File;
    // A purely positional argument of the plain type TEXT is taken for a file name. An option of
    // the same type, such as one with a "--" name, falls through to Text.
    if (option.get_positional() && !option.nonpositional() && type == "TEXT") return ValueKind::File;
    return ValueKind::Text;
}

// Collects what one App shows in its help. Subcommands are not followed here; Subcommands calls
// this once for each of them. `top` leaves the name empty, which marks the program itself for
// BashSpec.
CommandInfo Describe(const CLI::App& app, bool top, const std::vector<ValueWords>& values) {
    CommandInfo command;
    if (!top) command.name = app.get_name();
    command.description = OneLine(app.get_description());
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) continue;  // hidden
        // An argument with both an option name and a positional name is listed as an option only.
        if (option->nonpositional()) {
            OptionInfo info;
            // CLI11 keeps the names without their dashes, so they are put back here.
            for (const std::string& s : option->get_snames()) info.names.push_back("-" + s);
            for (const std::string& l : option->get_lnames()) info.names.push_back("--" + l);
            info.description = OneLine(option->get_description());
            info.value = KindOf(*option);
            command.options.push_back(info);
        } else {
            PositionalInfo info;
            info.name = option->get_name();
            info.value = KindOf(*option);
            info.repeats = option->get_items_expected_max() > 1;
            // A type name found in `values` overrides what KindOf said, so a positional can have
            // its own word list. The reference is needed: the address kept below must be that of
            // the list's element. If two entries share a type name, the later one wins.
            for (const ValueWords& v : values)
                if (v.typeName == option->get_type_name()) {
                    info.value = ValueKind::Words;
                    info.words = &v;
                }
            command.positionals.push_back(info);
        }
    }
    return command;
}

// The visible commands one level below the program. CLI11 hides a subcommand whose group is empty,
// so the filter leaves those out.
std::vector<CommandInfo> Subcommands(const CLI::App& app, const std::vector<ValueWords>& values) {
    std::vector<CommandInfo> commands;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); }))
        commands.push_back(Describe(*sub, false, values));
    return commands;
}

// A function name made of the program's name.
std::string Identifier(const std::string& program) {
    // Replaces what may not stand in a shell function name: "my-tool" becomes "my_tool". The
    // callers put "_" in front, so a name that starts with a digit works too.
    std::string id;
    for (char c : program) id.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return id;
}

// Text in single quotes for bash and zsh.
std::string Quoted(const std::string& text) {
    // Nothing can be escaped inside single quotes in these shells. A quote therefore closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Text in single quotes for fish, where a backslash escapes ' and \.
std::string FishQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Unlike in Quoted, the string stays open: it's becomes 'it\'s'.
        if (c == '\'' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "'";
}

// Joins with single spaces and quotes nothing. The shells split the result at white space again,
// so a word must not contain any.
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// ---------------------------------------------------------------------------
// bash

const char* const BashBody = R"(
@@() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}
    # bash splits "--option=value" into three words at the '='.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    local @_options @_file_options @_dir_options @_text_options @_positionals @_repeats @_values @_files
    local command= given=0 i word
    @_spec ''
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        if [[ $word == = || $word == : ]]; then
            (( i += 1 ))  # and the value after it
            continue
        fi
        if [[ $word == -* ]]; then
            if [[ " $@_file_options $@_dir_options $@_text_options " == *" $word "* &&
                  ${COMP_WORDS[i+1]} != = ]]; then
                (( i += 1 ))
            fi
            continue
        fi
        if [[ -z $command ]]; then
            command=$word
            @_spec "$command"
        else
            (( given += 1 ))
        fi
    done

    COMPREPLY=()
    if [[ $prev == -* ]]; then
        if [[ " $@_file_options " == *" $prev "* ]]; then @_paths -f; return 0; fi
        if [[ " $@_dir_options " == *" $prev "* ]]; then @_paths -d; return 0; fi
        if [[ " $@_text_options " == *" $prev "* ]]; then return 0; fi
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$@_options" -- "$cur")
        return 0
    fi
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$@_commands" -- "$cur")
        return 0
    fi
    local kinds=($@_positionals) kind=
    if (( given < ${#kinds[@]} )); then
        kind=${kinds[given]}
    elif (( ${#kinds[@]} > 0 )) && [[ -n $@_repeats ]]; then
        kind=${kinds[${#kinds[@]}-1]}
    fi
    case $kind in
        file) @_paths -f ;;
        dir) @_paths -d ;;
        text) ;;
        words) @_words ;;
        *) mapfile -t COMPREPLY < <(compgen -W "$@_options" -- "$cur") ;;
    esac
    return 0
}

# The words of a positional (@_values: the words, or the arguments that make
# the program print them). bash splits words at ':', so the whole word is put
# together, matched, and given back without what stands before the cursor's part.
@_words() {
    local full= at=$COMP_CWORD list word
    while (( at > 1 )) && [[ ${COMP_WORDS[at]} == : || ${COMP_WORDS[at-1]} == : ]]; do
        (( at -= 1 ))
    done
    for (( ; at <= COMP_CWORD; at++ )); do full+=${COMP_WORDS[at]}; done
    if [[ $@_values == --* ]]; then
        local simulate=()
        for word in "${COMP_WORDS[@]}"; do [[ $word == --simulate* ]] && simulate=("$word"); done
        list=$(@@_program "${simulate[@]}" $@_values 2>/dev/null)
    else
        list=$@_values
    fi
    mapfile -t COMPREPLY < <(compgen -W "$list" -- "$full")
    if [[ -n $@_files ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- "$full")
    fi
    # What bash took for the words before the current one.
    local before=${full%"$cur"}
    if [[ -n $before ]]; then
        local k
        for k in "${!COMPREPLY[@]}"; do COMPREPLY[k]=${COMPREPLY[k]#"$before"}; done
    fi
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
}

@_paths() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
}

complete -F @@ )";

// Replaces every occurrence of `from`, which must not be empty, or the search would match
// everywhere and not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. ZshScript replaces ":" by "\:", which holds a
    // colon itself; looking from the same place again would find it forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Writes one arm of the script's case statement, which fills the variables that the functions in
// BashBody read. The variable names here and there must agree.
void BashSpec(std::ostringstream& out, const CommandInfo& command, const std::string& id,
              const std::vector<std::string>& commandNames) {
    std::vector<std::string> all, files, dirs, texts, kinds;
    std::string values;
    bool repeats = false, valueFiles = false;
    for (const OptionInfo& o : command.options) {
        for (const std::string& name : o.names) {
            all.push_back(name);
            if (o.value == ValueKind::File) files.push_back(name);
            if (o.value == ValueKind::Directory) dirs.push_back(name);
            // The script skips the word after any option in these three lists, as its value. An
            // option with an attached value stays out, because the word after it is an argument of
            // its own.
            if (o.value == ValueKind::Text && !o.attached) texts.push_back(name);
        }
    }
    for (const PositionalInfo& p : command.positionals) {
        // The script counts the positionals already typed and uses that count as an index into
        // this list, so it needs one entry for each, in order.
        kinds.push_back(p.value == ValueKind::File        ? "file"
                        : p.value == ValueKind::Directory ? "dir"
                        : p.value == ValueKind::Words     ? "words"
                                                          : "text");
        if (p.words) {
            // One variable carries either the words or the arguments that make the program print
            // them. The script tells them apart by a leading "--", so the arguments must start
            // with it and the first word must not.
            values = p.words->arguments.empty() ? Joined(p.words->words) : p.words->arguments;
            valueFiles = p.words->files;
        }
        // The last positional decides, since the script repeats the last kind once the typed
        // arguments outnumber the list.
        repeats = p.repeats;
    }
    // The program itself has an empty name and gets the arm ''. The script loads that arm first,
    // then the one of the command it finds on the line. Only the first sets the command names, and
    // the other arms leave them alone.
    out << "        " << Quoted(command.name) << ")\n";
    if (command.name.empty())
        out << "            " << id << "_commands=" << Quoted(Joined(commandNames)) << "\n";
    out << "            " << id << "_options=" << Quoted(Joined(all)) << "\n";
    out << "            " << id << "_file_options=" << Quoted(Joined(files)) << "\n";
    out << "            " << id << "_dir_options=" << Quoted(Joined(dirs)) << "\n";
    out << "            " << id << "_text_options=" << Quoted(Joined(texts)) << "\n";
    out << "            " << id << "_positionals=" << Quoted(Joined(kinds)) << "\n";
    // The script tests this for being non-empty, so "no" must be an empty string and not 0.
    out << "            " << id << "_repeats=" << (repeats ? "1" : "''") << "\n";
    out << "            " << id << "_values=" << Quoted(values) << "\n";
    out << "            " << id << "_files=" << (valueFiles ? "1" : "''") << "\n";
    out << "            ;;\n";
}

std::string BashScript(const CommandInfo& top, const std::vector<CommandInfo>& commands,
                       const std::string& program) {
    const std::string id = "_" + Identifier(program);
    std::vector<std::string> names;
    for (const CommandInfo& c : commands) names.push_back(c.name);
    std::ostringstream out;
    out << "# bash completion for " << program << "                  -*- shell-script -*-\n"
        << "# Made by `" << program << " --completion bash` from " << program
        << "'s own command definitions.\n\n"
        << "# The options of a command (of the program itself for ''), those of them\n"
        << "# that take a file, a folder or another value, and its positionals.\n"
        << id << "_spec() {\n"
        << "    case $1 in\n";
    BashSpec(out, top, id, names);
    for (const CommandInfo& c : commands) BashSpec(out, c, id, names);
    // The arm for an unknown command clears the variables. Otherwise the program's own options,
    // loaded just before, would be offered as those of the command.
    out << "        *)\n";
    for (const char* v : {"_options", "_file_options", "_dir_options", "_text_options", "_positionals",
                          "_repeats", "_values", "_files"})
        out << "            " << id << v << "=\n";
    out << "            ;;\n"
        << "    esac\n"
        << "}\n";
    // "@@_program" must go first, because it contains both other marks. For a program called tool
    // it becomes "tool", "@@" becomes "_tool" and "@_options" becomes "_tool_options". The body
    // ends in an unfinished complete command, which the program's name closes.
    out << Replace(Replace(Replace(BashBody, "@@_program", program), "@@", id), "@_", id + "_") << program
        << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------
// zsh

// Text inside an _arguments spec's [description] or :message:.
std::string ZshSpecText(const std::string& text) {
    // These characters separate the fields of a spec, so text takes a backslash before them: "a:b
    // [c]" becomes "a\:b \[c\]". The caller quotes the whole spec for the shell afterwards.
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string ZshAction(ValueKind kind) {
    switch (kind) {
        case ValueKind::File:
            return "_files";
        case ValueKind::Directory:
            return "_files -/";
        default:
            // To _arguments, a single space as the action means that a value is expected but
            // nothing is offered for it. It shows the message only.
            return " ";
    }
}

void ZshOptionSpecs(std::ostringstream& out, const std::vector<OptionInfo>& options,
                    const std::string& indent) {
    for (const OptionInfo& o : options) {
        // Each name gets a spec of its own. The list in front, such as "(-o --output)", stops zsh
        // from offering one name once another is on the line.
        const std::string exclusive = o.names.size() > 1 ? "(" + Joined(o.names) + ")" : "";
        for (const std::string& name : o.names) {
            std::string spec = exclusive + name;
            const bool longName = name.rfind("--", 0) == 0;
            // The mark says where the value may stand: "=-" only after '=' in the same word, "="
            // there or in the next word, "+" directly behind a short name or in the next word. A
            // file option thus gives "--output=[...]:output:_files" and "-o+[...]:o:_files".
            if (o.attached)
                spec += "=-";
            else if (o.value != ValueKind::None && longName)
                spec += "=";
            else if (o.value != ValueKind::None)
                spec += "+";
            spec += "[" + ZshSpecText(o.description) + "]";
            if (o.value != ValueKind::None) {
                // The name without its dashes serves as the message. A name made of dashes alone
                // would make substr throw.
                std::string message = name.substr(name.find_first_not_of('-'));
                // Two colons make the value optional, one makes it required.
                spec += (o.attached ? "::" : ":") + ZshSpecText(message) + ":" + ZshAction(o.value);
            }
            // Each line ends in a continuation, so the caller must write something after the last
            // one.
            out << indent << Quoted(spec) << " \\\n";
        }
    }
}

// True when every word awaits a value, as in KEY=. The shell should then add no space after the
// word. An empty list gives false, although all_of alone would say true.
bool EndsInEquals(const ValueWords& v) {
    return !v.words.empty() && std::all_of(v.words.begin(), v.words.end(), [](const std::string& w) {
        return !w.empty() && w.back() == '=';
    });
}

// The action that offers a positional's words: each word quoted (a setting
// name holds brackets, which zsh would take for a pattern), or the lines the
// program prints, with the --simulate of the command line.
std::string ZshWordsAction(const ValueWords& v, const std::string& program) {
    // In the zsh text, (f) splits the program's output into lines, (z) splits the command line
    // into words, and (M) with :# keeps those that match --simulate*. The braces make _arguments
    // run the action as code.
    if (!v.arguments.empty())
        return "{compadd -- ${(f)\"$(" + program + " ${(M)${(z)BUFFER}:#--simulate*} " + v.arguments +
               " 2>/dev/null)\"}" + (v.files ? "; _files" : "") + "}";
    std::string action = std::string("{compadd") + (EndsInEquals(v) ? " -S ''" : "") + " --";
    for (const std::string& w : v.words) action += " " + Quoted(w);
    return action + "}";
}

void ZshPositionalSpecs(std::ostringstream& out, const std::vector<PositionalInfo>& positionals,
                        const std::string& indent, const std::string& program) {
    for (size_t i = 0; i < positionals.size(); ++i) {
        const PositionalInfo& p = positionals[i];
        // zsh counts positionals from 1. A repeating one gets "*", which covers all the remaining
        // arguments.
        const std::string place = p.repeats ? "*" : std::to_string(i + 1);
        const std::string action = p.words ? ZshWordsAction(*p.words, program) : ZshAction(p.value);
        out << indent << Quoted(place + ":" + ZshSpecText(p.name) + ":" + action) << " \\\n";
    }
}

std::string ZshScript(const CommandInfo& top, const std::vector<CommandInfo>& commands,
                      const std::string& program) {
    const std::string id = "_" + Identifier(program);
    std::ostringstream out;
    out << "#compdef " << program << "\n"
        << "# zsh completion for " << program << ". Made by `" << program << " --completion zsh` from "
        << program << "'s\n# own command definitions.\n\n"
        << id << "() {\n"
        << "    local curcontext=$curcontext state state_descr line ret=1\n"
        << "    typeset -A opt_args\n"
        << "    _arguments -C \\\n";
    ZshOptionSpecs(out, top.options, "        ");
    // The first argument leads to the state "command" and the rest to "argument", which the case
    // statement then handles. The double colon in '*::' cuts $words down to the remaining
    // arguments, so $words[1] is the command's name there.
    out << "        ': :->command' \\\n"
        << "        '*:: :->argument' && ret=0\n"
        << "    case $state in\n"
        << "        (command)\n"
        << "            local -a commands\n"
        << "            commands=(\n";
    // _describe splits each entry at its first bare colon, so colons in the name are escaped and
    // those in the description can stay.
    for (const CommandInfo& c : commands)
        out << "                " << Quoted(Replace(c.name, ":", "\\:") + ":" + c.description) << "\n";
    out << "            )\n"
        << "            _describe -t commands " << Quoted(program + " command") << " commands && ret=0\n"
        << "            ;;\n"
        << "        (argument)\n"
        << "            curcontext=${curcontext%:*:*}:" << program << "-$words[1]:\n"
        << "            case $words[1] in\n";
    for (const CommandInfo& c : commands) {
        out << "                (" << Quoted(c.name) << ")\n"
            << "                    _arguments \\\n";
        // This inner _arguments sees the words from the command on, so the positionals of each
        // command count from 1 again.
        ZshOptionSpecs(out, c.options, "                        ");
        ZshPositionalSpecs(out, c.positionals, "                        ", program);
        out << "                        && ret=0\n"
            << "                    ;;\n";
    }
    // The ending lets the file work in two ways. Autoloaded as a completion function, it finds its
    // own name on top of the function stack and completes at once; sourced, it registers the
    // function with compdef.
    out << "            esac\n"
        << "            ;;\n"
        << "    esac\n"
        << "    return ret\n"
        << "}\n\n"
        << "if [[ $funcstack[1] == " << id << " ]]; then\n"
        << "    " << id << " \"$@\"\n"
        << "else\n"
        << "    compdef " << id << " " << program << "\n"
        << "fi\n";
    return out.str();
}

// ---------------------------------------------------------------------------
// fish

void FishOptions(std::ostringstream& out, const std::string& program, const std::string& condition,
                 const std::vector<OptionInfo>& options) {
    // One complete command covers all names of an option. fish wants them without dashes, long
    // ones after -l and short ones after -s.
    for (const OptionInfo& o : options) {
        out << "complete -c " << program << " -n " << FishQuoted(condition);
        for (const std::string& name : o.names) {
            if (name.rfind("--", 0) == 0)
                out << " -l " << name.substr(2);
            else
                out << " -s " << name.substr(1);
        }
        switch (o.value) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                // The script turns file names off for the whole program; -F turns them on again
                // here, and -r says that a value must follow.
                out << " -r -F";
                break;
            case ValueKind::Directory:
                out << " -x -a '(__fish_complete_directories)'";
                break;
            case ValueKind::Text:
            case ValueKind::Words:
                // -x requires a value and offers no files. An attached value may be missing, so
                // requiring one would make fish take the next word for it.
                if (!o.attached) out << " -x";
                break;
        }
        out << " -d " << FishQuoted(o.description) << "\n";
    }
}

std::string FishScript(const CommandInfo& top, const std::vector<CommandInfo>& commands,
                       const std::string& program) {
    std::vector<std::string> names;
    for (const CommandInfo& c : commands) names.push_back(c.name);
    // Holds until one of the command names is on the line. Up to then fish offers the program's
    // options and the commands, afterwards those of the command.
    const std::string noCommand = "not __fish_seen_subcommand_from " + Joined(names);
    std::ostringstream out;
    out << "# fish completion for " << program << ". Made by `" << program << " --completion fish` from "
        << program << "'s\n# own command definitions.\n\n"
        << "# No file names unless an argument is a file.\n"
        << "complete -c " << program << " -f\n\n";
    FishOptions(out, program, noCommand, top.options);
    for (const CommandInfo& c : commands)
        out << "complete -c " << program << " -n " << FishQuoted(noCommand) << " -a " << FishQuoted(c.name)
            << " -d " << FishQuoted(c.description) << "\n";
    for (const CommandInfo& c : commands) {
        const std::string condition = "__fish_seen_subcommand_from " + c.name;
        out << "\n";
        FishOptions(out, program, condition, c.options);
        const bool files = std::any_of(c.positionals.begin(), c.positionals.end(),
                                       [](const PositionalInfo& p) { return p.value == ValueKind::File; });
        const bool dirs =
            std::any_of(c.positionals.begin(), c.positionals.end(),
                        [](const PositionalInfo& p) { return p.value == ValueKind::Directory; });
        // The condition knows the command but not which positional is being typed. One file
        // positional is therefore enough to offer files for all of them, and files win over
        // folders, since -F lists both.
        if (files)
            out << "complete -c " << program << " -n " << FishQuoted(condition) << " -F\n";
        else if (dirs)
            out << "complete -c " << program << " -n " << FishQuoted(condition)
                << " -a '(__fish_complete_directories)'\n";
        for (const PositionalInfo& p : c.positionals) {
            if (!p.words) continue;
            // In the second form the parentheses are a fish command substitution. FishQuoted keeps
            // it from running while the script loads, so the program is asked at each completion,
            // with any --simulate option already typed.
            const std::string list = p.words->arguments.empty()
                                         ? Joined(p.words->words)
                                         : "(" + program +
                                               " (commandline -opc | string match -- '--simulate*') " +
                                               p.words->arguments + " 2>/dev/null)";
            out << "complete -c " << program << " -n " << FishQuoted(condition) << " -a " << FishQuoted(list)
                << (p.words->files ? " -F" : "") << "\n";
            // One list per command: the loop stops at the first positional that has words.
            break;
        }
    }
    return out.str();
}

}  // namespace

// Takes the exact lower-case names. For any other name it returns false and leaves `shell` as it
// was.
bool ParseShell(const std::string& name, Shell& shell) {
    if (name == "bash")
        shell = Shell::Bash;
    else if (name == "zsh")
        shell = Shell::Zsh;
    else if (name == "fish")
        shell = Shell::Fish;
    else
        return false;
    return true;
}

// The entry point. `program` is both the name the script completes and the command it runs to get
// word lists, so it must be callable under that name.
std::string CompletionScript(const CLI::App& app, const std::string& program, Shell shell,
                             const std::vector<ExtraOption>& extras, const std::vector<ValueWords>& values) {
    CommandInfo top = Describe(app, true, values);
    // The extra options join the program's own, after them, and are not added to any command. One
    // with a value takes it only after '=' and gets no suggestions for it.
    for (const ExtraOption& extra : extras) {
        OptionInfo info;
        info.names = {extra.name};
        info.description = OneLine(extra.description);
        info.value = extra.attachedValue ? ValueKind::Text : ValueKind::None;
        info.attached = extra.attachedValue;
        top.options.push_back(info);
    }
    const std::vector<CommandInfo> commands = Subcommands(app, values);
    switch (shell) {
        case Shell::Bash:
            return BashScript(top, commands, program);
        case Shell::Zsh:
            return ZshScript(top, commands, program);
        case Shell::Fish:
            return FishScript(top, commands, program);
    }
    // Reached only with a Shell value outside the three cases; the script is then empty.
    return {};
}

}  // namespace cli
