#!/usr/bin/env bash
# The script screen against things we did not write, under Xvfb:
#  1. boxes, pixels, horizontal, vertical and 45-degree lines, transparent
#     and masked copies in a palette set through a bitmap's palette, as a
#     screenshot, equal to what ImageMagick draws from the same coordinates
#     and colours;
#  2. ASCII text in the built-in font, equal to the glyphs of console-setup's
#     VGA 8x16 PSF font;
#  3. SCREENFADEOUTCLEAR of a red of 200 shows 136;
#  4. the FLIVO_SCREEN_DUMP picture of script 1, equal to its screenshot.
# Usage: screen_xvfb.sh <flivoscw> <artefact folder>
set -euo pipefail
player=$(realpath "$1")
artefacts=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
shot="$here/xvfb_shot.sh"
mkdir -p "$artefacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0

# Pixel difference count of two pictures (ImageMagick's absolute error).
differ() { compare -metric AE "$1" "$2" "$3" 2>&1 >/dev/null || true; }
# The window's client area (SCREENWINDOWPOS 0 0) cut from a screenshot.
client() { convert "$1" -crop 320x200+0+0 +repage -type TrueColor "$2"; }
# A --until condition of xvfb_shot.sh: the grab's client area equals $1.
shows() {
  echo "[ \"\$(convert \"\$SHOT\" -crop 320x200+0+0 +repage -type TrueColor png:- |
    compare -metric AE - $1 null: 2>&1)\" = 0 ]"
}
# An --after step: a key to the window, which the script waits for to end.
key='xdotool windowfocus --sync "$WIN" key k' 
check() {  # name, expected, got
  local n
  n=$(differ "$2" "$3" "$artefacts/$1-diff.png")
  if [ "$n" != 0 ]; then
    echo "$1: $n pixels differ (see $artefacts/$1-*.png)" >&2
    cp "$2" "$artefacts/$1-expected.png"
    cp "$3" "$artefacts/$1-got.png"
    failed=1
  else
    echo "$1: equal"
  fi
}

# ---- 1. drawing
cat > draw.fs <<'SCRIPT'
SCREENWINDOWPOS 0 0
SCREENGRAPHICS OK 320 200
BITMAPALLOC P 1 1
BITMAPSETPALETTEVALUE P 1 255
BITMAPSETPALETTEVALUE P 2 65280
BITMAPSETPALETTEVALUE P 3 16711680
BITMAPSETPALETTEVALUE P 4 16777215
BITMAPSETPALETTEVALUE P 5 8421504
BITMAPSETPALETTEVALUE P 6 65535
BITMAPSETPALETTEVALUE P 7 16711935
BITMAPSETPALETTE P
SCREENCLEAR 0
SCREENFILLEDBOX 10 10 60 40 1
SCREENBOX 80 10 60 40 2
SCREENBOX 150 10 1 1 3
SCREENSETPIXEL 5 5 4
SCREENSETPIXEL 319 199 4
SCREENSETPIXEL 200 30 6
SCREENLINE 10 100 150 100 4
SCREENLINE 160 60 160 190 3
SCREENLINE 170 60 230 120 6
SCREENLINE 300 60 240 120 5
BITMAPALLOC T 40 30
BITMAPCLEAR T 7
BITMAPFILLEDBOX T 10 5 20 20 2
BITMAPTOSCREENTRANS T 20 140 7
BITMAPALLOC S 40 30
BITMAPCLEAR S 6
BITMAPALLOC M 40 30
BITMAPCLEAR M 0
BITMAPFILLEDBOX M 0 0 20 30 1
BITMAPTOSCREENMASK S M 80 140 0
BITMAPTOSCREEN T 300 170
SCREENWINDOWTITLE "ready"
INPUTCHAR k
SCRIPT
convert -size 320x200 xc:black +antialias -strokewidth 1 \
  -stroke none -fill 'rgb(255,0,0)' -draw 'rectangle 10,10 69,49' \
  -fill none -stroke 'rgb(0,255,0)' -draw 'rectangle 80,10 139,49' \
  -stroke none -fill 'rgb(0,0,255)' -draw 'point 150,10' \
  -fill white -draw 'point 5,5' -draw 'point 319,199' -fill 'rgb(255,255,0)' -draw 'point 200,30' \
  -fill none -stroke white -draw 'line 10,100 150,100' \
  -stroke 'rgb(0,0,255)' -draw 'line 160,60 160,190' \
  -stroke 'rgb(255,255,0)' -draw 'line 170,60 230,120' \
  -stroke 'rgb(128,128,128)' -draw 'line 300,60 240,120' \
  -stroke none -fill 'rgb(0,255,0)' -draw 'rectangle 30,145 49,164' \
  -fill 'rgb(255,255,0)' -draw 'rectangle 80,140 99,169' \
  -fill 'rgb(255,0,255)' -draw 'rectangle 300,170 319,199' -fill 'rgb(0,255,0)' -draw 'rectangle 310,175 319,194' \
  -type TrueColor draw-expected.png
mkdir dump
FLIVO_SCREEN_DUMP="$work/dump" bash "$shot" --until "$(shows draw-expected.png)" --after "$key" --wait-exit \
  "$player" draw.fs draw-shot.png
client draw-shot.png draw-got.png
cp draw-got.png "$artefacts/script-drawing.png"
check drawing draw-expected.png draw-got.png

