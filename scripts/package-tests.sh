#!/usr/bin/env bash
# The packages stage of scripts/test.sh: checks what scripts/package.sh put in dist/.
#   0. each program packed is the tested build's own (build/default for the
#      .debs, build/windows for the zip), byte for byte once stripped as
#      scripts/package.sh strips it: the tests ran the programs that ship;
#   1. morvel-cli's .deb holds the command line, its manual page, the README,
#      the copyright file, the changelog and the cable's udev rule (the one in
#      packaging/udev; the guest stage shows what it does), and depends on no
#      Qt, X or GL library; morvel's holds the window, its manual page, the desktop entry
#      (valid, starting the program it holds with the icon it holds), the
#      icons, the copyright file and the changelog, and depends on morvel-cli
#      of its own version and on the Qt 6 runtime;
#   2. lintian finds no error or warning in either;
#   3. both install into a throwaway root (dpkg --root, with this machine's
#      packages that theirs depend on recorded there, so a dependency that this
#      machine lacks fails the install): the installed morvel-cli --version and
#      morvel --version (without a display) print "MORVEL Ver.2.00", both find
#      all their libraries, and removing both leaves no file of theirs. Nothing
#      outside the run's own folder is touched: no root, sudo or apt needed;
#   4. the zip holds morvel-cli.exe, every other program the Windows build
#      defines, README.txt (written for Windows) and LICENSE.txt (the licence
#      and the runtime's notices), both UTF-8 with a byte-order mark and CRLF
#      line ends only.
#
#   scripts/package-tests.sh [--deb] [--zip]     both when neither is named
#
# The last line reads "packages: N passed, N failed"; the status is non-zero
# when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
root=$PWD

check_deb=0
check_zip=0
for arg in "$@"; do
  case "$arg" in
    --deb) check_deb=1 ;;
    --zip) check_zip=1 ;;
    *) echo "usage: scripts/package-tests.sh [--deb] [--zip]" >&2; exit 2 ;;
  esac
done
if ((!check_deb && !check_zip)); then check_deb=1; check_zip=1; fi
linux_build=$root/build/default
windows_build=$root/build/windows
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
# The time package.sh packs with: the Windows strip writes it into a
# program's header, so the tested program is stripped at the same time.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)}
upstream=${version%-*}

