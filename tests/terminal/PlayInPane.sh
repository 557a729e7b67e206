# The pane's shell: plays the game once as a player's shell would, and
# leaves in the scratch directory what the tests read back. Run by tmux as
#   sh PlayInPane.sh DIR
# with the launch in the environment:
#   NINEROOMS_GAME       the executable
#   NINEROOMS_ARGUMENTS  its arguments, as the shell reads them
#   NINEROOMS_LOCALE     LANG for the game
#   NINEROOMS_TERM       the game's TERM; unset keeps the pane's own, empty
#                        unsets it
#   NINEROOMS_INPUT      "script": the game reads DIR/script, not the terminal
#   NINEROOMS_BEFORE     shell commands run in this shell before the game
#   NINEROOMS_JOBS       "fg": the game runs as a job of its own, so Ctrl-Z
#                        stops it; "bg,fg": once stopped it first goes on in
#                        the background
# What it leaves in DIR:
#   before, after  `stty -g` before the game and after it
#   pid            the game's process id
#   stopped        `stty -g` while the game was stopped (job control)
#   backgrounded   the stopped game was sent on in the background
#   status         the shell's $? for the game
# It waits at the FIFO DIR/gate before the game, and with job control once
# the game has stopped and again after `bg`.
D=$1

# The shell outlives a signal that ends the game (Ctrl-C reaches both), so
# it can report the status and take the terminal's settings afterwards.
trap : INT
export TZ=UTC
# No core files from the games that a signal ends (dash and bash know -c).
# shellcheck disable=SC3045
ulimit -c 0

# A read can find the gate's end and no line when it is opened while the
# last opener may still hold it: it waits for a line.
wait_at_gate() {
  until read -r _ < "$D/gate"; do :; done
}

stty -g > "$D/before"
wait_at_gate
eval "$NINEROOMS_BEFORE"

if [ "${NINEROOMS_TERM+set}" != set ]; then
  term=
elif [ -z "$NINEROOMS_TERM" ]; then
  term="-u TERM"
else
  term="TERM=$NINEROOMS_TERM"
fi
# The terminal as the game's input is this shell's own file description:
# its flags (O_NONBLOCK) are the game's too.
if [ "$NINEROOMS_INPUT" = script ]; then
  exec 3< "$D/script"
else
  exec 3<&0
fi
if [ -n "$NINEROOMS_JOBS" ]; then
  set -m
fi

# The game replaces a shell that notes its pid first; the rest of the
# launch stays out of the game's environment. $term is one or two words.
eval "set -- $NINEROOMS_ARGUMENTS"
# shellcheck disable=SC2086
sh -c 'echo $$ > "$0/pid"; exec "$@"' "$D" \
  env -u LC_ALL -u LC_CTYPE -u NINEROOMS_GAME -u NINEROOMS_ARGUMENTS -u NINEROOMS_LOCALE \
  -u NINEROOMS_TERM -u NINEROOMS_INPUT -u NINEROOMS_BEFORE -u NINEROOMS_JOBS \
  $term NINEROOMS_HOOK_DIR="$D" LANG="$NINEROOMS_LOCALE" "$NINEROOMS_GAME" "$@" <&3 3<&-
s=$?

# 148: stopped (128 + SIGTSTP).
if [ -n "$NINEROOMS_JOBS" ] && [ "$s" = 148 ]; then
  stty -g > "$D/stopped"
  wait_at_gate
  if [ "$NINEROOMS_JOBS" = "bg,fg" ]; then
    bg > /dev/null
    echo > "$D/backgrounded"
    wait_at_gate
  fi
  fg > /dev/null
  s=$?
fi

stty -g > "$D/after"
echo $s > "$D/status.new"
mv "$D/status.new" "$D/status"
exec sleep 3600
