#!/usr/bin/env bash
# What a user gets from the README's build and install: `cmake --build
# --target programs` builds every file the install rule copies out of the
# build tree (checked against Ninja's graph), and `cmake --install` into a
# temporary prefix gives the programs, the library and the workbench's help
# pages, which the installed workbench finds on F1 (the QTest program, run
# offscreen with its program folder in the prefix).
# Usage: install_programs.sh <build-dir> <help-qtest> <program>...
set -euo pipefail
build=$(cd "$1" && pwd)
qtest=$2
shift 2
prefix=$(mktemp -d /tmp/flivo_prefix_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}

log=$(cmake --install "$build" --prefix "$prefix") || fail "cmake --install failed: $log"

if [ -f "$build/build.ninja" ]; then
  # Every installed file that the build makes must be among what `programs`
  # builds: its direct inputs and everything below them.
  cd "$build"
  built=$( (ninja -t query programs | sed -n 's/^    //p'; ninja -t inputs programs) | sort -u)
  outputs=$(ninja -t targets all | sed 's/: .*//')
  for installed in $(echo "$log" | sed -n 's/^-- \(Installing\|Up-to-date\): //p'); do
    [ -f "$installed" ] && [ ! -L "$installed" ] || continue  # links: the file they name is checked
    name=$(basename "$installed")
    for output in $(grep -E "/${name//./\\.}\$" <<<"$outputs" || true); do
      # Not `echo "$built" | grep -q`: grep -q leaves at the first match, and
      # an echo still writing the long list then dies of SIGPIPE, which
      # pipefail takes for a failure of the check.
      grep -qxF "$output" <<<"$built" || fail "$output is installed but \`--target programs\` does not build it"
    done
  done
  cd - >/dev/null
fi

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
[ -f "$prefix/lib/libflivo.so.1" ] || fail "lib/libflivo.so.1 missing"
for page in index.html 1107.html keywords.txt; do
  [ -f "$prefix/share/flivoer/help/$page" ] || fail "share/flivoer/help/$page missing"
done
[ ! -e "$prefix/bin/help" ] || fail "help pages installed beside the programs"

FLIVO_INSTALLED_PREFIX=$prefix QT_QPA_PLATFORM=offscreen "$qtest"
