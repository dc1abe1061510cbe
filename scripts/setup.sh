#!/usr/bin/env bash
# Installs what building and testing MORVEL needs on Debian/Ubuntu, skipping
# what is already there. Runs apt-get as root, or through sudo.
#   scripts/setup.sh            the build, the window and the simulated radio
#   scripts/setup.sh --tests    also the Windows cross-compiler and Wine
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev
  xvfb xauth xdotool imagemagick fonts-noto-cjk fonts-dejavu-core fonts-liberation
)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(g++-mingw-w64-x86-64 wine64 wine perl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