# shellcheck source=lib/checks.sh
source "$root/scripts/lib/checks.sh"
# check_listed NAME LISTING EXPECTED...: every expected line is in the listing.
check_listed() {
  local what=$1 listing=$2 missing=() item
  shift 2
  for item in "$@"; do
    grep -qxF -- "$item" <<<"$listing" || missing+=("$item")
  done
  if ((${#missing[@]} == 0)); then pass "$what"; else fail "$what" "missing: ${missing[*]}"; fi
}
# one_file PATTERN: the one file in dist/ that matches, or a failure.
one_file() {
  # shellcheck disable=SC2206 # the pattern is a glob
  local found=("$root"/dist/$1)
  if [[ ${#found[@]} -ne 1 || ! -f "${found[0]}" ]]; then
    fail "one $1 in dist/" "found: ${found[*]}"
    return 1
  fi
  echo "${found[0]}"
}
deb_files() { dpkg-deb -c "$1" | awk '{print $NF}' | sed 's|^\./|/|'; }
deb_depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//'; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-package-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT

# tested_program PACKED BUILT STRIP...: the packed program is the built one,
# stripped as the package stripped it (the commands after STRIP, each run on a
# copy in turn).
tested_program() {
  local packed=$1 built=$2 copy=$work/tested.$RANDOM command
  shift 2
  if [[ ! -f "$built" ]]; then
    fail "$(basename "$packed") is the tested build's" "no $built"
    return
  fi
  cp "$built" "$copy"
  for command in "$@"; do
    # shellcheck disable=SC2086 # each command is a program and its options
    $command "$copy" || { fail "$(basename "$packed") is the tested build's" "$command failed"; return; }
  done
  if cmp -s "$packed" "$copy"; then
    pass "$(basename "$packed") is ${built#"$root/"}, stripped ($(stat -c %s "$packed") bytes)"
  else
    fail "$(basename "$packed") is the tested build's ${built#"$root/"}" "they differ once stripped"
  fi
}

cli_deb=
window_deb=
if ((check_deb)); then
  echo "-- Debian packages"
  cli_deb=$(one_file "morvel-cli_${version}_*.deb") || cli_deb=
  window_deb=$(one_file "morvel_${version}_*.deb") || window_deb=
fi

if [[ -n "$cli_deb" ]]; then
  check_listed "$(basename "$cli_deb") holds the command line, its manual page, README, copyright, changelog and udev rule" \
    "$(deb_files "$cli_deb")" \
    /usr/bin/morvel-cli /usr/share/man/man1/morvel-cli.1.gz \
    /usr/share/doc/morvel-cli/README.md /usr/share/doc/morvel-cli/copyright \
    /usr/share/doc/morvel-cli/changelog.Debian.gz /usr/lib/udev/rules.d/70-morvel.rules
  rule=$(dpkg-deb --fsys-tarfile "$cli_deb" | tar -xO ./usr/lib/udev/rules.d/70-morvel.rules 2>/dev/null)
  if [[ "$rule" == "$(cat packaging/udev/70-morvel.rules)" ]]; then
    pass "morvel-cli's udev rule is packaging/udev/70-morvel.rules"
  else
    fail "morvel-cli's udev rule is packaging/udev/70-morvel.rules" "packed: $rule"
  fi
  depends=$(deb_depends "$cli_deb")
  window_libraries=$(grep -E '^(libqt|qt6|libx|libgl|libegl|libwayland|libfontconfig|libfreetype)' <<<"$depends")
  if [[ -n "$depends" && -z "$window_libraries" ]] && grep -q '^libstdc++6' <<<"$depends"; then
    pass "morvel-cli depends on the C++ runtime and no window library ($(paste -sd ' ' <<<"$depends" | tr -s ' '))"
  else
    fail "morvel-cli depends on the C++ runtime and no window library" "Depends: $(paste -sd ',' <<<"$depends")"
  fi
fi

if [[ -n "$window_deb" ]]; then
  check_listed "$(basename "$window_deb") holds the window, its manual page, desktop entry, firmware type, icons, copyright and changelog" \
    "$(deb_files "$window_deb")" \
    /usr/bin/morvel /usr/share/man/man1/morvel.1.gz /usr/share/applications/morvel.desktop \
    /usr/share/mime/packages/morvel.xml \
    /usr/share/icons/hicolor/scalable/apps/morvel.svg \
    /usr/share/icons/hicolor/48x48/apps/morvel.png \
    /usr/share/icons/hicolor/256x256/apps/morvel.png \
    /usr/share/doc/morvel/copyright /usr/share/doc/morvel/changelog.Debian.gz
  depends=$(deb_depends "$window_deb" | sed 's/ (.*//')
  check_listed "morvel depends on the Qt 6 runtime" "$depends" \
    libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libstdc++6
  if deb_depends "$window_deb" | grep -qxF "morvel-cli (= $version)"; then
    pass "morvel depends on morvel-cli (= $version)"
  else
    fail "morvel depends on morvel-cli (= $version)" "Depends: $(deb_depends "$window_deb" | paste -sd ',')"
  fi

  entry=$(dpkg-deb --fsys-tarfile "$window_deb" | tar -xO ./usr/share/applications/morvel.desktop)
  exec_line=$(sed -n 's/^Exec=//p' <<<"$entry")
  icon_line=$(sed -n 's/^Icon=//p' <<<"$entry")
  if [[ "${exec_line%% *}" == morvel && "$icon_line" == morvel ]] &&
    grep -qx "Type=Application" <<<"$entry"; then
    pass "the desktop entry starts morvel ($exec_line) with the icon morvel"
  else
    fail "the desktop entry starts morvel with the icon morvel" "Exec=$exec_line Icon=$icon_line"
  fi
  printf '%s\n' "$entry" >"$work/morvel.desktop"
  if ! command -v desktop-file-validate >/dev/null; then
    fail "the desktop entry is valid" "desktop-file-validate is missing (scripts/setup.sh installs it)"
  elif report=$(desktop-file-validate "$work/morvel.desktop" 2>&1) && [[ -z "$report" ]]; then
    pass "desktop-file-validate finds nothing to report in the desktop entry"
  else
    fail "the desktop entry is valid" "$report"
  fi
fi

for deb in $cli_deb $window_deb; do
  program=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$program" >"$work/$program"
  tested_program "$work/$program" "$linux_build/$program" strip \
    "strip --remove-section=.comment --remove-section=.note"
done

if [[ -n "$cli_deb$window_deb" ]]; then
  echo "-- lintian"
  for deb in $cli_deb $window_deb; do
    if ! command -v lintian >/dev/null; then
      fail "lintian finds no error or warning in $(basename "$deb")" "lintian is missing (scripts/setup.sh --package installs it)"
      continue
    fi
    # Errors and warnings only; lintian's own status also counts the
    # informational tags.
    report=$(lintian --fail-on none "$deb" 2>&1)
    problems=$(grep -E '^[EW]: ' <<<"$report")
    if [[ -z "$problems" ]]; then
      pass "lintian finds no error or warning in $(basename "$deb")"
    else
      fail "lintian finds no error or warning in $(basename "$deb")" "$problems"
    fi
  done
fi

if [[ -n "$cli_deb" && -n "$window_deb" ]]; then
  echo "-- Installing both into a throwaway root"
  target=$work/root
  admin=$target/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  : >"$admin/available"
  # The packages that the two depend on, as this machine has them installed;
  # a dependency that is missing here stays missing there.
  : >"$admin/status"
  for dependency in $( (deb_depends "$cli_deb" && deb_depends "$window_deb") |
    tr '|' '\n' | sed 's/^ *//; s/ .*//' | grep -vx morvel-cli | sort -u); do
    stanza=$(dpkg-query -s "$dependency" 2>/dev/null) || continue
    grep -q '^Status: install ok installed' <<<"$stanza" || continue
    # Their own dependencies are this machine's business, not the root's.
    awk '/^(Depends|Pre-Depends|Recommends|Suggests|Breaks|Conflicts|Conffiles|Replaces):/ { skip = 1; next }
         skip && /^ / { next } { skip = 0; print }' <<<"$stanza" >>"$admin/status"
    echo >>"$admin/status"
    : >"$admin/info/$dependency.list"
  done
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(fakeroot)
  dpkg_root() { "${as_root[@]}" dpkg --root="$target" --force-script-chrootless "$@"; }
  if dpkg_root --install "$cli_deb" "$window_deb" >"$work/install.log" 2>&1; then
    pass "dpkg installs $(basename "$cli_deb") and $(basename "$window_deb") with their dependencies met"
    # The programs as installed, run from a folder of their own with a fresh
    # environment: no display, no release setting.
    for program in morvel-cli morvel; do
      printed=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u RELEASEVERSION \
        "$target/usr/bin/$program" --version 2>&1)
      status=$?
      if [[ $status -eq 0 && "$printed" == "MORVEL Ver.2.00" ]]; then
        pass "the installed $program --version prints \"$printed\"$([[ $program == morvel ]] && echo " without a display")"
      else
        fail "the installed $program --version prints \"MORVEL Ver.2.00\"" "status $status, printed: $printed"
      fi
    done
    unresolved=$(ldd "$target/usr/bin/morvel" "$target/usr/bin/morvel-cli" 2>&1 | grep "not found")
    if [[ -z "$unresolved" ]]; then
      pass "the installed morvel and morvel-cli find all their libraries"
    else
      fail "the installed morvel and morvel-cli find all their libraries" "$unresolved"
    fi
    if dpkg_root --purge morvel morvel-cli >"$work/remove.log" 2>&1; then
      left=$(find "$target" -path "$admin" -prune -o ! -type d -print)
      if [[ -z "$left" ]]; then
        pass "dpkg --purge removes both and leaves no file of theirs"
      else
        fail "dpkg --purge removes both and leaves no file of theirs" "left: $left"
      fi
    else
      fail "dpkg --purge removes both" "$(tail -n 5 "$work/remove.log")"
    fi
  else
    fail "dpkg installs $(basename "$cli_deb") and $(basename "$window_deb")" "$(tail -n 10 "$work/install.log")"
  fi
fi

# windows_text NAME FILE: UTF-8 with a byte-order mark, CRLF line ends only.
windows_text() {
  local name=$1 file=$2 lines crlf
  lines=$(grep -c '' "$file")
  crlf=$(grep -c $'\r$' "$file")
  if [[ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ]]; then
    fail "$name begins with the UTF-8 byte-order mark" "it begins: $(head -c 16 "$file" | od -An -c)"
  elif ((lines == 0 || crlf != lines)); then
    fail "$name has CRLF line ends only" "$crlf of $lines lines end in CRLF"
  elif ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
    fail "$name is UTF-8" "iconv finds a byte that is not"
  else
    pass "$name is UTF-8 with a byte-order mark and CRLF line ends ($lines lines)"
  fi
}

if ((check_zip)); then
  echo "-- Windows zip"
  if zip=$(one_file "morvel-${upstream}-windows-x86_64.zip"); then
    folder=$(basename "$zip" .zip)
    files=$(unzip -Z1 "$zip")
    expected=("$folder/morvel-cli.exe" "$folder/README.txt" "$folder/LICENSE.txt")
    if [[ -f "$windows_build/morvel-programs.txt" ]]; then
      while read -r program; do
        [[ -n "$program" ]] && expected+=("$folder/$program")
      done <"$windows_build/morvel-programs.txt"
    else
      fail "the Windows build lists its programs" "no $windows_build/morvel-programs.txt"
    fi
    mapfile -t expected < <(printf '%s\n' "${expected[@]}" | sort -u)
    check_listed "$(basename "$zip") holds ${expected[*]#"$folder/"}" "$files" "${expected[@]}"
    while read -r program; do
      unzip -p "$zip" "$program" >"$work/$(basename "$program")"
      tested_program "$work/$(basename "$program")" "$windows_build/$(basename "$program")" \
        x86_64-w64-mingw32-strip
    done < <(grep '\.exe$' <<<"$files")

    unzip -p "$zip" "$folder/README.txt" >"$work/README.txt" 2>/dev/null
    unzip -p "$zip" "$folder/LICENSE.txt" >"$work/LICENSE.txt" 2>/dev/null
    windows_text README.txt "$work/README.txt"
    windows_text LICENSE.txt "$work/LICENSE.txt"
    # README.txt is for Windows users: no Markdown, no Linux paths or commands.
    linux_words=$(grep -nE '/dev/|sudo|apt |\]\(|^#|```|dialout|\.deb' "$work/README.txt")
    if [[ -z "$linux_words" ]] && grep -q 'morvel.exe' "$work/README.txt" &&
      grep -q 'COM' "$work/README.txt"; then
      pass "README.txt speaks of morvel.exe and the COM port, with no Markdown or Linux words"
    else
      fail "README.txt is written for Windows" "${linux_words:-it does not name morvel.exe and the COM port}"
    fi
    tr -d '\r' <"$work/LICENSE.txt" >"$work/LICENSE"
    missing=()
    for notice in "Copyright (c) 2026 The MORVEL developers" "Permission is hereby granted" \
      "Files: mingw-w64-libraries/winpthreads/*" "License: ZPL-2.1" \
      "GCC RUNTIME LIBRARY EXCEPTION"; do
      grep -qF -- "$notice" "$work/LICENSE" || missing+=("$notice")
    done
    if ((${#missing[@]} == 0)); then
      pass "LICENSE.txt holds the MIT licence and the notices of MinGW-w64, winpthreads and the GCC runtime"
    else
      fail "LICENSE.txt holds the licence and the runtime's notices" "missing: ${missing[*]}"
    fi
  fi
fi

echo
echo "packages: $passed passed, $failed failed"
((failed == 0))
