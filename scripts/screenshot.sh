#!/usr/bin/env bash
# Takes the three screenshots of the window program under a virtual X server:
#   docs/screenshot.png          the main window with a folder of sample images
#   docs/screenshot-writing.png  a write in progress (the rate line under the bar),
#                                against the simulated radio
#   docs/screenshot-failed.png   after a failed write: the write log in the memo
# and, with --win32, the Windows window (morvel.exe under Wine):
#   docs/screenshot-win32.png          at rest, the mouse over WRITE: its guidance text
#   docs/screenshot-win32-writing.png  a write in progress (the rate line under the bar)
#   docs/screenshot-win32-failed.png   after a failed write: the write log in the memo
#   docs/screenshot-win32-144dpi.png   the mouse over WRITE on a 144-DPI desktop
#                                      (LogPixels 144: the window lays itself out
#                                      at 150 %, about 926 x 596 in its client area)
# The Windows pictures use Wine's own Tahoma (the look of the window), not a
# Japanese font in its place (whose taller lines the window's guidance panel
# also fits, in a smaller font).
#
# Needs xvfb-run, xdotool and imagemagick's import, and a build with the window
# program and morvel-cli (MORVEL_BUILD_DIR, default build/default); --win32
# also needs Wine and the Windows build (build/windows/morvel.exe).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEL_BUILD_DIR:-$repo/build/default}
morvel=$build/morvel
cli=$build/morvel-cli
port=5

for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
programs=("$morvel" "$cli")
case "${1:-}" in --win32 | --inside-xvfb-win32) programs=("$cli") ;; esac
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "screenshot.sh: $program is not built" >&2; exit 1; }
done

