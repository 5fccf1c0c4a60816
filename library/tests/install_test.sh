#!/bin/sh
# Installs the build into a temporary prefix and uses it as an outside
# program would: the programs are in bin/, the installed compressor makes a
# movie, the plain C client is compiled against the installed library through
# pkg-config alone and, with only the prefix's lib/ to find libraries, prints
# the same frames as the client of the build tree.
#
#   install_test.sh build-dir c-compiler "extra-flags" built-client program...
set -eu
build=$1 cc=$2 flags=$3 reference=$4
shift 4
prefix=$(mktemp -d /tmp/flivo_install_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
[ -f "$prefix/include/flivo.h" ] || fail "include/flivo.h missing"
[ -f "$prefix/lib/libflivo.so.1" ] || fail "lib/libflivo.so.1 missing"
soname=$(readelf -d "$prefix/lib/libflivo.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libflivo.so.1 ] || fail "SONAME is '$soname'"

"$prefix/bin/flivocw" "samples/rose??.gif*1-4" "$prefix/rose.fvo" /O >/dev/null 2>&1 ||
  fail "the installed flivocw could not compress the samples"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pc=$(pkg-config --cflags --libs flivo) || fail "pkg-config does not find flivo"
# shellcheck disable=SC2086  # the flags are words
"$cc" $flags -o "$prefix/c_client" library/tests/c_client/c_client.c $pc || fail "the client does not build"
got=$(env -u LD_PRELOAD LD_LIBRARY_PATH="$prefix/lib" "$prefix/c_client" "$prefix/rose.fvo") ||
  fail "the installed client failed"
want=$("$reference" "$prefix/rose.fvo")
[ "$got" = "$want" ] || fail "the installed client decodes differently:
$got
-- the build's client:
$want"
echo "$got" | head -1
