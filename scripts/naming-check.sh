#!/usr/bin/env bash
# The naming check: clang-tidy's readability-identifier-naming with the
# rules in .clang-tidy (the Conventions of docs/development.md) over every
# C++ source of the project, through the compile commands of the builds.
# Exits non-zero when a name does not follow the rules, and lists each one.
#   scripts/naming-check.sh [--windows] [file...]
# Without files it checks every source that the default build compiles
# (cmake --preset default makes its compile commands); with --windows also
# every source that only the Windows build compiles (cmake --preset windows),
# parsed by clang for the MinGW target with MinGW's C++ library. A header is
# checked where a source includes it; every header is included by one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows=0
if [[ "${1:-}" == --windows ]]; then
  windows=1
  shift
fi
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" >/dev/null || { echo "naming-check: $tidy not found" >&2; exit 2; }
jobs=$(nproc 2>/dev/null || echo 2)

need_database() {
  if [[ ! -f "$1/compile_commands.json" ]]; then
    echo "naming-check: $1/compile_commands.json is missing (run: cmake --preset $2)" >&2
    exit 2
  fi
}
need_database build/default default
[[ $windows == 0 ]] || need_database build/windows windows

# The units the checker parses: the sources a build compiles, each once, a
# few to a unit as the build batches them (cmake/rooms.cmake), so the headers
# they share are parsed once per unit. Every room compiles the project's files
# through links in its own folder of the build, so a file is named by the first
# room that compiles it; files already listed in SKIP (the real paths another
# build's units held) are left out. Writes OUT/compile_commands.json (a unit
# per entry, each with the command of the sources it holds), OUT/units.txt and
# OUT/members.txt (the real paths of the sources checked).
#   units DATABASE-FOLDER OUT [SKIP [WANTED]]
units() {
  python3 - "$root" "$@" <<'PY'
import json, os, re, shlex, sys
root, database, out = sys.argv[1], sys.argv[2], sys.argv[3]
skip = sys.argv[4] if len(sys.argv) > 4 else ""
wanted = sys.argv[5] if len(sys.argv) > 5 else ""
batch_size = 8
seen = set()
if skip:
    seen = {line.strip() for line in open(skip) if line.strip()}
only = None
if wanted:
    only = {line.strip() for line in open(wanted) if line.strip()}
INCLUDE = re.compile(r'^#include "([^"]+)"$', re.M)

def include_folders(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    folders = []
    for i, arg in enumerate(args):
        if arg == "-I" and i + 1 < len(args):
            folders.append(args[i + 1])
        elif arg.startswith("-I") and len(arg) > 2:
            folders.append(arg[2:])
    return [os.path.normpath(os.path.join(entry["directory"], f)) for f in folders]

groups = {}  # command -> (entry, [(include name, real path)])
for entry in json.load(open(os.path.join(database, "compile_commands.json"))):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not path.endswith(".cpp") or "autogen" in path:
        continue
    folders = include_folders(entry)
    if os.path.basename(os.path.dirname(path)).endswith(".batches"):
        names = INCLUDE.findall(open(path).read())
    else:
        rel = os.path.relpath(os.path.realpath(path), root)
        if rel.startswith(("build", "..")):
            continue  # written by the build
        names = [path]
    members = []
    for name in names:
        for folder in [""] if os.path.isabs(name) else folders:
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate):
                break
        else:
            continue
        real = os.path.realpath(candidate)
        if real in seen or (only is not None and real not in only):
            continue
        seen.add(real)
        # Named relative to the include folder that holds it, so the unit's
        # text is the same in every clone.
        for folder in folders:
            if candidate.startswith(folder + "/"):
                name = os.path.relpath(candidate, folder)
                break
        members.append((name, real))
    if members:
        command = entry.get("command") or shlex.join(entry["arguments"])
        groups.setdefault(command.replace(entry["file"], "@UNIT@"), (entry, []))[1].extend(members)

os.makedirs(out, exist_ok=True)
database_out, listing, checked = [], [], []
for command, (entry, members) in groups.items():
    for first in range(0, len(members), batch_size):
        chunk = members[first:first + batch_size]
        unit = os.path.join(out, f"unit{len(listing)}.cpp")
        with open(unit, "w") as f:
            f.write("".join(f'#include "{name}"\n' for name, _ in chunk))
        database_out.append({"directory": entry["directory"], "file": unit,
                             "command": command.replace("@UNIT@", unit)})
        listing.append(unit)
        checked.extend(real for _, real in chunk)
json.dump(database_out, open(os.path.join(out, "compile_commands.json"), "w"), indent=1)
open(os.path.join(out, "units.txt"), "w").write("".join(u + "\n" for u in listing))
open(os.path.join(out, "members.txt"), "w").write("".join(r + "\n" for r in sorted(seen)))
PY
}

work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-naming.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A source that passed is remembered, under a key made of everything its
# result depends on: the checker and its rules, the file and its compile
# command, and each of the project's headers that it includes, directly or
# through another (found as the compiler finds them, through the include
# folders of its command). A run re-checks only what changed: a header's
# change re-checks the sources that include it.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/morvel/naming
mkdir -p "$cache"
rules=$({ "$tidy" --version; cat .clang-tidy; } | sha256sum | cut -c1-64)

