#!/usr/bin/env bash
# Makes the installable packages in dist/:
#   morvel_VERSION_ARCH.deb               the Linux programs, the desktop entry, the
#                                         icon and the README (cpack, Debian format)
#   morvel-VERSION-windows-x86_64.zip     morvel.exe (when the Windows build makes it),
#                                         morvel-cli.exe, README.txt (CRLF line ends)
#
#   scripts/package.sh [--deb] [--zip]    both when neither is named
#
# It builds the programs only, with the presets "programs" (Linux) and
# "windows-programs" (MinGW-w64). MORVEL_LINUX_PRESET and MORVEL_WINDOWS_PRESET
# name other presets whose build to reuse (scripts/test.sh passes "default" and
# "windows"). The last line names the packages made.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

make_deb=0
make_zip=0
for arg in "$@"; do
  case "$arg" in
    --deb) make_deb=1 ;;
    --zip) make_zip=1 ;;
    *) echo "usage: scripts/package.sh [--deb] [--zip]" >&2; exit 2 ;;
  esac
done
if ((!make_deb && !make_zip)); then make_deb=1; make_zip=1; fi

linux_preset=${MORVEL_LINUX_PRESET:-programs}
windows_preset=${MORVEL_WINDOWS_PRESET:-windows-programs}
jobs=$(nproc 2>/dev/null || echo 2)

sets=(--run)
((make_zip)) && sets+=(--package)
scripts/setup.sh "${sets[@]}"

dist=$root/dist
mkdir -p "$dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
made=()

# Every preset here builds into build/<preset name>.
configure_and_build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs" --target morvel_programs
}
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

if ((make_deb)); then
  build=$root/build/$linux_preset
  configure_and_build "$linux_preset"
  rm -f "$dist"/morvel_*.deb
  (cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") || {
    cat "$work/cpack.log" >&2
    exit 1
  }
  deb=$(find "$work/deb" -maxdepth 1 -name 'morvel_*.deb')
  [[ -n "$deb" ]] || { echo "package: cpack made no .deb" >&2; exit 1; }
  mv "$deb" "$dist/"
  made+=("dist/$(basename "$deb")")
fi

if ((make_zip)); then
  build=$root/build/$windows_preset
  configure_and_build "$windows_preset"
  name=morvel-$(project_version "$build")-windows-x86_64
  cmake --install "$build" --prefix "$work/zip/$name" --strip >/dev/null
  # Every program the Windows build defines goes into the zip.
  while read -r program; do
    [[ -z "$program" || -f "$work/zip/$name/$program" ]] || {
      echo "package: $program was not installed" >&2
      exit 1
    }
  done <"$build/morvel-programs.txt"
  rm -f "$dist"/morvel-*-windows-x86_64.zip
  (cd "$work/zip" && zip -q -X -r "$dist/$name.zip" "$name")
  made+=("dist/$name.zip")
fi

echo "package: ${made[*]}"
