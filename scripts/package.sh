#!/usr/bin/env bash
# Makes the installable packages in dist/:
#   morvel-cli_VERSION_ARCH.deb           the command line, its manual page, the
#                                         README and the cable's udev rule; needs
#                                         only the C++ runtime
#   morvel_VERSION_ARCH.deb               the window (Qt 6), its manual page, the
#                                         desktop entry and the icons; depends on
#                                         morvel-cli of the same version
#   morvel-UPSTREAM-windows-x86_64.zip    morvel.exe, morvel-cli.exe, README.txt and
#                                         LICENSE.txt in a folder of the zip's name
#
#   scripts/package.sh [--deb] [--zip]    both when neither is named
#
# VERSION is the latest entry of packaging/debian/changelog (upstream version
# and Debian revision); its upstream part must be the project's version.
#
# The packages carry the programs of the tested builds: the .debs those of
# preset "default" (build/default, whose flags are Debian's own build flags
# with every hardening feature: PIE, stack protector, FORTIFY_SOURCE,
# read-only relocations bound at start; the script fails when dpkg-buildflags
# asks for one that the preset lacks), the zip those of preset "windows"
# (build/windows). After scripts/test.sh they are built already and only
# installed here; alone, the script builds just the programs of those presets.
# The .debs are staged with `cmake --install --component` and put together
# with dpkg-deb. Both builds map the source folder to "." in what they compile
# in (-ffile-prefix-map), and everything packed gets the time SOURCE_DATE_EPOCH
# (default: the changelog entry's date), so the same sources give
# byte-identical packages in any folder (scripts/reproducible-test.sh). The
# last line names the packages made.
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

jobs=$(nproc 2>/dev/null || echo 2)
scripts/setup.sh --package

changelog=$root/packaging/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$changelog" -S Timestamp)}
# The zip keeps local times: UTC makes them the same everywhere.
export TZ=UTC

dist=$root/dist
mkdir -p "$dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
made=()

# Every preset here builds into build/<preset name>.
configure_and_build() {
  local preset=$1
  # The flags are the presets', never the environment's.
  env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target morvel_programs
  local project
  project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/$preset/CMakeCache.txt")
  if [[ "$project" != "$upstream" ]]; then
    echo "package: the project is version $project, the latest entry of" \
      "packaging/debian/changelog is for $upstream: add an entry" >&2
    exit 1
  fi
}

# Same owner, modes and times for everything packed, whoever unpacked the sources.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# installed_size STAGE: KiB as dpkg counts them (each file rounded up, one per folder).
installed_size() {
  find "$1" -path "$1/DEBIAN" -prune -o \( -type f -printf '%s\n' -o -printf '0\n' \) |
    awk '{ kib += int(($1 + 1023) / 1024); if ($1 == 0) kib += 1 } END { print kib }'
}

# shlib_depends PACKAGE PROGRAM: the libraries' packages, as dpkg-shlibdeps finds them.
shlib_depends() {
  mkdir -p "$work/shlibdeps/debian"
  printf 'Source: morvel\n\nPackage: %s\nArchitecture: any\n' "$1" >"$work/shlibdeps/debian/control"
  (cd "$work/shlibdeps" && dpkg-shlibdeps -O -e"$2" 2>"$work/shlibdeps.log") |
    sed -n 's/^shlibs:Depends=//p'
}

# cached_value BUILD NAME: a variable of the build's CMakeCache.txt.
cached_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

