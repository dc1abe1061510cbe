#!/usr/bin/env bash
# The packages stage of scripts/test.sh: checks what scripts/package.sh put in dist/.
#   1. the .deb holds morvel, morvel-cli, the desktop entry (valid, starting
#      the program it holds, with the icon it holds), the icons and the README,
#      and depends on the Qt 6 runtime;
#   2. the zip holds morvel-cli.exe, every other program the Windows build
#      defines (morvel.exe once there is a Windows window), and README.txt with
#      CRLF line ends only;
#   3. apt-get installs the .deb on this machine; the installed morvel-cli
#      prints "MORVEL Ver.2.00", both programs find their libraries; removing
#      the package removes the programs. When a morvel package is installed
#      already, this machine's installation is left alone and step 3 is not run.
#
#   scripts/package-tests.sh [--deb] [--zip]     both when neither is named
#
# MORVEL_WINDOWS_PRESET names the Windows build whose program list the zip is
# held to (default windows-programs, as scripts/package.sh). Installing needs
# root or sudo without a password. The last line reads
# "packages: N passed, N failed"; the status is non-zero when anything failed.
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
windows_build=$root/build/${MORVEL_WINDOWS_PRESET:-windows-programs}

# shellcheck source=lib/checks.sh
source "$root/scripts/lib/checks.sh"
# check NAME LISTING EXPECTED...: every expected line is in the listing.
check_listed() {
  local what=$1 listing=$2 missing=() item
  shift 2
  for item in "$@"; do
    grep -qxF -- "$item" <<<"$listing" || missing+=("$item")
  done
  if ((${#missing[@]} == 0)); then pass "$what"; else fail "$what" "missing: ${missing[*]}"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-package-tests.XXXXXX")
installed=0
as_root=()
cleanup() {
  if ((installed)); then
    "${as_root[@]}" apt-get remove -y -qq --purge morvel >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if ((check_deb)); then
  echo "-- Debian package"
  debs=("$root"/dist/morvel_*.deb)
  if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
    fail "one .deb in dist/" "found: ${debs[*]}"
  else
    deb=${debs[0]}
    files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
    check_listed "$(basename "$deb") holds the programs, desktop entry, icons and README" "$files" \
      /usr/bin/morvel /usr/bin/morvel-cli /usr/share/applications/morvel.desktop \
      /usr/share/icons/hicolor/scalable/apps/morvel.svg \
      /usr/share/icons/hicolor/48x48/apps/morvel.png \
      /usr/share/icons/hicolor/256x256/apps/morvel.png \
      /usr/share/doc/morvel/README.md

    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    check_listed "it depends on the Qt 6 runtime" "$depends" \
      libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libstdc++6

    entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/morvel.desktop)
    exec_line=$(sed -n 's/^Exec=//p' <<<"$entry")
    icon_line=$(sed -n 's/^Icon=//p' <<<"$entry")
    if [[ "$exec_line" == morvel && "$icon_line" == morvel ]] &&
      grep -qx "Type=Application" <<<"$entry"; then
      pass "the desktop entry starts morvel with the icon morvel"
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
fi

if ((check_zip)); then
  echo "-- Windows zip"
  zips=("$root"/dist/morvel-*-windows-x86_64.zip)
  if [[ ${#zips[@]} -ne 1 || ! -f "${zips[0]}" ]]; then
    fail "one Windows zip in dist/" "found: ${zips[*]}"
  else
    zip=${zips[0]}
    folder=$(basename "$zip" .zip)
    files=$(unzip -Z1 "$zip")
    expected=("$folder/morvel-cli.exe" "$folder/README.txt")
    if [[ -f "$windows_build/morvel-programs.txt" ]]; then
      while read -r program; do
        [[ -n "$program" ]] && expected+=("$folder/$program")
      done <"$windows_build/morvel-programs.txt"
    else
      fail "the Windows build lists its programs" "no $windows_build/morvel-programs.txt"
    fi
    mapfile -t expected < <(printf '%s\n' "${expected[@]}" | sort -u)
    check_listed "$(basename "$zip") holds ${expected[*]#"$folder/"}" "$files" "${expected[@]}"

    unzip -p "$zip" "$folder/README.txt" >"$work/README.txt" 2>/dev/null
    lines=$(grep -c '' "$work/README.txt")
    crlf=$(grep -c $'\r$' "$work/README.txt")
    if ((lines > 0 && crlf == lines)) && ! tr -d '\r' <"$work/README.txt" | cmp -s - README.md; then
      fail "README.txt is the README" "it differs from README.md beyond line ends"
    elif ((lines > 0 && crlf == lines)); then
      pass "README.txt is the README with CRLF line ends ($lines lines)"
    else
      fail "README.txt is the README with CRLF line ends" "$crlf of $lines lines end in CRLF"
    fi
  fi
fi

if ((check_deb)) && [[ -n "${deb:-}" ]]; then
  echo "-- Installing the Debian package"
  if dpkg-query -W -f='${Status}' morvel 2>/dev/null | grep -q "install ok installed"; then
    echo "  SKIP  a morvel package is installed on this machine already; it is left alone"
  elif [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
    fail "install the .deb" "needs root or sudo without a password"
  else
    [[ $(id -u) -eq 0 ]] || as_root=(sudo -n)
    if DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
      "$deb" >"$work/install.log" 2>&1; then
      installed=1
      pass "apt-get installs $(basename "$deb")"
      version=$(cd "$work" && env -u RELEASEVERSION /usr/bin/morvel-cli --version 2>&1)
      if [[ "$version" == "MORVEL Ver.2.00" ]]; then
        pass "the installed morvel-cli --version prints \"$version\""
      else
        fail "the installed morvel-cli --version prints \"MORVEL Ver.2.00\"" "it printed: $version"
      fi
      unresolved=$(ldd /usr/bin/morvel /usr/bin/morvel-cli 2>&1 | grep "not found")
      if [[ -z "$unresolved" ]]; then
        pass "the installed morvel and morvel-cli find all their libraries"
      else
        fail "the installed morvel and morvel-cli find all their libraries" "$unresolved"
      fi
      if "${as_root[@]}" apt-get remove -y -qq --purge morvel >"$work/remove.log" 2>&1 &&
        [[ ! -e /usr/bin/morvel-cli && ! -e /usr/bin/morvel ]]; then
        installed=0
        pass "apt-get removes it again"
      else
        fail "apt-get removes it again" "$(tail -n 5 "$work/remove.log")"
      fi
    else
      fail "apt-get installs $(basename "$deb")" "$(tail -n 10 "$work/install.log")"
    fi
  fi
fi

echo
echo "packages: $passed passed, $failed failed"
((failed == 0))
