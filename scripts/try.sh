#!/usr/bin/env bash
# See a whole write without a radio: installs what is missing, builds what it
# runs (preset "programs": no tests, no benchmark, into build/programs; the
# window only when it opens it), makes a folder of sample firmware images,
# starts the simulated radio as COM5 and
#   - on a display: opens the window in that folder, connected to the simulated radio;
#   - without one (or with --cli): writes a sample image from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$root/build/programs
window=0
if [[ "${1:-}" != "--cli" && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then window=1; fi

if ((window)); then
  scripts/setup.sh --run --window
  targets=(morvel_programs)
else
  scripts/setup.sh --run
  targets=(morvel-cli)
fi
cmake --preset programs >/dev/null
cmake --build --preset programs -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

demo=$(mktemp -d "${TMPDIR:-/tmp}/morvel-demo.XXXXXX")
mkdir -p "$demo/ports" "$demo/firmware"
scripts/make-samples.sh "$demo/firmware"

sim_pid=
cleanup() {
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$demo"
}
trap cleanup EXIT

"$build/morvel-cli" simulate --port 5 --port-dir "$demo/ports" >"$demo/radio.log" 2>&1 &
sim_pid=$!
# shellcheck source=lib/wait.sh
source scripts/lib/wait.sh
# The radio's first line says it has published the port.
if ! wait_line "$demo/radio.log" '^Simulated radio on COM5 ' 10; then
  cat "$demo/radio.log"
  echo "the simulated radio did not start" >&2
  exit 1
fi
export MORVEL_PORT_DIR="$demo/ports"
cd "$demo/firmware"
printf 5 > MORVEL.ini

if ((window)) && [[ -x "$build/morvel" ]]; then
  echo "Opening MORVEL in $demo/firmware, connected to the simulated radio on COM5."
  "$build/morvel" || true
else
  echo "No display: writing QB318_V0211.dat to the simulated radio on COM5 from the command line."
  "$build/morvel-cli" write --port 5 QB318_V0211.dat || status=$?
  echo
  echo "The simulated radio reports:"
  cat "$demo/radio.log"
  exit "${status:-0}"
fi