# Run the rest inside the virtual X server.
if [ "${1:-}" = "--win32" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-xvfb-win32
fi
if [ "${1:-}" != "--inside-xvfb" ] && [ "${1:-}" != "--inside-xvfb-win32" ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside-xvfb
fi

# shellcheck source=lib/wait.sh
source "$repo/scripts/lib/wait.sh"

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

# Starts the simulated radio (extra simulator options) and waits until it says
# it has published the port; its output goes to $radio_log.
radio_count=0
start_radio() {
  rm -f "$ports/COM$port"
  radio_count=$((radio_count + 1))
  radio_log=$work/radio-$radio_count.log
  "$cli" simulate --port "$port" --port-dir "$ports" "$@" >"$radio_log" 2>&1 &
  radio=$!
  pids+=("$radio")
  wait_line "$radio_log" "^Simulated radio on COM$port " 10 && return 0
  echo "screenshot.sh: the simulated radio did not start" >&2
  exit 1
}
# wait_block N: waits until the radio has taken block N of the write (at the
# line's pace, a write in progress that has shown its rate for a while).
wait_block() {
  wait_line "$radio_log" "^session [0-9]+ block $1:" 120 ||
    { echo "screenshot.sh: the write did not reach block $1" >&2; exit 1; }
}

start_program() {
  (cd "$images" && MORVEL_PORT_DIR="$ports" XDG_RUNTIME_DIR="$runtime" exec "$morvel") &
  program=$!
  pids+=("$program")
  window=$(wait_window 30 --pid "$program") ||
    { echo "screenshot.sh: the window did not show" >&2; exit 1; }
  wait_screen_still
}

stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

# Clicks or points at a spot of the main window's client area.
point_at() { xdotool mousemove --window "$window" "$1" "$2"; wait_screen_still; }

mkdir -p "$repo/docs"

if [ "$1" = "--inside-xvfb-win32" ]; then
  # A Wine prefix of its own: Wine draws the frames; the controls' Tahoma is
  # Wine's own (copied into the prefix), Japanese captions get a font that
  # has them.
  morvel_exe=$repo/build/windows/morvel.exe
  [ -f "$morvel_exe" ] || { echo "screenshot.sh: $morvel_exe is not built" >&2; exit 1; }
  export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  stop_wine() { wineserver -k >/dev/null 2>&1 || true; timeout 30 wineserver -w >/dev/null 2>&1 || true; }
  trap 'stop_wine; cleanup' EXIT
  wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout 180 wine wineboot -i </dev/null >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 || true
  reg() { timeout 60 wine reg add "$@" /f </dev/null >/dev/null 2>&1 || true; }
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d 'Noto Sans CJK JP'
  for font in marlett tahoma tahomabd; do
    cp "/usr/share/wine/fonts/$font.ttf" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  done
  ln -sfn "$ports/COM$port" "$WINEPREFIX/dosdevices/com$port"
  title='MORVEL for ZR-484 Series'
  # wait_titled NAME: the id of the visible window with exactly that title, once it shows.
  wait_titled() {
    wait_window 30 --name "^$1\$" || { echo "screenshot.sh: no window \"$1\" showed" >&2; return 1; }
  }
  # Starts morvel.exe in the sample folder and finds its client area.
  start_win32() {
    (cd "$images" && exec timeout 180 wine "$morvel_exe" </dev/null >/dev/null 2>&1) &
    program=$!
    pids+=("$program")
    window=$(wait_titled "$title")
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Wine's frame: 3 pixels around, the caption above.
    cx=$((X + 3)) cy=$((Y + HEIGHT - 397 - 3))
    wait_screen_still
  }
  stop_radio() { kill "$radio" 2>/dev/null || true; wait "$radio" 2>/dev/null || true; }
  click_at() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }
  # The main window's X window (the boxes and the progress window over it included).
  shot() {
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$repo/docs/$1"
    echo "screenshot written to $repo/docs/$1"
  }

  # 1. At rest, the mouse over WRITE: its guidance text, whole.
  start_win32
  xdotool mousemove $((cx + 417)) $((cy + 159))
  wait_screen_still
  shot screenshot-win32.png

  # 2. A write in progress, to a radio that answers at the line's own pace:
  # the rate line under the bar. Cancel in the progress window ends it.
  start_radio --ctty --pace
  click_at 417 159
  progress=$(wait_titled 'MORVEL')
  wait_block 18
  shot screenshot-win32-writing.png
  xdotool windowfocus --sync "$progress" key Return
  wait_window_gone 10 --name '^MORVEL$' || true
  stop_radio
  # Close ends the program; the next one starts with an empty log.
  click_at 551 159
  wait "$program" 2>/dev/null || true

  # 3. A failed write: the radio stops answering at block 3; after the reply
  # timeout the "エラー" box is answered with Esc (Cancel), and the mouse
  # rests on the log, which keeps the guidance text.
  start_radio --ctty --quiet --silent-from 3
  start_win32
  click_at 417 159
  box=$(wait_titled 'エラー')
  xdotool windowfocus --sync "$box" key Escape
  wait_window_gone 10 --name '^エラー$' || true
  xdotool mousemove $((cx + 150)) $((cy + 300))
  wait_screen_still
  shot screenshot-win32-failed.png
  click_at 551 159
  wait "$program" 2>/dev/null || true
  stop_all

  # 4. The same window on a 144-DPI desktop: Wine reads LogPixels when its
  # server starts, so the server is started again after the change.
  reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144
  reg 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d 144
  stop_wine
  wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  (cd "$images" && exec timeout 180 wine "$morvel_exe" </dev/null >/dev/null 2>&1) &
  program=$!
  pids+=("$program")
  window=$(wait_titled "$title")
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The client area, 926 x 596, below the caption; the frame is as wide at the
  # sides as below.
  border=$(((WIDTH - 926) / 2))
  cx=$((X + border)) cy=$((Y + HEIGHT - 596 - border))
  wait_screen_still
  # The mouse over WRITE: its guidance text, whole at this density too.
  xdotool mousemove $((cx + 626)) $((cy + 239))
  wait_screen_still
  shot screenshot-win32-144dpi.png
  xdotool mousemove $((cx + 827)) $((cy + 239)) click 1
  wait "$program" 2>/dev/null || true
  stop_all
  exit 0
fi

# 1. At rest, the mouse over WRITE: its guidance text is shown.
start_radio --quiet
start_program
point_at 417 159
import -window root "$repo/docs/screenshot.png"
stop_all

# 2. A write in progress: a radio that answers at the line's own pace.
start_radio --pace --delay 20
start_program
point_at 417 159
xdotool click 1
wait_block 18
import -window root "$repo/docs/screenshot-writing.png"
stop_all

# 3. A failed write: the radio stops answering at block 3; after the reply
# timeout the "Problem on COM port" box is answered with Cancel (Esc), and the
# mouse rests on the memo, which keeps the guidance text.
start_radio --quiet --silent-from 3
start_program
point_at 417 159
xdotool click 1
# The box comes once the reply to block 3 has not come in time.
box=$(wait_window 60 --name '^エラー$') || { echo "screenshot.sh: no error box showed" >&2; exit 1; }
xdotool windowfocus --sync "$box"
xdotool key Escape
wait_window_gone 10 --name '^エラー$' || true
point_at 150 300
import -window root "$repo/docs/screenshot-failed.png"
stop_all

echo "screenshots written to $repo/docs"
