#!/usr/bin/env bash
# The Windows executable at wine's own console on a terminal (a tmux pane):
# the first screen must read as Chinese on that screen, whatever the
# console's code page, as text written with WriteConsoleW does; and so
# must a usage error quoting an argument beyond ASCII, which the program
# takes in UTF-16 from Windows.
# Usage: WineConsoleScreenTest.sh WINE GAME.exe
set -euo pipefail
wine=$1 game=$2
# A tmux server for each session, ended with the script.
sessions=0
tmux_() { tmux -L "ninerooms-wine-$$-$sessions" -f /dev/null "$@"; }
trap 'for ((; sessions > 0; sessions--)); do tmux_ kill-server 2>/dev/null || true; done' EXIT

failures=0
# shows EXPECTED LAST ARGUMENT...: the pane's first lines, once its last
# expected line is there, must be EXPECTED.
shows() {
  local expected=$1 last=$2
  shift 2
  # Wine reads the Unix arguments in the locale's codeset.
  local command
  command=$(printf 'env LC_ALL=C.UTF-8 WINEDEBUG=-all %q %q' "$wine" "$game")
  if (($#)); then
    command+=$(printf ' %q' "$@")
  fi
  sessions=$((sessions + 1))
  LANG=C.UTF-8 tmux_ -u new-session -d -x 100 -y 30 "$command; sleep 600"
  local screen=""
  for _ in $(seq 1 120); do
    screen=$(tmux_ capture-pane -p)
    [[ $screen == *"$last"* || $screen == *"¤U¨Ó"* ]] && break
    sleep 0.5
  done
  local shown
  shown=$(printf '%s\n' "$screen" | head -n "$(printf '%s\n' "$expected" | wc -l)")
  printf 'The tmux screen:\n%s\n' "$shown"
  if [[ $shown != "$expected" ]]; then
    printf 'expected:\n%s\n' "$expected"
    failures=$((failures + 1))
  fi
}

shows '這裡是中間的房間。
此地的出口有( e：東方 w：西方 s：南方 n：北方 )
你目前身上有 0 枚金幣。

接下來該做什麼好呢？' '接下來該做什麼好呢？'
shows "ninerooms: unrecognized option '--東西'
Try 'ninerooms --help'." "Try 'ninerooms --help'." '--東西'
exit $((failures != 0))
