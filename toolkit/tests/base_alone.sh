#!/bin/sh
# Checks a tool linked with toolkit_base alone: none of the media libraries
# is among its shared libraries, and with the window asked for it still runs,
# with its status as plain text.
set -u
tool=$1
libs=$(ldd "$tool") || exit 1
if printf '%s\n' "$libs" | grep -Ei 'sdl|gif|jpeg|tiff'; then
  echo "a media library is linked into $tool" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'text\n' > "$work/in.txt"
err=$(cd "$work" && FLIVO_STATUS=window SDL_VIDEODRIVER=offscreen "$tool" /F2 in.txt out.txt 2>&1) || {
  printf '%s\n' "$err" >&2
  exit 1
}
printf '%s\n' "$err" | grep -q "Converted 2 frames." || { printf 'no plain status text:\n%s\n' "$err" >&2; exit 1; }
test -f "$work/out.txt"
