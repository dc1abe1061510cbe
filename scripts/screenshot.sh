#!/usr/bin/env bash
# Takes the three screenshots of the window program under a virtual X server:
#   docs/screenshot.png          the main window with a folder of sample images
#   docs/screenshot-writing.png  a write in progress (the rate line under the bar),
#                                against the simulated radio
#   docs/screenshot-failed.png   after a failed write: the write log in the memo
#
# Needs xvfb-run, xdotool and imagemagick's import, and a build with the window
# program and morvel-cli (MORVEL_BUILD_DIR, default build/default).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEL_BUILD_DIR:-$repo/build/default}
morvel=$build/morvel
cli=$build/morvel-cli
port=5

for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
for program in "$morvel" "$cli"; do
  [ -x "$program" ] || { echo "screenshot.sh: $program is not built" >&2; exit 1; }
done

# Run the rest inside the virtual X server.
if [ "${1:-}" != "--inside-xvfb" ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside-xvfb
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

images=$work/images
ports=$work/ports
runtime=$work/runtime
mkdir -p "$images" "$ports" "$runtime"
chmod 700 "$runtime"

# Sample firmware images with their own dates, and the remembered port.
sample() {  # name size date
  head -c "$2" < <(yes "MORVEL sample image $1") >"$images/$1"
  touch -d "$3" "$images/$1"
}
sample QB318_V0211.dat 196608 "2013-06-03 09:05:40"
sample QB318_V0210.dat 40960 "2013-06-03 14:20:06"
sample QB318_V0201.dat 180224 "2013-05-28 10:00:00"
sample QB318_V0200.dat 180224 "2013-05-28 10:00:00"
sample qb318_v0150.dat 163840 "2013-05-28 10:00:00"
echo -n "$port" >"$images/MORVEL.ini"

start_radio() {  # extra simulator options
  rm -f "$ports/COM$port"
  "$cli" simulate --port "$port" --port-dir "$ports" --quiet "$@" >/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$ports/COM$port" ] && return 0; sleep 0.1; done
  echo "screenshot.sh: the simulated radio did not start" >&2
  exit 1
}

start_program() {
  (cd "$images" && MORVEL_PORT_DIR="$ports" XDG_RUNTIME_DIR="$runtime" exec "$morvel") &
  program=$!
  pids+=("$program")
  window=$(xdotool search --sync --onlyvisible --pid "$program" | head -n 1)
  sleep 1
}

stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

# Clicks or points at a spot of the main window's client area.
point_at() { xdotool mousemove --window "$window" "$1" "$2"; sleep 0.3; }

mkdir -p "$repo/docs"

# 1. At rest, the mouse over WRITE: its guidance text is shown.
start_radio
start_program
point_at 417 159
import -window root "$repo/docs/screenshot.png"
stop_all

# 2. A write in progress: a radio that answers at the line's own pace.
start_radio --pace --delay 20
start_program
point_at 417 159
xdotool click 1
sleep 5
import -window root "$repo/docs/screenshot-writing.png"
stop_all

# 3. A failed write: the radio stops answering at block 3; after the reply
# timeout the "Problem on COM port" box is answered with Cancel (Esc), and the
# mouse rests on the memo, which keeps the guidance text.
start_radio --silent-from 3
start_program
point_at 417 159
xdotool click 1
sleep 6
box=$(xdotool search --sync --onlyvisible --name 'エラー' | head -n 1)
xdotool windowfocus --sync "$box"
xdotool key Escape
sleep 1
point_at 150 300
import -window root "$repo/docs/screenshot-failed.png"
stop_all

echo "screenshots written to $repo/docs"
