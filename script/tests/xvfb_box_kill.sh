#!/usr/bin/env bash
# The script player killed while a real message box is up (under Xvfb): SDL
# shows the box in a child process it forks; that child must end with the
# player, for SIGTERM, SIGHUP and SIGINT alike. The waits are hang guards
# on events (the box's process appearing, the processes ending), not
# timings.
#
# Usage: xvfb_box_kill.sh <flivoscw>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: xvfb_box_kill.sh <flivoscw>" >&2; exit 2; }
player=$(realpath "$1")
work=$(mktemp -d /tmp/flivo_xvfb_box_XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'INPUTMSGWIN R 0 0 4 "Go on?"\n' >"$work"/box.fs

cat >"$work"/kill.sh <<'EOF'
set -u
player=$1 signal=$2
cd "$(dirname "$0")"
# A process that has ended: gone, or a zombie not yet reaped. One look, so
# that a zombie reaped between two looks is not taken for a live process.
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ]
}
# A background job of a script starts with SIGINT ignored; the player gets
# the default action, as from a terminal.
env --default-signal=INT "$player" box.fs &
parent=$!
child=
for _ in $(seq 1 300); do
  child=$(pgrep -P "$parent" | head -n1 || true)
  [ -n "$child" ] && xwininfo -root -tree | grep -q '"FlivoScript"' && break
  sleep 0.1
done
[ -n "$child" ] || { echo "$signal: no message box process appeared"; exit 1; }
kill -"$signal" "$parent"
for _ in $(seq 1 300); do ended "$parent" && ended "$child" && break; sleep 0.1; done
ended "$parent" || { echo "$signal: the player is still running"; kill -KILL "$parent"; exit 1; }
ended "$child" || { echo "$signal: the message box process was left behind"; kill -KILL "$child"; exit 1; }
echo "$signal: player and box gone"
EOF

status=0
for signal in ${SIGNALS:-TERM HUP INT}; do
  xvfb-run -a bash "$work"/kill.sh "$player" "$signal" || status=1
done
exit $status