# ---- 4. the headless dump of the same script against its screenshot
convert dump/screen-001.bmp -type TrueColor dump.png
check dump dump.png draw-got.png
rm -rf dump && mkdir dump
FLIVO_HEADLESS=1 FLIVO_TEST_EVENTS=w:k FLIVO_SCREEN_DUMP="$work/dump" timeout 120 "$player" draw.fs
convert dump/screen-001.bmp -type TrueColor headless.png
check headless-dump headless.png draw-got.png

# ---- 2. text against the VGA 8x16 glyphs of console-setup
font=/usr/share/consolefonts/Uni2-VGA16.psf.gz
lines=("Hello, World! 0123456789" "The quick brown fox jumps over" "THE LAZY DOG ()*+,-./:<=>?@[]^_{|}~")
{
  echo 'SCREENWINDOWPOS 0 0'
  echo 'SCREENGRAPHICS OK 320 200'
  echo 'BITMAPALLOC P 1 1'
  echo 'BITMAPSETPALETTEVALUE P 4 16777215'
  echo 'BITMAPSETPALETTE P'
  echo 'TEXTCOLOR 4'
  for l in "${lines[@]}"; do echo "TEXT \"$l\""; done
  echo 'SCREENWINDOWTITLE "ready"'
  echo 'DELAY 20000'
} > text.fs
# The expected picture: each line's characters as the PSF font's glyphs
# (found through its Unicode table), white on black, as a plain PPM.
printf '%s\n' "${lines[@]}" > text.txt
gzip -dc "$font" | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' > font.bytes
awk -v W=320 -v H=200 '
  FNR == NR { b[n++] = $1 + 0; next }
  { text[rows++] = $0 }
  function le32(o) { return b[o] + 256 * (b[o+1] + 256 * (b[o+2] + 256 * b[o+3])) }
  END {
    if (b[0] == 54 && b[1] == 4) {
      # PSF1: 256 or 512 glyphs of 8 x charsize, then per glyph 16-bit
      # code points up to 0xFFFE (sequences) or 0xFFFF.
      hsize = 4; count = b[2] % 2 ? 512 : 256; csize = b[3]; gh = csize; gw = 8
      o = hsize + count * csize
      for (g = 0; g < count; g++) {
        seq = 0
        for (;; o += 2) {
          u = b[o] + 256 * b[o+1]
          if (u == 65535) break
          if (u == 65534) seq = 1; else if (!seq && u < 128 && !(u in glyph)) glyph[u] = g
        }
        o += 2
      }
    } else if (b[0] == 114 && b[1] == 181 && b[2] == 74 && b[3] == 134) {
      # PSF2: a header, glyphs, per glyph UTF-8 characters up to 0xFE or 0xFF.
      hsize = le32(8); count = le32(16); csize = le32(20); gh = le32(24); gw = le32(28)
      o = hsize + count * csize
      for (g = 0; g < count; g++) {
        seq = 0
        while (b[o] != 255) { if (b[o] == 254) seq = 1; else if (!seq && b[o] < 128 && !(b[o] in glyph)) glyph[b[o]] = g; o++ }
        o++
      }
    } else { print "not a PSF font" > "/dev/stderr"; exit 1 }
    for (c = 32; c < 127; c++) ord[sprintf("%c", c)] = c
    rb = int((gw + 7) / 8)
    print "P3"; print W, H; print 255
    for (y = 0; y < H; y++) {
      line = ""
      r = int(y / gh); gy = y % gh
      for (x = 0; x < W; x++) {
        on = 0; i = int(x / gw)
        if (r < rows && i < length(text[r])) {
          g = glyph[ord[substr(text[r], i + 1, 1)]]
          byte = b[hsize + g * csize + gy * rb + int((x % gw) / 8)]
          on = int(byte / 2 ^ (7 - (x % gw) % 8)) % 2
        }
        line = line (on ? " 255 255 255" : " 0 0 0")
      }
      print line
    }
  }' font.bytes text.txt > text-expected.ppm
convert text-expected.ppm -type TrueColor text-expected.png
bash "$shot" --until "$(shows text-expected.png)" "$player" text.fs text-shot.png
client text-shot.png text-got.png
cp text-got.png "$artefacts/script-text.png"
check text text-expected.png text-got.png

# ---- 3. a fade out takes 64 off each component
cat > fade.fs <<'SCRIPT'
SCREENWINDOWPOS 0 0
SCREENGRAPHICS OK 320 200
BITMAPALLOC P 1 1
BITMAPGETPALETTE P
BITMAPSETPALETTEVALUE P 1 3302600
BITMAPSETPALETTE P
SCREENCLEAR 1
SCREENFADEOUTCLEAR 1
SCREENWINDOWTITLE "ready"
DELAY 20000
SCRIPT
bash "$shot" --until '[ "$(convert "$SHOT" -format "%[pixel:p{10,10}]" info:)" = "srgb(136,36,0)" ]' \
  "$player" fade.fs fade-shot.png
colour=$(convert fade-shot.png -format '%[pixel:p{10,10}]' info:)
if [ "$colour" = "srgb(136,36,0)" ]; then
  echo "fade: $colour"
else
  echo "fade: $colour where srgb(136,36,0) was expected" >&2
  failed=1
fi
exit $failed
