# Prints what zsh offers when Tab is pressed after a command line, one match
# a line: an interactive zsh on a pseudo-terminal, with the completion
# functions in FOLDER first on its fpath.
#
#   zsh -f completeInZsh.zsh FOLDER 'command line'
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=$1 line=$2
zpty completing zsh -f -i
zpty -w completing "PROMPT=''; RPROMPT=''; fpath=(${(q)folder} \$fpath)"
zpty -w completing 'autoload -Uz compinit && compinit -u -D'
# Every match added is printed between markers that the echo of these lines
# cannot contain ("<qel""hit>" is echoed as typed); calls that only filter
# (-O, -A, -D) pass through.
zpty -w completing 'compadd() { if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi; local -a hits; builtin compadd -O hits "$@"; local m; for m in $hits; do print -r -- "<qel""hit>$m</qel""hit>"; done; builtin compadd "$@" }'
zpty -w completing 'finished() { print -r -- "<qel""done>" }; comppostfuncs=(finished)'
zpty -w completing 'bindkey "^I" complete-word'
zpty -n -w completing "$line"$'\t'
local out
zpty -r completing out '*<qeldone>*' || exit 3
zpty -d completing
print -r -- $out | grep -o '<qelhit>[^<]*</qelhit>' | sed -e 's/<qelhit>//' -e 's/<\/qelhit>//' | sort -u
