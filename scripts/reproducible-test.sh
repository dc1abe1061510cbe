#!/usr/bin/env bash
# The reproducibility stage: makes the packages of the current commit twice,
# in two folders of different names and depths, with scripts/package.sh and
# the same SOURCE_DATE_EPOCH, and holds every file made to be byte-identical
# (the same names, the same bytes). When they differ it says which files, and
# for a .deb which members.
#
#   scripts/reproducible-test.sh [--against DIST] [--deb] [--zip]
#
# --deb and --zip: both when neither is named. Each build is a clone of the
# current commit. With --against DIST, DIST holds the first build already (the
# dist/ folder that scripts/package.sh made in this tree, as the test command
# does just before), and only one clone is made: each file the clone makes
# must be in DIST, byte for byte; other files in DIST are not looked at. That
# needs a tree without uncommitted changes; with them, two clones are made.
#
# The clones live in build/reproducible/ and are removed afterwards unless the
# packages differ (then they stay for a look, e.g. with diffoscope). A later
# build compiles through ccache from an earlier one's results: the compilers
# see no path of either folder (-ffile-prefix-map), so each object is the same
# in both. Uncommitted changes are not in the clones; the script says so. The
# last line reads "reproducible: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
root=$PWD

kinds=()
against=
while (($# > 0)); do
  case "$1" in
    --deb | --zip) kinds+=("$1") ;;
    --against)
      [[ $# -ge 2 && -d "$2" ]] || { echo "reproducible-test: --against needs a folder" >&2; exit 2; }
      against=$(cd "$2" && pwd)
      shift
      ;;
    *) echo "usage: scripts/reproducible-test.sh [--against DIST] [--deb] [--zip]" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck source=lib/checks.sh
source "$root/scripts/lib/checks.sh"

commit=$(git rev-parse HEAD) || exit 2
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "  note  uncommitted changes are not in the clones: they build $commit"
  if [[ -n "$against" ]]; then
    echo "  note  so $against, made from this tree, is not compared: two clones are made"
    against=
  fi
fi
base=$root/build/reproducible
rm -rf "$base"
clones=("$base/the-second-clone/in/a/deeper/folder/morvel")
[[ -n "$against" ]] || clones=("$base/first/morvel" "${clones[@]}")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)}

for clone in "${clones[@]}"; do
  echo "-- Packages from $clone"
  mkdir -p "$(dirname "$clone")"
  start=$SECONDS
  if git clone -q --no-checkout "$root" "$clone" && git -C "$clone" checkout -q "$commit" &&
    "$clone/scripts/package.sh" "${kinds[@]}" >"$clone.log" 2>&1; then
    pass "scripts/package.sh made $(tail -n 1 "$clone.log" | sed 's/^package: //') in $((SECONDS - start)) s"
  else
    fail "scripts/package.sh in $clone" "$(tail -n 15 "$clone.log")"
    echo
    echo "reproducible: $passed passed, $failed failed"
    exit 1
  fi
done

echo "-- Comparing"
two=${clones[-1]}/dist
names_two=$(cd "$two" && find . -type f | LC_ALL=C sort)
if [[ -n "$against" ]]; then
  one=$against
  names_one=$(while read -r name; do [[ -f "$one/$name" ]] && echo "$name"; done <<<"$names_two")
  what="$one holds each file the clone made"
else
  one=${clones[0]}/dist
  names_one=$(cd "$one" && find . -type f | LC_ALL=C sort)
  what="both dist/ folders hold the same files"
fi
if [[ -n "$names_two" && "$names_one" == "$names_two" ]]; then
  pass "$what ($(paste -sd ' ' <<<"${names_one//.\//}"))"
else
  fail "$what" "$(diff <(echo "$names_one") <(echo "$names_two"))"
fi
while read -r name; do
  [[ -n "$name" && -f "$two/$name" ]] || continue
  name=${name#./}
  if cmp -s "$one/$name" "$two/$name"; then
    pass "$name is byte-identical ($(stat -c %s "$one/$name") bytes, sha256 $(sha256sum "$one/$name" | cut -c1-16)…)"
    continue
  fi
  detail=()
  case "$name" in
    *.deb)
      for side in one two; do
        dir=$base/unpacked-$side/$name
        mkdir -p "$dir"
        dpkg-deb -R "${!side}/$name" "$dir"
      done
      detail+=("$(diff -rq "$base/unpacked-one/$name" "$base/unpacked-two/$name" | head -n 10)")
      ;;
    *.zip)
      detail+=("$(diff <(unzip -Zv "$one/$name" | grep -E '^(Central|  (file|minimum|file last|32-bit CRC|compressed|uncompressed))') \
        <(unzip -Zv "$two/$name" | grep -E '^(Central|  (file|minimum|file last|32-bit CRC|compressed|uncompressed))') | head -n 10)")
      ;;
  esac
  fail "$name is byte-identical" "${detail[@]}" "(the clones stay in $base)"
done <<<"$names_one"

if ((failed == 0)); then
  rm -rf "$base"
fi
echo
echo "reproducible: $passed passed, $failed failed"
((failed == 0))
