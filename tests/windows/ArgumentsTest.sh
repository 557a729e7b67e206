#!/usr/bin/env bash
# A usage error that quotes an argument beyond ASCII, as Windows gives it
# (in UTF-16): in a file, in the encoding redirected output is written in
# (the console's output code page, or Big5); on wine's own console in a
# tmux pane, as typed. `script` gives wine a terminal, so that there is a console whose
# code page chcp sets. Wine reads the Unix arguments in the locale's
# codeset, so the locale is one every system has, C.UTF-8: the line is in
# English (its Chinese form is the messages tests').
# Usage: ArgumentsTest.sh WINE GAME.exe WORKDIR
set -euo pipefail
wine=$1 game=$2 work=$3
mkdir -p "$work"
gameOnWindows="Z:$(realpath "$game")"
gameOnWindows=${gameOnWindows//\//\\}
argument='--東西'

failures=0
# The bytes of standard error, redirected to a file, after `chcp`.
check() {
  local locale=$1 codePage=$2 expected name=$4 given=${5:-$argument}
  expected=$(tr -d ' \n' <<<"$3")
  local err="$work/errors-$codePage-${#given}.txt"
  : >"$work/empty.in"
  local command
  # Standard output stays on the terminal: wine makes a console only for a
  # program with a terminal among its streams.
  command=$(printf 'env LC_ALL=%q %q cmd /c %q <%q 2>%q' "$locale" "$wine" \
    "chcp $codePage >nul & $gameOnWindows $given" "$work/empty.in" "$err")
  timeout 120 script -qec "$command" /dev/null >/dev/null </dev/null || true
  local actual
  actual=$(od -An -tx1 -v "$err" | tr -d ' \n')
  if [[ $actual == "$expected" ]]; then
    echo "$locale, code page $codePage: $name, as expected"
  else
    echo "$locale, code page $codePage: expected $name"
    echo "  expected: $expected"
    echo "  actual:   $actual"
    failures=$((failures + 1))
  fi
}
# "ninerooms: unrecognized option '--", the argument, "'" CR LF, then the hint.
english="6e696e65726f6f6d733a20756e7265636f676e697a6564206f7074696f6e20272d2d"
hint="0d0a54727920276e696e65726f6f6d73202d2d68656c70272e0d0a"
check C.UTF-8 65001 "$english e69db1e8a5bf 27 $hint" "the argument in UTF-8"
check C.UTF-8 950 "$english aa46a6e8 27 $hint" "the argument in Big5"
check C.UTF-8 936 "$english 967ccef7 27 $hint" "the argument in GBK"
# A Western code page cannot show the game's texts: Big5, as for the game.
check C.UTF-8 437 "$english aa46a6e8 27 $hint" "the argument in Big5"
# A character Big5 has no form for is a question mark; the rest still reads.
check C.UTF-8 950 "$english aa46 3f a6e8 27 $hint" "the argument in Big5, é as ?" '--東é西'
# On the console: the line as typed.
socket="ninerooms-arguments-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
command=$(printf 'env LC_ALL=C.UTF-8 WINEDEBUG=-all %q %q %q; sleep 600' "$wine" "$game" "$argument")
LANG=C.UTF-8 tmux_ -u new-session -d -x 100 -y 30 "$command"
screen=""
for _ in $(seq 1 120); do
  screen=$(tmux_ capture-pane -p)
  [[ $screen == *"Try 'ninerooms --help'."* ]] && break
  sleep 0.5
done
expected="ninerooms: unrecognized option '$argument'"
if [[ $(printf '%s\n' "$screen" | head -n 1) == "$expected" ]]; then
  echo "the console shows: $expected"
else
  printf 'the console shows:\n%s\nexpected first:\n%s\n' "$screen" "$expected"
  failures=$((failures + 1))
fi
exit $((failures != 0))
