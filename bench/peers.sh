#!/usr/bin/env bash
# Speed against outside peers, all measured in the same run on the same
# frames, 60 frames a clip with one 256-colour palette each:
# - ball: GStreamer's videotestsrc ball (a drawn test pattern: flat colours);
# - pan: a pan across a real photograph at its own resolution (no scaling):
#   PHOTO, by default motorcycle_left.png (741x500) of python3-skimage's data
#   folder; the crop moves evenly from the top-left to the bottom-right corner;
# - noise: random noise over all 256 colours in cells of two pixels (a worst
#   case, not a picture anyone watches);
# - fli: the first 60 frames of a.fli (320x200), a real flic animation from
#   the outside test files, decoded by GStreamer's flxdec (when the files are
#   there: FLIVO_TESTDATA_DIR, or ../shared/testdata beside the checkout).
# ball, pan and noise are made at each of SIZES.
#
# - decode: frames a second through libflivo.so (rate-0 and default-rate
#   files) into an 8-bit buffer, against giflib on the gifsicle -O3 GIF
#   (each frame laid onto an 8-bit canvas) and libwebp's animation decoder on
#   the img2webp -lossless file (RGBA canvas), and a memcpy of an 8-bit frame
#   for scale;
# - encode: CPU seconds of flivocw (rate 0 and default) against gifsicle -O3
#   and img2webp -lossless -m 4 (CPU time, since wall time on a shared
#   machine says more about the neighbours; all four run single-threaded);
# - quantise: pixtoolw /Q256 against convert +dither -colors 256, on the
#   photograph and two generated pictures;
# - play: flivoplw's CPU seconds per second of video and its peak memory,
#   headless and under Xvfb, against gst-launch-1.0 playing the same frames
#   stored uncompressed (I420) in an AVI. Both sides do the same work for
#   each frame shown: flivoplw decodes and converts the changed parts to the
#   window's 32-bit pixels (headless: into the window's canvas in memory);
#   GStreamer reads the raw frame and converts it to 32-bit BGRx
#   (videoconvert), then hands it to fakesink (headless) or ximagesink
#   (Xvfb); both keep to the clock.
# Each figure is the median of ROUNDS rounds; the contestants' order
# alternates from round to round, since the machine may be shared. The last
# section lists checksums of every output, to compare two builds.
#
#   bash bench/peers.sh [build-dir]      (ROUNDS=3 SIZES="320x240" PARTS="decode encode quantise play" PHOTO=picture)
#
# Needs the packages of tools/setup.sh, and for the default photograph
# python3-skimage (apt-get install python3-skimage), or PHOTO naming any
# photograph at least as large as the largest of SIZES.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build/release}
rounds=${ROUNDS:-3}
sizes=${SIZES:-"320x240 640x480"}
parts=${PARTS:-"decode encode quantise play"}
frames=60
photo=${PHOTO:-/usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png}
if [ ! -r "$photo" ] || ! identify "$photo" >/dev/null 2>&1; then
  echo "bench/peers.sh: no photograph for the pan at $photo:" >&2
  echo "  apt-get install python3-skimage, or set PHOTO to a photograph of at least the largest of SIZES" >&2
  exit 1
