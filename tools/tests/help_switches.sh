#!/usr/bin/env bash
# Every program's help from a shell, with a display (Xvfb) and without one:
# "-h", "--help" and "/?" give the help text on stdout (so that it can be
# piped into a pager) and exit 0, and never open a message box (a box would
# wait for a click: the run would hit the guard). A real syntax error still
# exits 2 with the help, on stderr.
# Usage: help_switches.sh <bin-dir> <program>...
set -uo pipefail
bin=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# One run: expected exit status, then the environment and the command line.
check() {
  local want=$1 display=$2
  shift 2
  local rc
  if [ "$display" = display ]; then
    env -u FLIVO_HEADLESS -u FLIVO_TEST_ANSWERS timeout 30 "$@" >out.txt 2>err.txt
  else
    FLIVO_HEADLESS=1 timeout 30 "$@" >out.txt 2>err.txt
  fi
  rc=$?
  local help=err.txt
  [ "$want" = 0 ] && help=out.txt
  if [ "$rc" != "$want" ]; then
    fail "$display $*: exit $rc, want $want; stderr: $(head -c 300 err.txt)"
  elif ! grep -qi "syntax" "$help"; then
    fail "$display $*: no help text in $help: $(head -c 300 "$help")"
  elif [ "$want" = 0 ] && grep -qi "syntax" err.txt; then
    fail "$display $*: the help asked for went to stderr"
  fi
}

for program in "$@"; do
  for display in headless display; do
    for switch in -h --help '/?'; do
      check 0 "$display" "$bin/$program" "$switch"
    done
  done
  # /Q is no switch of any of these programs: a syntax error, exit 2.
  check 2 headless "$bin/$program" /Q9/Q9
done

# The workbench prints its usage on stdout, exits 0 and writes no settings
# (before, --help was taken for a settings name and --help.INI was written);
# an option it does not know is refused with the usage line and exit 2.
# Neither needs a display.
if [ -x "$bin/flivoer" ]; then
  for switch in -h --help '/?' --version -x; do
    want=0
    case "$switch" in --version | -x) want=2 ;; esac
    rm -rf cfg
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$scratch/cfg" \
      timeout 30 "$bin/flivoer" "$switch" >out.txt 2>err.txt
    rc=$?
    [ "$rc" = "$want" ] || fail "flivoer $switch: exit $rc, want $want; stderr: $(head -c 300 err.txt)"
    if [ "$want" = 0 ]; then
      grep -q '^Usage: flivoer' out.txt || fail "flivoer $switch: no usage on stdout"
    else
      grep -q '^Usage: flivoer' err.txt || fail "flivoer $switch: no usage line on stderr"
    fi
    [ ! -e cfg ] && [ -z "$(ls -A "$scratch" | grep -iv -e '^out.txt$' -e '^err.txt$')" ] ||
      fail "flivoer $switch: left files behind: $(ls -A "$scratch" cfg 2>/dev/null | tr '\n' ' ')"
  done
fi
exit $failed
