#!/usr/bin/env bash
# The naming check: clang-tidy's readability-identifier-naming with the
# rules in .clang-tidy (the Conventions of docs/development.md) over every
# C++ source of the project, through the compile commands of the default
# build (cmake --preset default makes them). Exits non-zero when a name does
# not follow the rules, and lists each one.
#   scripts/naming-check.sh [build-dir] [file...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
shift || true
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "naming-check: $build/compile_commands.json is missing (run: cmake --preset default)" >&2
  exit 2
fi
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" >/dev/null || { echo "naming-check: $tidy not found" >&2; exit 2; }

if [[ $# -gt 0 ]]; then
  files=("$@")
else
  # The sources that the build compiles, each once (a header is checked where
  # a source of its room includes it).
  mapfile -t files < <(python3 - "$build/compile_commands.json" <<'PY'
import json, os, sys
root = os.getcwd()
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith(("build", "..")) or "_deps" in rel or "autogen" in rel:
        continue
    if rel not in seen:
        seen.add(rel)
        print(rel)
PY
)
fi

"$tidy" -p "$build" --quiet --checks='-*,readability-identifier-naming' \
  --warnings-as-errors='readability-identifier-naming' "${files[@]}"