fi
photo_size=$(identify -format '%wx%h' "$photo[0]")
for size in $sizes; do
  if (( ${size%x*} > ${photo_size%x*} || ${size#*x} > ${photo_size#*x} )); then
    echo "bench/peers.sh: $photo is $photo_size, smaller than the $size clip; set PHOTO to a larger photograph" >&2
    exit 1
  fi
done
testdata=${FLIVO_TESTDATA_DIR:-$src/../shared/testdata}
if [ -f "$build/CMakeCache.txt" ] || [ ! -e "$build" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target flivocw flivoplw pixtoolw flivo >/dev/null
fi
build=$(cd "$build" && pwd)
flivocw=$build/bin/flivocw
flivoplw=$build/bin/flivoplw
pixtoolw=$build/bin/pixtoolw
work=$(mktemp -d /tmp/flivo_peers_XXXXXX)
trap 'rm -rf "$work"' EXIT
export FLIVO_HEADLESS=1

cc -O2 -o "$work/decode_peers" bench/decode_peers.c -I"$src/library/include" -L"$build/library" \
  -Wl,-rpath,"$build/library" -lflivo -lgif -lwebpdemux -lwebp
cc -O2 -o "$work/cpu_of" bench/cpu_of.c

now() { date +%s.%N; }
# Median of the numbers on stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# Runs the contestants (names of functions) for every round, reversing the
# order every other round; each prints one number, kept in $work/r.NAME.
rounds_of() {
  local r c list
  rm -f "$work"/r.*
  for r in $(seq 1 "$rounds"); do
    if (( r % 2 )); then list="$*"; else list=$(printf '%s\n' "$@" | tac | tr '\n' ' '); fi
    for c in $list; do "$c" >> "$work/r.$c"; done
  done
}
med() { median < "$work/r.$1"; }
# CPU seconds (user + system) a command takes.
cpu() { "$work/cpu_of" "$@" | cut -d' ' -f1; }
timed() { local t0 t1; t0=$(now); "$@" >/dev/null 2>&1; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'; }

# ---------------------------------------------------------------- clips

# Frames f01.png.. of a folder reduced to one palette (made from every
# twelfth frame): f01.gif.. and the PNGs redone from them (for img2webp).
one_palette() {
  local dir=$1
  convert "$dir"/f{01,13,25,37,49}.png -append -colors 256 +dither -unique-colors "$dir/pal.gif"
  for f in "$dir"/f??.png; do
    convert "$f" +dither -remap "$dir/pal.gif" "${f%.png}.gif"
    convert "${f%.png}.gif" "$f"
  done
}

make_clip() {
  local kind=$1 size=$2 dir=$work/$1_$2 w=${2%x*} h=${2#*x}
  mkdir -p "$dir"
  case $kind in
    ball)
      gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=$frames ! video/x-raw,width="$w",height="$h" ! \
        videoconvert ! pngenc ! multifilesink location="$dir/g%02d.png"
      for i in $(seq 0 $((frames - 1))); do mv "$dir/g$(printf %02d "$i").png" "$dir/f$(printf %02d $((i + 1))).png"; done ;;
    pan)
      # Frame i is the crop i/(frames-1) of the way from the top-left corner to the bottom-right.
      convert "$photo[0]" -alpha off "$dir/photo.png"
      local pw=${photo_size%x*} ph=${photo_size#*x}
      for i in $(seq 0 $((frames - 1))); do
        convert "$dir/photo.png" -crop "${w}x${h}+$((i * (pw - w) / (frames - 1)))+$((i * (ph - h) / (frames - 1)))" \
          +repage "$dir/f$(printf %02d $((i + 1))).png"
      done
      rm "$dir/photo.png" ;;
    fli)
      gst-launch-1.0 -q filesrc location="$testdata/flic/a.fli" ! flxdec ! identity eos-after=$((frames + 1)) ! \
        videoconvert ! pngenc ! multifilesink location="$dir/g%02d.png"
      for i in $(seq 0 $((frames - 1))); do mv "$dir/g$(printf %02d "$i").png" "$dir/f$(printf %02d $((i + 1))).png"; done ;;
    noise)
      # Random colours in cells of two pixels: all 256 colours, and few
      # enough pixel pairs for a rate-0 file.
      for i in $(seq 1 $frames); do
        convert -size "$((w / 2))x$h" -seed "$i" xc: +noise Random -scale 200%x100% "$dir/f$(printf %02d "$i").png"
      done ;;
  esac
  one_palette "$dir"
  (cd "$dir" && gifsicle -O3 --delay 4 --loopcount=forever f??.gif > anim.gif &&
    img2webp -lossless -m 4 -d 40 f??.png -o anim.webp >/dev/null 2>&1 &&
    "$flivocw" "f??.gif*1-$frames" r0.fvo /N0 /K0 /F25 /O >/dev/null 2>&1 &&
    "$flivocw" "f??.gif*1-$frames" dflt.fvo /F25 /O >/dev/null 2>&1)
}

clips=()
for size in $sizes; do
  for kind in ball pan noise; do
    make_clip "$kind" "$size"
    clips+=("${kind}_$size")
  done
done
if [ -r "$testdata/flic/a.fli" ]; then
  make_clip fli 320x200
  clips+=(fli_320x200)
else
  echo "(no outside test files at $testdata: the fli clip is left out)"
fi
echo "clips: ${clips[*]} ($frames frames, one 256-colour palette each; $rounds rounds)"
echo "pan: across $photo ($photo_size)"

# ---------------------------------------------------------------- decode

if [[ " $parts " == *" decode "* ]]; then
  echo
  echo "== decode, frames a second from memory, one thread"
  echo "   fvo r0, fvo dflt: libflivo into an 8-bit buffer (rate-0 and default-rate file); giflib: the gifsicle -O3 GIF"
  echo "   onto an 8-bit canvas; libwebp: the img2webp -lossless file onto an RGBA canvas; memcpy: copies of an 8-bit frame."
  echo "   r0/giflib, r0/webp: how many times as many frames fvo r0 decodes (above 1: fvo is faster);"
  echo "   copies/frame: how many memcpys of the frame take as long as one fvo r0 frame."
  printf '%-15s %9s %9s %9s %9s %9s %9s %9s %12s\n' clip "fvo r0" "fvo dflt" giflib libwebp memcpy \
    "r0/giflib" "r0/webp" "copies/frame"
  for clip in "${clips[@]}"; do
    d=$work/$clip
    dec_r0() { "$work/decode_peers" flivo "$d/r0.fvo" | cut -d' ' -f1; }
    dec_dflt() { "$work/decode_peers" flivo "$d/dflt.fvo" | cut -d' ' -f1; }
    dec_gif() { "$work/decode_peers" gif "$d/anim.gif" | cut -d' ' -f1; }
    dec_webp() { "$work/decode_peers" webp "$d/anim.webp" | cut -d' ' -f1; }
    dec_copy() { "$work/decode_peers" memcpy "${clip#*_}" | cut -d' ' -f1; }
    rounds_of dec_r0 dec_dflt dec_gif dec_webp dec_copy
    r0=$(med dec_r0) gif=$(med dec_gif) webp=$(med dec_webp) copy=$(med dec_copy)
    printf '%-15s %9.0f %9.0f %9.0f %9.0f %9.0f %9s %9s %12s\n' "$clip" "$r0" "$(med dec_dflt)" "$gif" "$webp" "$copy" \
      "$(ratio "$r0" "$gif")" "$(ratio "$r0" "$webp")" "$(ratio "$copy" "$r0")"
  done
fi

# ---------------------------------------------------------------- encode

if [[ " $parts " == *" encode "* ]]; then
  echo
  echo "== encode, CPU seconds for the clip (user + system); dflt/gifsicle, dflt/img2webp: the default-rate"
  echo "   run's CPU time over the peer's (below 1: flivocw takes less)"
  printf '%-15s %9s %9s %9s %9s %13s %13s\n' clip "fvo r0" "fvo dflt" gifsicle img2webp "dflt/gifsicle" "dflt/img2webp"
  for clip in "${clips[@]}"; do
    cd "$work/$clip"
    enc_r0() { cpu "$flivocw" "f??.gif*1-$frames" t0.fvo /N0 /K0 /F25 /O; }
    enc_dflt() { cpu "$flivocw" "f??.gif*1-$frames" t1.fvo /F25 /O; }
    enc_gifsicle() { cpu sh -c 'gifsicle -O3 --delay 4 --loopcount=forever f??.gif > t.gif'; }
    enc_webp() { cpu img2webp -lossless -m 4 -d 40 f??.png -o t.webp; }
    rounds_of enc_r0 enc_dflt enc_gifsicle enc_webp
    dflt=$(med enc_dflt) gs=$(med enc_gifsicle) wp=$(med enc_webp)
    printf '%-15s %9.3f %9.3f %9.3f %9.3f %13s %13s\n' "$clip" "$(med enc_r0)" "$dflt" "$gs" "$wp" \
      "$(ratio "$dflt" "$gs")" "$(ratio "$dflt" "$wp")"
    cd "$src"
  done
fi

# ---------------------------------------------------------------- quantise

if [[ " $parts " == *" quantise "* ]]; then
  echo
  echo "== quantise to 256 colours without dithering, seconds (wall time; ratio: pixtoolw's over convert's)"
  echo "   photo: the photograph whole; plasma, swirl: generated by ImageMagick (640x480)"
  q=$work/quantise
  mkdir -p "$q"
  convert "$photo[0]" -alpha off -type TrueColor "$q/photo.bmp"
  convert -size 640x480 -seed 11 plasma:fractal "$q/plasma.bmp"
  convert -size 640x480 -seed 5 gradient:navy-orange -swirl 200 +noise Gaussian "$q/swirl.bmp"
  printf '%-15s %9s %9s %9s\n' picture pixtoolw convert ratio
  for picture in photo plasma swirl; do
    cd "$q"
    q_pixtool() { timed "$pixtoolw" "$picture.bmp" "p_$picture.bmp" /Q256 /T2 /D2 /O; }
    q_convert() { timed convert "$picture.bmp" +dither -colors 256 "c_$picture.bmp"; }
    rounds_of q_pixtool q_convert
    printf '%-15s %9.3f %9.3f %9s\n' "$picture" "$(med q_pixtool)" "$(med q_convert)" \
      "$(ratio "$(med q_pixtool)" "$(med q_convert)")"
    cd "$src"
  done
fi

# ---------------------------------------------------------------- play

if [[ " $parts " == *" play "* ]]; then
  echo
  echo "== play at 25 frames a second, 2 loops: CPU seconds per second of video, peak memory MB"
  echo "   flivoplw: decodes and converts to 32-bit pixels (headless: the window's canvas in memory; Xvfb: and the"
  echo "   window); gst: the same frames raw (I420) from an AVI, videoconvert to BGRx, then fakesink or ximagesink."
  echo "   head/gst, X/gst: flivoplw's CPU time over GStreamer's (below 1: flivoplw takes less)"
  loops=2
  seconds=$(awk -v f=$frames -v l=$loops 'BEGIN { print f * l / 25 }')
  # CPU seconds (user + system) per second of video, and peak memory in MB.
  cpu_of() { "$work/cpu_of" "$@" | awk -v s="$seconds" '{ printf "%.4f %.1f\n", $1 / s, $2 / 1024 }'; }
  display=""
  if command -v Xvfb >/dev/null; then
    for n in $(seq 90 99); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    sleep 1
  fi
  printf '%-15s %-22s %-22s %-22s %-22s %9s %9s\n' clip "flivoplw headless" "gst fakesink" "flivoplw Xvfb" \
    "gst ximagesink" "head/gst" "X/gst"
  for clip in "${clips[@]}"; do
    d=$work/$clip
    gst-launch-1.0 -q multifilesrc location="$d/f%02d.png" index=1 stop-index=$frames loop=true \
      num-buffers=$((frames * loops)) caps=image/png,framerate=25/1 ! pngdec ! videoconvert ! \
      video/x-raw,format=I420 ! avimux ! filesink location="$d/clip.avi" >/dev/null 2>&1
    p_head() { cpu_of env FLIVO_HEADLESS=1 "$flivoplw" "$d/dflt.fvo" /L$loops; }
    p_gsthead() { cpu_of gst-launch-1.0 -q filesrc location="$d/clip.avi" ! avidemux ! videoconvert ! \
      video/x-raw,format=BGRx ! fakesink sync=true; }
    p_x() { cpu_of env -u FLIVO_HEADLESS DISPLAY="$display" "$flivoplw" "$d/dflt.fvo" /L$loops; }
    p_gstx() { cpu_of env DISPLAY="$display" gst-launch-1.0 -q filesrc location="$d/clip.avi" ! avidemux ! \
      videoconvert ! video/x-raw,format=BGRx ! ximagesink sync=true; }
    list=(p_head p_gsthead)
    [ -n "$display" ] && list+=(p_x p_gstx)
    rm -f "$work"/r.*
    for r in $(seq 1 "$rounds"); do
      if (( r % 2 )); then order=("${list[@]}"); else order=($(printf '%s\n' "${list[@]}" | tac)); fi
      for c in "${order[@]}"; do "$c" >> "$work/r.$c"; done
    done
    col() { awk -v k="$2" '{ print $k }' "$work/r.$1" | median; }
    both() { [ -f "$work/r.$1" ] && printf '%.4f s/s %5.1f MB' "$(col "$1" 1)" "$(col "$1" 2)" || printf -- '-'; }
    xr=-
    [ -n "$display" ] && xr=$(ratio "$(col p_x 1)" "$(col p_gstx 1)")
    printf '%-15s %-22s %-22s %-22s %-22s %9s %9s\n' "$clip" "$(both p_head)" "$(both p_gsthead)" "$(both p_x)" \
      "$(both p_gstx)" "$(ratio "$(col p_head 1)" "$(col p_gsthead 1)")" "$xr"
  done
fi

# ---------------------------------------------------------------- outputs

echo
echo "== output checksums (equal between two builds when nothing changed their output)"
for clip in "${clips[@]}"; do
  d=$work/$clip
  printf '%-15s r0 %s dflt %s frames %s %s\n' "$clip" "$(md5sum < "$d/r0.fvo" | cut -c1-12)" \
    "$(md5sum < "$d/dflt.fvo" | cut -c1-12)" "$("$work/decode_peers" flivo "$d/r0.fvo" | cut -d' ' -f2)" \
    "$("$work/decode_peers" flivo "$d/dflt.fvo" | cut -d' ' -f2)"
done
if [[ " $parts " == *" quantise "* ]]; then
  for picture in photo plasma swirl; do
    printf '%-15s palette %s\n' "$picture" "$(md5sum < "$work/quantise/p_$picture.bmp" | cut -c1-12)"
  done
fi