keys() {
  local database=$1 list=$2
  shift 2
  python3 - "$database" "$list" "$rules" "$*" <<'PY'
import hashlib, json, os, re, shlex, sys
database, listing, common, extra = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
root = os.getcwd()
INCLUDE = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)
entries = {}
for entry in json.load(open(os.path.join(database, "compile_commands.json"))):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    entries[path] = entry

def include_folders(entry):
    """The folders its command searches, in order, that belong to the project
    (the source tree or the build folder); the system's are left to the
    checker's version."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    folders = []
    for i, arg in enumerate(args):
        for flag in ("-iquote", "-isystem", "-I"):
            if arg == flag and i + 1 < len(args):
                folders.append(args[i + 1])
            elif arg.startswith(flag) and len(arg) > len(flag):
                folders.append(arg[len(flag):])
    folders = [os.path.normpath(os.path.join(entry["directory"], f)) for f in folders]
    return [f for f in folders if os.path.realpath(f).startswith(root + "/")]

contents = {}
def read(path):
    if path not in contents:
        with open(path, "rb") as f:
            contents[path] = f.read()
    return contents[path]

def headers(source, folders):
    """Each project header the source reaches, with its content's digest."""
    found, pending = {}, [source]
    while pending:
        includer = pending.pop()
        for kind, name in INCLUDE.findall(read(includer)):
            name = name.decode()
            where = ([os.path.dirname(includer)] if kind == b'"' else []) + folders
            for folder in where:
                candidate = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    real = os.path.relpath(os.path.realpath(candidate), root)
                    if real not in found:
                        found[real] = hashlib.sha256(read(candidate)).hexdigest()
                        pending.append(candidate)
                    break
    return sorted(found.items())

for path in open(listing).read().split("\n"):
    if not path:
        continue
    entry = entries.get(path, {"directory": root, "command": ""})
    # The source folder is named by a mark wherever the command names it (in
    # a path, or in -ffile-prefix-map=FOLDER=.), so a clone in another folder
    # finds what a clone here remembered; the unit's own path (a temporary
    # folder) is left out too.
    command = (entry.get("command") or " ".join(entry.get("arguments", [])))
    command = command.replace(path, "@UNIT@").replace(root, "@ROOT@")
    digest = hashlib.sha256((common + extra + command).encode())
    digest.update(read(path))
    for name, content in headers(path, include_folders(entry)):
        digest.update(f"\0{name}\0{content}".encode())
    print(path + "\t" + digest.hexdigest())
PY
}

# Runs clang-tidy on the units that units() wrote to the folder $1, with
# extra arguments, a unit per process, as many at once as there are cores.
check() {
  local units=$1
  shift
  [[ -s "$units/units.txt" ]] || return 0
  local n=0
  keys "$units" "$units/units.txt" "$@" | while IFS=$'\t' read -r file key; do
    n=$((n + 1))
    [[ -e "$cache/$key" ]] || printf '%s\0%s\0%s\0' "$file" "$work/out.${units##*/}.$n" "$cache/$key"
  done |
    xargs -0 -r -n 3 -P "$jobs" sh -c '
      if "$0" -p "$1" --quiet --checks="-*,readability-identifier-naming" \
        --warnings-as-errors=readability-identifier-naming '"$*"' "$2" >"$3" 2>&1; then
        grep -qE ": (error|warning): " "$3" || touch "$4"
      else
        echo "$2" >"$3.failed"
      fi' "$tidy" "$units"
}

wanted=
if [[ $# -gt 0 ]]; then
  # Only the files named, as the build compiles them.
  for file in "$@"; do realpath "$file"; done >"$work/wanted.txt"
  wanted=$work/wanted.txt
fi
units build/default "$work/linux" "" "$wanted"
check "$work/linux"

if [[ $windows == 1 ]]; then
  units build/windows "$work/windows" "$work/linux/members.txt" "$wanted"
  # clang's own intrinsics headers, MinGW's C++ library and Windows headers.
  gcc_include=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include
  check "$work/windows" --extra-arg=--target=x86_64-w64-mingw32 \
    --extra-arg=-nostdinc++ --extra-arg=-isystem"$gcc_include/c++" \
    --extra-arg=-isystem"$gcc_include/c++/x86_64-w64-mingw32" \
    --extra-arg=-isystem"$gcc_include/c++/backward"
fi

# Each finding once (a header's findings come from every source including it),
# named by the project's own path of the file.
cat "$work"/out.* 2>/dev/null | grep -E ': (error|warning): ' |
  sed -E "s#^$root/build/[^/]+/rooms/[^/]+/##; s#^$root/##" | sort -u >"$work/findings.txt" || true
files=$(cat "$work"/*/members.txt | sort -u | wc -l)
if compgen -G "$work/out.*.failed" >/dev/null || [[ -s "$work/findings.txt" ]]; then
  cat "$work/findings.txt"
  echo "naming-check: $(wc -l <"$work/findings.txt") findings in $files sources" >&2
  exit 1
fi
echo "naming-check: $files sources, every name as the conventions say"
