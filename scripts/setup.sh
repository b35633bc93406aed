#!/usr/bin/env bash
# Installs every Debian package the project needs; only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtdeclarative5-dev-tools qtscript5-dev libqt5opengl5-dev
  libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qttest
  libsqlite3-dev portaudio19-dev libfluidsynth-dev libvorbis-dev libkissfft-dev
  timgm6mb-soundfont espeak-ng sox libsox-fmt-all
  jackd2 xvfb xauth procps libasound2-dev libjack-jackd2-dev
  libbenchmark-dev clang libclang-rt-14-dev
  libgl1-mesa-dri
  python3 openssl
)

# The machine may carry its own Node.js with npm; Debian's npm would conflict.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

scripts_dir="$(cd "$(dirname "$0")" && pwd)"

if [ ${#missing[@]} -eq 0 ]; then
  "$scripts_dir/fetch-font.sh"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "setup: installing packages needs root (run as root or install sudo)" >&2
    exit 1
  fi
else
  SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
"$scripts_dir/fetch-font.sh"
