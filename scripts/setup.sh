#!/usr/bin/env bash
# Installs what MORVEL needs on Debian/Ubuntu, skipping what is already there.
# Runs apt-get as root, or through sudo.
#   scripts/setup.sh             building and testing on Linux: the build (with
#                                the compiler cache), the window, the test and
#                                benchmark libraries, the format and naming
#                                checks, clang, pytest,
#                                the screenshot tools, the AT-SPI reader
#                                of the window's accessibility test
#   scripts/setup.sh --tests     also the Windows cross-compiler, Wine, zip tools
#                                and lintian (the packages stage)
#   scripts/setup.sh --run       only building and running the two programs (scripts/try.sh)
#   scripts/setup.sh --window    the fonts the window's Japanese captions need
#   scripts/setup.sh --package   what scripts/package.sh needs: the tested builds
#                                it packages (with GoogleTest), the Windows
#                                cross-compiler, zip
#   scripts/setup.sh --guest     what scripts/guest-tests.sh needs: QEMU, Debian's
#                                kernel, a static busybox, udevadm (the cable's
#                                udev rule), pytest
# Sets can be combined (scripts/setup.sh --run --window).
set -euo pipefail

run=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libssl-dev libdbus-1-dev)
window=(fonts-noto-cjk fonts-dejavu-core)
develop=(
  "${run[@]}" "${window[@]}" ccache clang-format clang-tidy clang
  libgtest-dev googletest libbenchmark-dev strace python3-pytest
  xvfb xauth xdotool imagemagick fonts-liberation desktop-file-utils
  dbus at-spi2-core python3-pyatspi
)
cross=(g++-mingw-w64-x86-64)
guest=(qemu-system-x86 linux-image-amd64 busybox-static kmod udev python3 python3-pytest)

packages=()
(($# > 0)) || set -- --develop
for set in "$@"; do
  case "$set" in
    --develop) packages+=("${develop[@]}") ;;
    --tests) packages+=("${develop[@]}" "${cross[@]}" wine64 wine perl zip unzip lintian) ;;
    --run) packages+=("${run[@]}") ;;
    --window) packages+=("${window[@]}") ;;
    --package) packages+=("${run[@]}" libgtest-dev googletest "${cross[@]}" zip) ;;
    --guest) packages+=("${guest[@]}") ;;
    *) echo "setup: unknown set $set (--develop, --tests, --run, --window, --package, --guest)" >&2; exit 2 ;;
  esac
done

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
