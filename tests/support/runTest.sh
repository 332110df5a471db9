#!/usr/bin/env bash
# Runs one test program the way CTest starts every test of this project:
#
#   runTest.sh [--display] PROGRAM [ARGUMENTS...]
#
# The program gets a scratch folder of its own as TMPDIR and XDG_RUNTIME_DIR,
# removed when it ends, so two test processes (two cases run side by side,
# or a developer's run beside CI) never meet in a file. With --display it also
# gets a virtual X server of its own, so GUI tests can run in parallel without
# taking each other's focus or pointer. Listing the tests needs neither.
set -uo pipefail

display=false
if [ "${1:-}" = "--display" ]; then
  display=true
  shift
fi
for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qel-test.XXXXXX") || exit 1
chmod 700 "$scratch"
server=""
locked=""
child=""
cleanup() {
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  [ -n "$locked" ] && rm -f "$locked"
  rm -rf "$scratch"
}
trap 'cleanup; exit 143' TERM INT HUP

if $display; then
  # Xvfb picks a free display number itself and writes it to the pipe once
  # it accepts connections.
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
  server=$!
  number=""
  read -r -t 30 number <"$scratch/display"
  if [ -z "$number" ]; then
    echo "runTest.sh: the virtual X server did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    cleanup
    exit 1
  fi
  # A server started with -displayfd leaves no lock file, so a server asked
  # for a fixed number elsewhere (xvfb-run, a developer's Xvfb :N) would take
  # this number as free, clear its socket path and knock the test's clients
  # off the display. The lock file an X server writes is claimed for ours.
  lock="/tmp/.X$number-lock"
  if (set -C; printf '%10d\n' "$server" >"$lock") 2>/dev/null; then
    locked="$lock"
  else
    echo "runTest.sh: $lock is held by another process; display :$number is shared" >&2
  fi
  export DISPLAY=":$number"
  # GTK's accessibility bridge would look for a session bus that a test's X
  # server does not have, and keeps allocations of its set-up until exit.
  export NO_AT_BRIDGE=1
fi

mkdir "$scratch/tmp" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime"
"$@" &
child=$!
wait "$child"
status=$?
child=""
cleanup
exit $status
