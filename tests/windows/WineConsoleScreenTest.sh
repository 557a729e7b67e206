#!/usr/bin/env bash
# The Windows executable at wine's own console on a terminal (a tmux pane):
# the first screen must read as Chinese on that screen, whatever the
# console's code page, as text written with WriteConsoleW does.
# Usage: WineConsoleScreenTest.sh WINE GAME.exe
set -euo pipefail
wine=$1 game=$2
socket="ninerooms-wine-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

expected='這裡是中間的房間。
此地的出口有( e：東方 w：西方 s：南方 n：北方 )
你目前身上有 0 枚金幣。

接下來該做什麼好呢？'

command=$(printf 'env LANG=C.UTF-8 WINEDEBUG=-all %q %q; sleep 600' "$wine" "$game")
LANG=C.UTF-8 tmux_ -u new-session -d -x 100 -y 30 "$command"
screen=""
for _ in $(seq 1 120); do
  screen=$(tmux_ capture-pane -p)
  [[ $screen == *"接下來該做什麼好呢？"* || $screen == *"¤U¨Ó"* ]] && break
  sleep 0.5
done
shown=$(printf '%s\n' "$screen" | head -n 5)
printf 'The tmux screen:\n%s\n' "$shown"
if [[ $shown != "$expected" ]]; then
  printf 'expected:\n%s\n' "$expected"
  exit 1
fi