if ((make_deb)); then
  build=$root/build/default
  configure_and_build default
  # Debian's flags, each of which the tested build must compile and link with
  # (its own file prefix map stands for Debian's, which names the folder the
  # command runs in).
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  given=" $(cached_value "$build" CMAKE_CXX_FLAGS) $(cached_value "$build" CMAKE_C_FLAGS)"
  given+=" $(cached_value "$build" CMAKE_CXX_FLAGS_RELWITHDEBINFO) $(cached_value "$build" CMAKE_EXE_LINKER_FLAGS) "
  missing=()
  for flag in $(flags CPPFLAGS) $(flags CFLAGS) $(flags CXXFLAGS) $(flags LDFLAGS); do
    [[ "$flag" == -ffile-prefix-map=* || "$given" == *" $flag "* ]] || missing+=("$flag")
  done
  if ((${#missing[@]} > 0)); then
    echo "package: Debian's build flags ask for ${missing[*]}, which preset default" \
      "(CMakePresets.json) does not give: add them there, so that the tested build is the packaged one" >&2
    exit 1
  fi
  grep -qx morvel "$build/morvel-programs.txt" || {
    echo "package: the window was not built (Qt 6 Widgets missing?)" >&2
    exit 1
  }
  arch=$(dpkg --print-architecture)
  rm -f "$dist"/morvel_*.deb "$dist"/morvel-cli_*.deb
  for package in morvel-cli morvel; do
    stage=$work/deb/$package
    cmake --install "$build" --component "$package" --prefix "$stage/usr" --strip >/dev/null
    # As Debian strips: without the compilers' comments either.
    strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/$package"
    gzip -9n "$stage"/usr/share/man/man1/*.1
    gzip -9n <"$changelog" >"$stage/usr/share/doc/$package/changelog.Debian.gz"
    normalise "$stage"
    chmod 0755 "$stage/usr/bin/$package"

    depends=$(shlib_depends "$package" "$stage/usr/bin/$package") || {
      cat "$work/shlibdeps.log" >&2
      exit 1
    }
    extra=""
    if [[ "$package" == morvel ]]; then
      summary="firmware writer for ZR-484 series transceivers (window)"
      # The window's help and its no-display message send users to
      # morvel-cli, which reads the same MORVEL.ini: one version of both.
      # Qt loads its display back-ends as plugins, which dpkg-shlibdeps
      # cannot see; the message boxes carry Japanese captions.
      depends="$depends, morvel-cli (= $version), qt6-qpa-plugins"
      extra="Recommends: fonts-noto-cjk"$'\n'
      body=" MORVEL writes a DSP firmware image into a ZR-484 series transceiver over a
 serial port, normally the radio's USB interface cable.
 .
 This package holds the window (Qt 6): it lists the firmware images of a
 folder, chooses the port and writes the selected image. The command line
 comes with it in morvel-cli."
    else
      summary="firmware writer for ZR-484 series transceivers (command line)"
      # The first package, morvel 2.0.0.3, held the command line too.
      extra="Breaks: morvel (<< 2.0.0.3-1)"$'\n'"Replaces: morvel (<< 2.0.0.3-1)"$'\n'
      body=" MORVEL writes a DSP firmware image into a ZR-484 series transceiver over a
 serial port, normally the radio's USB interface cable.
 .
 This package holds the command line, morvel-cli: it writes an image (with
 progress for a terminal or as JSON Lines for a program), lists the serial
 ports and the firmware files, tells what keeps a port from opening, and
 runs a simulated radio for trying it out. Its udev rule lets the user
 logged in at the computer open the cable's port and keeps ModemManager
 away from it. It needs no window system; the window is in the package
 morvel."
    fi
    mkdir -p "$stage/DEBIAN"
    (cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
    cat >"$stage/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(installed_size "$stage")
Depends: $depends
${extra}Section: hamradio
Priority: optional
Description: $summary
$body
EOF
    normalise "$stage/DEBIAN"
    chmod 0755 "$stage/usr/bin/$package"
    deb=${package}_${version}_${arch}.deb
    # One compressor thread: the same bytes on a machine of any size.
    dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$stage" "$dist/$deb" >/dev/null
    made+=("dist/$deb")
  done
fi

if ((make_zip)); then
  build=$root/build/windows
  configure_and_build windows
  name=morvel-$upstream-windows-x86_64
  folder=$work/zip/$name
  cmake --install "$build" --prefix "$folder" --strip >/dev/null
  # Every program the Windows build defines goes into the zip.
  while read -r program; do
    [[ -z "$program" || -f "$folder/$program" ]] || {
      echo "package: $program was not installed" >&2
      exit 1
    }
  done <"$build/morvel-programs.txt"
  normalise "$folder"
  find "$folder" -name '*.exe' -exec chmod 0755 {} +
  rm -f "$dist"/morvel-*-windows-x86_64.zip
  # Files only, in a fixed order, without the extra fields that hold owners
  # and further times.
  (cd "$work/zip" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D "$dist/$name.zip" -@)
  made+=("dist/$name.zip")
fi

echo "package: ${made[*]}"
