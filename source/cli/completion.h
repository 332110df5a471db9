// Shell completion scripts for qelctl, made from the command line parser's
// own definitions, so that a new command or option completes as soon as it
// exists.
//
// What a value completes to follows from the option as it is defined:
// - a flag takes no value;
// - a positional argument of the default type name (TEXT) or FILE, and an
//   option whose type name is FILE, complete file names;
// - type name DIR completes folder names;
// - a type name given a list of words (ValueWords) completes those words;
// - any other value (a number, a product code, a positional with a type name
//   of its own such as KEY) completes nothing.
// Options and subcommands in the hidden group (an empty group name) are left
// out, as --help leaves them out.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

enum class Shell { Bash, Zsh, Fish };

// "bash", "zsh" or "fish"; false for anything else.
bool ParseShell(const std::string& name, Shell& shell);

// An option the program handles before the parser sees the command line
// (such as --simulate[=...]), to be completed beside the parser's own.
struct ExtraOption {
    std::string name;         // "--simulate"
    std::string description;  // one line
    bool attachedValue;       // takes an optional value after '=' in the same word
};

// The words a positional of this type name completes to: a fixed list, or
// the lines a run of the program with `arguments` prints (any --simulate of
// the command line being completed goes before them). A word ending in '='
// is completed without a space after it.
struct ValueWords {
    std::string typeName;  // "KEY"
    std::vector<std::string> words;
    std::string arguments;  // e.g. "--complete-sides"; empty: the words
    bool files = false;     // file names too
};

// The completion script for the program `program` whose command line `app`
// parses.
std::string CompletionScript(const CLI::App& app, const std::string& program, Shell shell,
                             const std::vector<ExtraOption>& extras = {},
                             const std::vector<ValueWords>& values = {});

}  // namespace cli
