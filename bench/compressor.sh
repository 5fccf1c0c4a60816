#!/usr/bin/env bash
# Compressor benchmark: three 320x240 clips of 60 frames with one 256-colour
# palette each, made by outside tools (GStreamer's videotestsrc ball, a pan
# across a real photograph at its own resolution: PHOTO, by default
# python3-skimage's motorcycle_left.png; GStreamer's snow noise), compressed by
# flivocw at rate 0 (near-lossless) and at the default rate, next to
# gifsicle -O3 and img2webp -lossless on the same frames. Reports sizes,
# encode times, the PSNR of the default-rate result (decoded again by flivocw
# at rate 0, compared by ImageMagick) and the data rate reached for a
# requested /N rate. All clips play at 25 frames a second.
#
#   bash bench/compressor.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target flivocw >/dev/null
flivocw=$PWD/$build/bin/flivocw
work=$(mktemp -d /tmp/flivo_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
export FLIVO_HEADLESS=1
requested=60000
photo=${PHOTO:-/usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png}
if [ ! -r "$photo" ]; then
  echo "bench/compressor.sh: no photograph for the pan at $photo: apt-get install python3-skimage, or set PHOTO" >&2
  exit 1
fi

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# Frames f01.png..f60.png of a clip into f01.gif..f60.gif with one palette
# (also kept as PNG for img2webp).
one_palette() {
  local dir=$1
  convert "$dir"/f??.png -append -colors 256 +dither -unique-colors "$dir/pal.gif"
  for f in "$dir"/f??.png; do
    convert "$f" +dither -remap "$dir/pal.gif" "${f%.png}.gif"
    convert "${f%.png}.gif" "$f"
  done
}

make_clips() {
  mkdir -p "$work/ball" "$work/pan" "$work/noise"
  gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=60 ! video/x-raw,width=320,height=240 ! \
    videoconvert ! pngenc ! multifilesink location="$work/ball/g%02d.png"
  gst-launch-1.0 -q videotestsrc pattern=snow num-buffers=60 ! video/x-raw,width=320,height=240 ! \
    videoconvert ! pngenc ! multifilesink location="$work/noise/g%02d.png"
  for d in ball noise; do
    for i in $(seq 0 59); do mv "$work/$d/g$(printf %02d "$i").png" "$work/$d/f$(printf %02d $((i + 1))).png"; done
  done
  # The crop moves evenly from the photograph's top-left corner to its bottom-right.
  convert "$photo[0]" -alpha off "$work/pan/photo.png"
  local size pw ph
  size=$(identify -format '%wx%h' "$work/pan/photo.png")
  pw=${size%x*} ph=${size#*x}
  for i in $(seq 0 59); do
    convert "$work/pan/photo.png" -crop 320x240+$((i * (pw - 320) / 59))+$((i * (ph - 240) / 59)) +repage \
      "$work/pan/f$(printf %02d $((i + 1))).png"
  done
  rm "$work/pan/photo.png"
  for d in ball pan noise; do one_palette "$work/$d"; done
}

make_clips
printf '%-6s %11s %11s %9s %8s %11s %9s %11s %9s %13s\n' clip "fvo rate 0" "fvo dflt" "time s" "PSNR dB" \
  "gifsicle" "time s" "img2webp" "time s" "rate reached"
for d in ball pan noise; do
  dir=$work/$d
  cd "$dir"
  t0=$(now); "$flivocw" "f??.gif*1-60" r0.fvo /N0 /K0 /F25 /O 2>/dev/null; t1=$(now)
  "$flivocw" "f??.gif*1-60" dflt.fvo /F25 /O 2>/dev/null; t2=$(now)
  "$flivocw" "f??.gif*1-60" req.fvo /N$requested /F25 /O 2>/dev/null
  "$flivocw" dflt.fvo dec.bmp /N0 /K0 /O 2>/dev/null
  convert f??.gif -append in.png
  convert dec??.bmp -append out.png
  psnr=$(compare -metric PSNR in.png out.png null: 2>&1 || true)
  t3=$(now); gifsicle -O3 --delay 4 --loopcount=forever f??.gif > anim.gif; t4=$(now)
  img2webp -lossless -d 40 f??.png -o anim.webp 2>/dev/null; t5=$(now)
  reached=$(( $(stat -c %s req.fvo) * 25 / 60 ))
  printf '%-6s %11d %11d %9s %8.2f %11d %9s %11d %9s %6d/%d\n' "$d" "$(stat -c %s r0.fvo)" "$(stat -c %s dflt.fvo)" \
    "$(seconds "$t1" "$t2")" "$psnr" "$(stat -c %s anim.gif)" "$(seconds "$t3" "$t4")" "$(stat -c %s anim.webp)" \
    "$(seconds "$t4" "$t5")" "$reached" "$requested"
  cd - >/dev/null
done
echo "(fvo time: the default-rate run; rate reached: bytes a second of the /N$requested file, header and trees included)"
