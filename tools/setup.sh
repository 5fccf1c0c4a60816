#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and test.
# Idempotent and quiet: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libgif-dev libjpeg62-turbo-dev libtiff-dev
  tmux bsdutils xvfb
  imagemagick giflib-tools libtiff-tools gstreamer1.0-tools gstreamer1.0-plugins-good pngquant
  gifsicle webp libwebp-dev gstreamer1.0-x libgdk-pixbuf2.0-bin
  sox
  qt6-base-dev libgl-dev xauth xdotool
  libcups2-dev cups cups-filters printer-driver-cups-pdf poppler-utils
  console-setup-linux
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
