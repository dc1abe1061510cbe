#!/usr/bin/env bash
# The Windows stage: cross-builds MORVEL with MinGW-w64 (preset "windows") and
# runs it under Wine, in a throwaway prefix inside the build folder:
#   1. the core's unit tests (ctest; the tests are listed when they run);
#   2. the version label, read from morvel-cli.exe's own version resource;
#   3. port discovery through the registry: values put under
#      HKLM\HARDWARE\DEVICEMAP\SERIALCOMM come out of "morvel-cli.exe ports";
#   4. the single-copy guard: a second copy of a probe program is refused
#      while the first one holds the named mutex;
#   5. "morvel-cli.exe write" to the simulated radio (a native Linux process on
#      a pseudo-terminal, seen by Wine as COM5): a complete write, a silent
#      radio, a wrong acknowledgement, a radio that stops answering;
#   6. the serial driver on ports Wine maps: a device that is no serial port
#      (COM7 -> /dev/null) and a port that cannot tell its state (a custom
#      speed) fail to open, a write to a radio that stopped reading gives up, the reply wait keeps the byte it took and notices a
#      port that went away;
#   7. the host's turnaround a block (the radio's reply leaving to the next
#      block arriving) over a full 262,144-byte image, from morvel-cli.exe
#      under Wine and from the native morvel-cli in the same run; printed, and
#      kept in wine-run/turnaround.txt (a measurement, never a pass or fail).
#   8. the window program (morvel.exe, Win32) on a virtual X server (Xvfb):
#      its test program drives the main window, the boxes, the configuration
#      dialog and writes with window messages; then morvel.exe itself is
#      started in a folder of sample images and used with xdotool: WRITE to
#      the simulated radio, then to a silent one.
#
#   scripts/windows-tests.sh [NATIVE-MORVEL-CLI]
#
# NATIVE-MORVEL-CLI is the Linux build of morvel-cli that plays the radio
# (default build/default/morvel-cli). Environment:
#   MORVEL_JOBS=N          parallel build and test jobs (default: number of cores)
#   MORVEL_NO_BUILD=1      take the Windows build as it is
#   MORVEL_KEEP_PREFIX=1   keep the Wine prefix after the run
# Logs go to build/windows/wine-run. The last line reads
# "windows: N passed, N failed"; the status is non-zero when anything failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows
native_cli=${1:-build/default/morvel-cli}
[[ "$native_cli" == /* ]] || native_cli=$root/$native_cli
jobs=${MORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

work=$build/wine-run
cli_exe=$build/morvel-cli.exe
tests_exe=$build/tests/morvel_core_tests.exe
probe_exe=$build/tests/windows/instance_probe.exe
driver_exe=$build/tests/windows/driver_probe.exe
com_port=5  # not COM1: Wine points com1 at /dev/ttyS0 at every start

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The console programs need no display; the window tests get a virtual X
# server of their own (started before the prefix, so that Wine's desktop
# process finds it).
unset DISPLAY WAYLAND_DISPLAY

# shellcheck source=lib/checks.sh
source "$root/scripts/lib/checks.sh"
not_run=()
not_covered() {
  not_run+=("$1")
  echo "  SKIP  $1: $2"
}
# Prints a log file, indented, under a failure.
show() {
  if [[ -s "$1" ]]; then
    echo "        -- $(basename "$1"):"
    sed -e 's/\r$//' -e 's/^/        | /' "$1" | head -n "${2:-30}"
  fi
  return 0
}

section() {
  echo "-- $1 (at ${SECONDS}s)"
}

finish() {
  echo
  ((${#not_run[@]} == 0)) || echo "windows: not run: ${not_run[*]}"
  echo "windows: $passed passed, $failed failed (${SECONDS} s)"
  ((failed == 0))
  exit
}

radio_pid=
xvfb_pid=
server_started=0
# Stops the simulated radio (it writes its report as it ends).
stop_radio() {
  if [[ -n "$radio_pid" ]]; then
    kill -TERM "$radio_pid" 2>/dev/null
    wait "$radio_pid" 2>/dev/null
    radio_pid=
  fi
}
cleanup() {
  stop_radio
  if ((server_started)); then
    wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  [[ "${MORVEL_KEEP_PREFIX:-0}" == 1 ]] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# run_wine ID SECONDS PROGRAM ARGS...
# Runs a Windows program under Wine, bounded in time, from $work, with its
# output in $work/ID.out and $work/ID.err (files, not pipes: a pipe would be
# held open by any helper process Wine starts). Returns the program's status.
run_wine() {
  local id=$1 seconds=$2
  shift 2
  (cd "$work" && timeout -k 5 "$seconds" wine "$@" </dev/null >"$id.out" 2>"$id.err")
}

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false when time runs out.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver cmake ctest perl; do
  if ! command -v "$tool" >/dev/null; then
    fail "tools" "$tool is missing: scripts/setup.sh --tests installs what this stage needs"
    finish
  fi
done

# ---------------------------------------------------------------- build
section "cross-build (preset windows)"
mkdir -p "$build"
if [[ "${MORVEL_NO_BUILD:-0}" != 1 ]]; then
  if ! (cd "$root" && cmake --preset windows >"$build/configure.log" 2>&1); then
    fail "configure" "cmake --preset windows failed"
    show "$build/configure.log" 60
    finish
  fi
  if ! (cd "$root" && cmake --build --preset windows -j"$jobs"); then
    fail "build" "cmake --build --preset windows failed"
    finish
  fi
fi
if [[ ! -f "$cli_exe" ]]; then
  fail "build" "$cli_exe is missing"
  finish
fi

# ---------------------------------------------------------------- prefix
section "Wine prefix"
# A server left over from an interrupted run would keep the old prefix in use.
wineserver -k >/dev/null 2>&1
timeout 30 wineserver -w >/dev/null 2>&1
rm -rf "$WINEPREFIX" "$work"
mkdir -p "$work"
# The virtual X server for the window tests, on a free display number.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v convert >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/xvfb.display" \
    </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if wait_for 30 test -s "$work/xvfb.display"; then
    export DISPLAY=:$(head -n 1 "$work/xvfb.display")
  else
    kill -TERM "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
fi
server_started=1
# wineboot returns while its helpers still write the prefix; wineserver -w
# waits until they and the server have finished. Then a persistent server and
# one warm-up program start Wine's background processes once, outside any
# pipe, so that every later program starts in a fraction of a second and
# leaves nothing running behind it.
if ! timeout -k 5 180 wine wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
  ! timeout -k 5 60 wineserver -w >>"$work/wineboot.log" 2>&1; then
  fail "Wine prefix" "wineboot -i did not finish"
  show "$work/wineboot.log"
  finish
fi
wineserver -p </dev/null >>"$work/wineboot.log" 2>&1
if ! timeout -k 5 60 wine cmd /c exit </dev/null >>"$work/wineboot.log" 2>&1; then
  fail "Wine prefix" "the warm-up program did not run"
  show "$work/wineboot.log"
  finish
fi
pass "Wine prefix $WINEPREFIX"

# ---------------------------------------------------------------- unit tests
section "core unit tests (ctest --preset windows)"

# failed_tests LOG: the names of the tests that did not pass, one per line.
failed_tests() {
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*(\*\*\*|Not Run).*/\1/p' "$1"
}
# test_output LOG NAME: what ctest printed under a test that did not pass.
test_output() {
  awk -v name="$2" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { inside = ($4 == name); next }
    /^[0-9]+% tests passed/ { inside = 0 }
    /^ *Start +[0-9]+: / { next }
    inside { print }' "$1"
}

if [[ ! -f "$tests_exe" ]]; then
  fail "unit tests" "$tests_exe is missing"
else
  # ctest lists the program's tests under Wine when it runs them and runs each
  # test in a Wine process of its own.
  (cd "$root" && timeout -k 10 900 ctest --preset windows -j"$jobs" \
    </dev/null >"$work/ctest.log" 2>&1)
  status=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$work/ctest.log" | tail -n 1)
  total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$summary")
  bad=$(sed -nE 's/.*, ([0-9]+) tests? failed.*/\1/p' <<<"$summary")
  if [[ -z "$total" || -z "$bad" ]]; then
    fail "unit tests" "ctest ended with status $status and no summary"
    show "$work/ctest.log"
  else
    echo "  $summary"
    passed=$((passed + total - bad))
    if ((total == 0)); then
      fail "unit tests" "ctest found no tests"
    elif ((status != 0 && bad == 0)); then
      fail "unit tests" "ctest ended with status $status"
    fi
    if ((bad > 0)); then
      # On a loaded machine a Wine process has been seen to end within 0.03 s,
      # before the test program in it began. A test that failed without
      # having begun is run once more; a test that began and failed is a
      # failure as it stands.
      (cd "$root" && timeout -k 10 300 ctest --preset windows --rerun-failed \
        </dev/null >"$work/ctest-rerun.log" 2>&1)
      counted=0
      while IFS= read -r name; do
        [[ -n "$name" ]] || continue
        counted=$((counted + 1))
        out=$work/first-${name//\//_}.out
        test_output "$work/ctest.log" "$name" >"$out"
        if ! grep -qF "[ RUN      ] $name" "$out" &&
          grep -qE "^ *[0-9]+/[0-9]+ Test +#[0-9]+: $name \.* *Passed" "$work/ctest-rerun.log"; then
          pass "$name (Wine did not start it the first time; it passed when run again)"
          show "$out" 10
        else
          fail "$name"
          show "$out" 40
        fi
      done < <(failed_tests "$work/ctest.log")
      ((counted >= bad)) || fail "unit tests" "$((bad - counted)) failed tests could not be named from the log"
      echo "        (the whole logs: $work/ctest.log, $work/ctest-rerun.log)"
    fi
  fi
fi

# ---------------------------------------------------------------- version
section "version label from the version resource"
# version_label ID EXPECTED [RELEASEVERSION]
version_label() {
  local shown="RELEASEVERSION unset"
  (($# > 2)) && shown="RELEASEVERSION=$3"
  if (
    unset RELEASEVERSION
    (($# > 2)) && export RELEASEVERSION=$3
    run_wine "$1" 60 "$cli_exe" --version
  ) && [[ "$(tr -d '\r' <"$work/$1.out")" == "$2" ]]; then
    pass "morvel-cli.exe --version, $shown: \"$2\""
  else
    fail "morvel-cli.exe --version, $shown: expected \"$2\""
    show "$work/$1.out"
    show "$work/$1.err"
  fi
}
version_label version "MORVEL Ver.2.00"
version_label version-no "MORVEL Ver.2.00.00" NO

# ---------------------------------------------------------------- discovery
section "port discovery through the registry"
# The serial port key is rebuilt at every server start, so its values are put
# there while the persistent server runs. Wine's own values are removed first;
# the key itself stays (it is volatile, and reg import cannot create it again).
cat >"$work/serialcomm.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\Serial0"="COM1"
"\\Device\\Serial1"="COM10"
"\\Device\\USBSER000"="COM5"
"\\Device\\VCP0"="COM12"
"\\Device\\VCP1\\Device\\USBSER001"="COM8"
"COM2"="COM2"
"\\Device\\LtMoDeM0"="COM7"
"\\Device\\Serial2"="com3"
"\\Device\\Serial3"="COMX"
"\\Device\\Serial4"=""
"\\Device\\Serial5"=dword:00000009
"COM"="COM9"
"\\device\\serial6"="COM4"
"\\Device\\Serial7"="COM6"
"\\Device\\Serial8"="COM11"
"\\Device\\Serial9"="COM3"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\PCI\VEN_1415&DEV_C158\4&1234&0&00E0]
"FriendlyName"="PCI Serial Port (COM6)"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\PCI\VEN_1415&DEV_C158\4&1234&0&00E1]
"FriendlyName"="PCI Serial Port (COM30)"

[HKEY_LOCAL_MACHINE\Enum\WDM_MODEM\USB_MODEM\0000]
"PORTNAME"="COM11"
REG
# COM1, COM2, COM3 (a device shows (COM30), not (COM3)), the two USB kinds
# (USBSER wins over VCP in one name), COM10 after COM8. Left out: a modem
# value name in mixed case, lower-case data, no number, empty data, data that
# is not text, a name that is only a prefix, a lower-case prefix, a port that
# a PCI device names, a port that a WDM modem names.
printf '%s\n' "COM1" "COM2" "COM3" "COM5   (CBX-7)" "COM8   (CBX-7)" "COM10" \
  "COM12   (CBX-9)" >"$work/ports.expected"
if ! run_wine reg-delete 60 reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /va /f ||
  ! run_wine reg-import 60 reg import serialcomm.reg; then
  fail "port discovery" "the test values could not be put into the registry"
  show "$work/reg-delete.err"
  show "$work/reg-import.err"
elif run_wine ports 60 "$cli_exe" ports &&
  diff <(tr -d '\r' <"$work/ports.out") "$work/ports.expected" >"$work/ports.diff"; then
  pass "morvel-cli.exe ports lists $(wc -l <"$work/ports.expected") ports from SERIALCOMM"
else
  fail "morvel-cli.exe ports: the list differs from the expected one (< got, > expected)"
  show "$work/ports.diff"
  show "$work/ports.err"
fi

# ---------------------------------------------------------------- single copy
section "single-copy guard (named mutex)"
if [[ ! -f "$probe_exe" ]]; then
  fail "single-copy guard" "$probe_exe is missing"
else
  # The first copy holds the guard until its standard input, a FIFO that this
  # script keeps open (read-write, so that opening it never blocks), ends.
  mkfifo "$work/first.in"
  (cd "$work" && exec timeout -k 5 60 wine "$probe_exe" <first.in >first.out 2>first.err) &
  first_pid=$!
  exec {hold}<>"$work/first.in"
  if ! wait_for 30 grep -q '^acquired' "$work/first.out"; then
    fail "first copy takes the guard"
    show "$work/first.out"
    show "$work/first.err"
  else
    pass "first copy takes the guard"
    run_wine second 60 "$probe_exe" {hold}>&-
    status=$?
    if ((status == 1)) && grep -q '^refused' "$work/second.out"; then
      pass "second copy at the same time is refused"
    else
      fail "second copy at the same time is refused" "status $status"
      show "$work/second.out"
      show "$work/second.err"
    fi
  fi
  exec {hold}>&-
  wait "$first_pid"
  status=$?
  if ((status == 0)) && grep -q '^released' "$work/first.out"; then
    pass "first copy keeps the guard until it ends"
  else
    fail "first copy keeps the guard until it ends" "status $status"
    show "$work/first.out"
  fi
  run_wine third 60 "$probe_exe"
  status=$?
  if ((status == 0)) && grep -q '^acquired' "$work/third.out"; then
    pass "a copy started after the first one ended takes the guard"
  else
    fail "a copy started after the first one ended takes the guard" "status $status"
    show "$work/third.out"
    show "$work/third.err"
  fi
fi

# ---------------------------------------------------------------- writes
section "morvel-cli.exe write to the simulated radio on COM$com_port"
ports_dir=$work/ports
published=$ports_dir/COM$com_port

# start_radio ID OPTIONS...: starts the simulated radio in a session of its
# own (the pseudo-terminal becomes its controlling terminal, so that
# wineserver does not take it) and waits until it has published the port.
start_radio() {
  local id=$1
  shift
  rm -f "$work/$id.report" "$work/$id.image" "$published"
  timeout -k 5 300 "$native_cli" simulate --port "$com_port" --port-dir "$ports_dir" --ctty \
    --report "$work/$id.report" --image "$work/$id.image" "$@" \
    </dev/null >"$work/$id.radio" 2>&1 &
  radio_pid=$!
  if ! wait_for 30 test -L "$published"; then
    stop_radio
    return 1
  fi
}
# report_value ID KEY: a value of the radio's report.
report_value() {
  sed -n "s/^$2=//p" "$work/$1.report" 2>/dev/null | head -n 1
}

# write_case ID TITLE FILE EXPECTED-STATUS RADIO-OPTIONS... -- CHECKS...
# A check is KEY=VALUE (the radio's report), out:TEXT or err:TEXT (in the
# program's standard output or error), no-out:TEXT (not in its standard
# output), or image:FILE (the bytes the radio received in its session).
write_case() {
  local id=$1 title=$2 file=$3 expected=$4
  shift 4
  local options=()
  while (($#)) && [[ "$1" != "--" ]]; do
    options+=("$1")
    shift
  done
  shift
  if ! start_radio "$id" "${options[@]}"; then
    fail "$title" "the simulated radio did not publish COM$com_port"
    show "$work/$id.radio"
    return
  fi
  run_wine "$id" 120 "$cli_exe" write --port "$com_port" "$file"
  local status=$?
  stop_radio
  local problems=()
  ((status == expected)) || problems+=("exit status $status, expected $expected")
  local check key value got
  for check in "$@"; do
    case "$check" in
      out:*)
        grep -qF -- "${check#out:}" <(tr -d '\r' <"$work/$id.out") ||
          problems+=("standard output lacks \"${check#out:}\"")
        ;;
      no-out:*)
        ! grep -qF -- "${check#no-out:}" <(tr -d '\r' <"$work/$id.out") ||
          problems+=("standard output shows \"${check#no-out:}\"")
        ;;
      err:*)
        grep -qF -- "${check#err:}" <(tr -d '\r' <"$work/$id.err") ||
          problems+=("standard error lacks \"${check#err:}\"")
        ;;
      image:*)
        cmp -s "$work/$id.image" "${check#image:}" ||
          problems+=("the radio did not receive the bytes of ${check#image:}")
        ;;
      *=*)
        key=${check%%=*}
        value=${check#*=}
        got=$(report_value "$id" "$key")
        [[ "$got" == "$value" ]] || problems+=("radio: $key=$got, expected $value")
        ;;
    esac
  done
  if ((${#problems[@]} == 0)); then
    pass "$title"
  else
    fail "$title" "${problems[@]}"
    show "$work/$id.out"
    show "$work/$id.err"
    show "$work/$id.radio"
  fi
}

run_wine cli-help 60 "$cli_exe" --help
if ! grep -q '^  write ' "$work/cli-help.out"; then
  not_covered "writes" "morvel-cli.exe has no write command"
elif [[ ! -x "$native_cli" ]]; then
  fail "writes" "no native morvel-cli at $native_cli to play the radio (build the default preset first)"
elif ! "$native_cli" simulate --help >/dev/null 2>&1; then
  fail "writes" "$native_cli has no simulate command"
else
  mkdir -p "$ports_dir"
  # Wine opens COM5 through this link; each radio publishes its own
  # pseudo-terminal behind it.
  ln -sfn "$published" "$WINEPREFIX/dosdevices/com$com_port"

  # 5000 bytes that do not repeat with the block size, every byte value present.
  perl -e 'print map { chr(($_ * 151 + ($_ >> 8) * 29 + 7) & 255) } 0 .. 4999' >"$work/image5000.dat"
  sum=$(perl -0777 -ne 'printf "%08X", unpack("%32C*", $_)' "$work/image5000.dat")
  # What the radio receives: the file and zero bytes up to the fifth block's end.
  cp "$work/image5000.dat" "$work/image5000.expected"
  truncate -s 5120 "$work/image5000.expected"

  write_case write-complete "complete write of 5000 bytes, checksum $sum" image5000.dat 0 -- \
    "out:CHECKSUM" "out:        $sum (PC)" sessions=1 blocks=5 bytes=5120 "sum=$sum" \
    start_reply=06 replies=06,06,06,06,06 pending_bytes=0 stray_bytes=0 \
    "image:$work/image5000.expected"
  write_case write-silent "silent radio: the write fails" image5000.dat 1 --silent -- \
    "err:No acknowledgement from the radio." "err:Problem on COM port" \
    "err:the firmware was not written" no-out:CHECKSUM sessions=1 start_reply=- blocks=0
  write_case write-wrong-ack "wrong acknowledgement (15): the write fails" image5000.dat 1 \
    --wrong-ack 15 -- "err:No acknowledgement from the radio." "err:Problem on COM port" \
    "err:the firmware was not written" no-out:CHECKSUM \
    sessions=1 start_reply=15 blocks=0 pending_bytes=0
  write_case write-no-reply "no reply to block 2: the write fails" image5000.dat 1 \
    --silent-from 2 -- "err:No acknowledgement from the radio." "err:Problem on COM port" \
    "err:the firmware was not written" no-out:CHECKSUM \
    sessions=1 start_reply=06 blocks=3 replies=06,06,-

  # ---------------------------------------------------------------- driver
  section "serial driver under Wine"
  # probe_value ID KEY: a line of the driver probe's output.
  probe_value() {
    tr -d '\r' <"$work/$1.out" | sed -n "s/^$2=//p" | head -n 1
  }
  # probe_check TITLE ID KEY=VALUE...: every value as expected.
  probe_check() {
    local title=$1 id=$2 problems=() check
    shift 2
    for check in "$@"; do
      local got
      got=$(probe_value "$id" "${check%%=*}")
      [[ "$got" == "${check#*=}" ]] || problems+=("${check%%=*}=$got, expected ${check#*=}")
    done
    if ((${#problems[@]} == 0)); then
      pass "$title"
    else
      fail "$title" "${problems[@]}"
      show "$work/$id.out"
      show "$work/$id.err"
    fi
  }
  if [[ ! -f "$driver_exe" ]]; then
    fail "serial driver" "$driver_exe is missing"
  else
    # A device that is no serial port fails to open. (Wine refuses every
    # communications call on it, so the open fails before it asks for the
    # port's state.)
    ln -sfn /dev/null "$WINEPREFIX/dosdevices/com7"
    run_wine driver-null 60 "$driver_exe" open COM7
    probe_check "a device that is no serial port fails to open (COM7 -> /dev/null)" driver-null \
      result=1
    rm -f "$WINEPREFIX/dosdevices/com7"

    # A port that cannot tell its state: the pseudo-terminal is set to a
    # speed that has no Windows code (a custom 12345 baud through termios2),
    # so GetCommState fails while the calls before it work. The open must
    # fail there instead of setting a made-up state.
    if start_radio driver-state; then
      perl -e '
        use strict; use Fcntl;
        sysopen(my $fh, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "open $ARGV[0]: $!\n";
        my ($get, $set) = (0x802C542A, 0x402C542B);  # TCGETS2, TCSETS2 (x86-64 Linux)
        my $t = "\0" x 44;
        ioctl($fh, $get, $t) or die "TCGETS2: $!\n";
        my @f = unpack("L4 C a19 L2", $t);
        $f[2] = ($f[2] & ~0010017) | 0010000;  # CBAUD := BOTHER
        @f[6, 7] = (12345, 12345);
        ioctl($fh, $set, pack("L4 C a19 L2", @f)) or die "TCSETS2: $!\n";
      ' "$(readlink "$published")" >"$work/driver-state.perl" 2>&1
      run_wine driver-state 60 "$driver_exe" open COM5
      stop_radio
      probe_check "a port whose state cannot be read fails to open (GetCommState fails)" \
        driver-state result=1 "last_error=Port Open Error"
    else
      fail "a port whose state cannot be read fails to open" "the simulated radio did not start"
    fi

    # descendants PID: the processes below PID, every level.
    descendants() {
      local child
      for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$child"
        descendants "$child"
      done
    }
    # A radio that stops reading: the simulated radio's processes are
    # stopped, so the pseudo-terminal fills up and takes nothing more.
    if start_radio driver-stall; then
      stopped=$(descendants "$radio_pid")
      [[ -n "$stopped" ]] && kill -STOP $stopped
      run_wine driver-stall 60 "$driver_exe" stall COM5
      [[ -n "$stopped" ]] && kill -CONT $stopped
      stop_radio
      calls=$(probe_value driver-stall wait_calls)
      error=$(probe_value driver-stall write_error)
      if [[ "$(probe_value driver-stall write_result)" == 1 && "$error" == "WriteFile Error ["*"]" &&
        "$(probe_value driver-stall write_reason)" == "the port took no bytes for 3 s" &&
        "${calls:-0}" -gt 1 ]]; then
        pass "a write to a radio that stopped reading gives up ($error, after $(probe_value driver-stall write_ms) ms, $calls write-wait calls)"
      else
        fail "a write to a radio that stopped reading gives up"
        show "$work/driver-stall.out"
        show "$work/driver-stall.err"
      fi
    else
      fail "a write to a radio that stopped reading gives up" "the simulated radio did not start"
    fi

    # The reply wait: the byte it took is handed out by the next Read; a port
    # that goes away ends the wait at once instead of at its end (20 s).
    if start_radio driver-wait; then
      (cd "$work" && exec timeout -k 5 60 wine "$driver_exe" wait COM5 </dev/null \
        >driver-wait.out 2>driver-wait.err) &
      probe_pid=$!
      if wait_for 30 grep -qs '^state=waiting' "$work/driver-wait.out"; then
        sleep 0.3
        stop_radio
      fi
      wait "$probe_pid"
      stop_radio
      probe_check "the reply wait keeps the byte it took for the next Read" driver-wait \
        result=0 'device=\\.\COM5' sent=0 waited=true count=1 read=0,1,06 count_after=0 \
        quiet_wait=false
      vanished_ms=$(probe_value driver-wait vanished_ms)
      if [[ "$(probe_value driver-wait vanished_wait)" == true &&
        "$(probe_value driver-wait vanished_count)" == -1 && "${vanished_ms:-20000}" -lt 10000 ]]; then
        pass "the reply wait notices a port that went away (after $vanished_ms ms of a 20 s wait)"
      else
        fail "the reply wait notices a port that went away"
        show "$work/driver-wait.out"
        show "$work/driver-wait.err"
      fi
    else
      fail "the reply wait" "the simulated radio did not start"
    fi
  fi

  # ---------------------------------------------------------------- turnaround
  section "turnaround a block, Windows under Wine and Linux"
  perl -e 'print map { chr(($_ * 13 + ($_ >> 10)) & 255) } 0 .. 262143' >"$work/image-full.dat"
  : >"$work/turnaround.txt"
  # turnaround HOST ID COMMAND...: a full write to the simulated radio and its
  # turnaround figures.
  turnaround() {
    local host=$1 id=$2
    shift 2
    if ! start_radio "$id" --quiet; then
      fail "turnaround ($host)" "the simulated radio did not start"
      return
    fi
    (cd "$work" && MORVEL_PORT_DIR=$ports_dir timeout -k 5 120 "$@" </dev/null >"$id.out" 2>"$id.err")
    local status=$?
    stop_radio
    local n p50 p90 max
    n=$(report_value "$id" turnarounds)
    p50=$(report_value "$id" turnaround_p50_us)
    p90=$(report_value "$id" turnaround_p90_us)
    max=$(report_value "$id" turnaround_max_us)
    if ((status != 0)) || [[ -z "$p50" ]]; then
      fail "turnaround ($host)" "the write ended with status $status"
      show "$work/$id.out"
      show "$work/$id.err"
      return
    fi
    local text
    text=$(printf '%-22s %3s turnarounds  p50 %6s us  p90 %6s us  max %6s us' "$host" "$n" "$p50" "$p90" "$max")
    echo "$text" >>"$work/turnaround.txt"
    pass "turnaround: $text"
  }
  turnaround "Windows (under Wine)" turn-windows wine "$cli_exe" write --port "$com_port" image-full.dat
  turnaround "Linux" turn-linux "$native_cli" write --port "$com_port" image-full.dat
fi


# ---------------------------------------------------------------- window
section "morvel.exe, the Win32 window, under Xvfb"
morvel_exe=$build/morvel.exe
window_test_exe=$build/tests/windows/window_win32_test.exe
title='MORVEL for ZR-484 Series'

# wine_gui_settings: what a window needs under Wine in a bare X server: Wine
# draws the frames itself (Managed=N), Japanese text gets a font that has it,
# and the caption buttons get their symbol font.
wine_gui_settings() {
  run_wine gui-managed 60 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f &&
    run_wine gui-font1 60 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' \
      /t REG_SZ /d 'Noto Sans CJK JP' /f &&
    run_wine gui-font2 60 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma \
      /t REG_SZ /d 'Noto Sans CJK JP' /f &&
    { [[ ! -f /usr/share/wine/fonts/marlett.ttf ]] ||
      cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"; }
}

# pixel FILE X Y: "R,G,B" of a pixel of a screenshot.
pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info: 2>/dev/null
}
# lamp_colour FILE X Y: green, red, yellow or the pixel's value.
lamp_colour() {
  local rgb r g b
  rgb=$(pixel "$@")
  IFS=, read -r r g b <<<"$rgb"
  if ((r < 100 && g > 150 && b < 100)); then
    echo green
  elif ((r > 150 && g < 100 && b < 100)); then
    echo red
  elif ((r > 150 && g > 150 && b < 100)); then
    echo yellow
  else
    echo "rgb($rgb)"
  fi
}
# find_window NAME: the id of the visible window with exactly that title.
find_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
window_shows() {
  [[ -n "$(find_window "$1")" ]]
}
window_gone() {
  [[ -z "$(find_window "$1")" ]]
}

if [[ -z "$xvfb_pid" ]]; then
  not_covered "window" "Xvfb, xdotool or imagemagick is missing"
elif [[ ! -f "$morvel_exe" || ! -f "$window_test_exe" ]]; then
  fail "window" "morvel.exe or window_win32_test.exe is missing"
elif ! wine_gui_settings; then
  fail "window" "the Wine settings for windows could not be made"
  show "$work/gui-managed.err"
elif [[ ! -x "$native_cli" ]]; then
  fail "window" "no native morvel-cli at $native_cli to play the radio"
else
  mkdir -p "$ports_dir"
  ln -sfn "$published" "$WINEPREFIX/dosdevices/com$com_port"
  # (a) The test program: the window driven with window messages, writes to
  # the simulated radio on COM5 (the cancel test against a radio that takes
  # a second to answer).
  # window_tests ID TITLE FILTER RADIO-OPTIONS...
  window_tests() {
    local id=$1 title=$2 filter=$3
    shift 3
    if ! start_radio "$id" "$@"; then
      fail "$title" "the simulated radio did not publish COM$com_port"
      return 1
    fi
    MORVEL_TEST_COM=$com_port run_wine "$id" 120 "$window_test_exe" --gtest_filter="$filter"
    local status=$?
    stop_radio
    local summary
    summary=$(tr -d '\r' <"$work/$id.out" | grep -E '^\[  PASSED  \]|^\[  FAILED  \]' | head -n 1)
    if ((status == 0)) && grep -q '^\[  PASSED  \]' <(tr -d '\r' <"$work/$id.out") &&
      ! grep -q '^\[  SKIPPED \]' <(tr -d '\r' <"$work/$id.out"); then
      pass "$title: $summary"
    else
      fail "$title" "status $status${summary:+, $summary}"
      tr -d '\r' <"$work/$id.out" | grep -E '^\[  FAILED  \]|Failure|Expected|Which is|actual' |
        head -n 40 | sed 's/^/        | /'
      show "$work/$id.err" 10
      return 1
    fi
  }
  window_tests window-tests "window test program (main window, boxes, dialogs, writes)" \
    '-*Cancelled*'
  # The writes through the window: a complete one, and one that failed on
  # another port and was retried on COM5.
  if [[ "$(report_value window-tests sessions)" == 2 && "$(report_value window-tests blocks)" == 5 &&
    "$(report_value window-tests failed_replies)" == 0 ]]; then
    pass "the radio saw the window's two complete writes of 5 blocks"
  else
    fail "the radio saw the window's two complete writes of 5 blocks"
    show "$work/window-tests.report"
  fi
  MORVEL_TEST_RADIO_SLOW=1 window_tests window-cancel \
    "window test program (Cancel while the radio takes its time)" '*Cancelled*' --delay 1000

  # (b) morvel.exe itself, in a folder of sample images that remembers COM5.
  images=$work/images
  mkdir -p "$images"
  perl -e 'print map { chr(($_ * 37 + ($_ >> 9) + 11) & 255) } 0 .. 6999' >"$images/QB318_V0211.dat"
  touch -d "2013-06-03 09:05:40" "$images/QB318_V0211.dat"
  perl -e 'print "older image" x 300' >"$images/QB318_V0200.dat"
  touch -d "2013-05-28 10:00:00" "$images/QB318_V0200.dat"
  printf '%s' "$com_port" >"$images/MORVEL.ini"
  cp "$images/QB318_V0211.dat" "$work/gui.expected"
  truncate -s 7168 "$work/gui.expected"

  if ! start_radio gui-write; then
    fail "morvel.exe" "the simulated radio did not publish COM$com_port"
  else
    started=$SECONDS
    (cd "$images" && exec timeout -k 5 120 wine "$morvel_exe" </dev/null >"$work/gui.out" 2>"$work/gui.err") &
    gui_pid=$!
    if ! wait_for 60 window_shows "$title"; then
      fail "morvel.exe shows \"$title\""
      show "$work/gui.err"
    else
      main=$(find_window "$title")
      eval "$(xdotool getwindowgeometry --shell "$main")"
      # Wine draws the frame inside the X window: a 3-pixel border and a
      # 19-pixel caption at 96 DPI around the client area.
      frame_x=$(((WIDTH - 617) / 2))
      frame_y=$((HEIGHT - 397 - frame_x))
      cx=$((X + frame_x))
      cy=$((Y + frame_y))
      sleep 1
      import -window root "$work/gui-start.png"
      lamp_x=$((cx + 1 + 592 + 8))
      lamp_y=$((cy + 370 + 7 + 8))
      lamp=$(lamp_colour "$work/gui-start.png" "$lamp_x" "$lamp_y")
      if ((frame_x == 3 && frame_y == 22)) && [[ "$lamp" == green ]]; then
        pass "morvel.exe shows \"$title\" in $((SECONDS - started)) s: client 617 x 397, green lamp"
      else
        fail "morvel.exe shows \"$title\"" "X window ${WIDTH}x${HEIGHT}: client offset ($frame_x, $frame_y), expected (3, 22) for 617 x 397; lamp $lamp"
      fi

      # A second copy ends at once, without a window, while the first runs.
      (cd "$images" && timeout -k 5 60 wine "$morvel_exe" </dev/null >"$work/gui-second.out" 2>"$work/gui-second.err")
      status=$?
      count=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)
      if ((status == 0 && count == 1)); then
        pass "a second morvel.exe ends at once (status 0), one window stays"
      else
        fail "a second morvel.exe ends at once (status 0), one window stays" "status $status, $count windows"
      fi

      # WRITE, clicked with the mouse.
      xdotool mousemove "$((cx + 368 + 49))" "$((cy + 147 + 12))" click 1
      if ! wait_for 30 window_shows '確認'; then
        fail "WRITE with the mouse: \"確認\" appears"
        show "$work/gui-write.radio"
      else
        sleep 0.5
        import -window root "$work/gui-done.png"
        lamp=$(lamp_colour "$work/gui-done.png" "$lamp_x" "$lamp_y")
        box=$(find_window '確認')
        xdotool windowfocus --sync "$box" key Return 2>/dev/null
        if wait_for 10 window_gone '確認' && [[ "$lamp" == green ]]; then
          pass "WRITE with the mouse: the lamp is green under \"確認\", Enter closes it"
        else
          fail "WRITE with the mouse: the lamp is green under \"確認\", Enter closes it" "lamp $lamp"
        fi
      fi
      stop_radio
      if [[ "$(report_value gui-write sessions)" == 1 && "$(report_value gui-write blocks)" == 7 ]] &&
        cmp -s "$work/gui-write.image" "$work/gui.expected"; then
        pass "the radio received the top row's image (7 blocks)"
      else
        fail "the radio received the top row's image (7 blocks)"
        show "$work/gui-write.report"
      fi

      # A silent radio: "エラー", a yellow lamp, only the start byte sent;
      # Esc gives up and the lamp is green again.
      if ! start_radio gui-silent --silent; then
        fail "morvel.exe, silent radio" "the simulated radio did not publish COM$com_port"
      else
        xdotool mousemove "$((cx + 368 + 49))" "$((cy + 147 + 12))" click 1
        if ! wait_for 30 window_shows 'エラー'; then
          fail "silent radio: \"エラー\" appears"
        else
          sleep 0.5
          import -window root "$work/gui-error.png"
          lamp=$(lamp_colour "$work/gui-error.png" "$lamp_x" "$lamp_y")
          box=$(find_window 'エラー')
          xdotool windowfocus --sync "$box" key Escape 2>/dev/null
          wait_for 10 window_gone 'エラー'
          sleep 0.5
          import -window root "$work/gui-gaveup.png"
          after=$(lamp_colour "$work/gui-gaveup.png" "$lamp_x" "$lamp_y")
          if [[ "$lamp" == yellow && "$after" == green ]] && window_gone 'エラー'; then
            pass "silent radio: \"エラー\" over a yellow lamp; Esc gives up, the lamp is green again"
          else
            fail "silent radio: \"エラー\" over a yellow lamp; Esc gives up, the lamp is green again" \
              "lamp $lamp under the box, $after after Esc"
          fi
        fi
        stop_radio
        if [[ "$(report_value gui-silent sessions)" == 1 && "$(report_value gui-silent blocks)" == 0 &&
          "$(report_value gui-silent bytes)" == 0 && "$(report_value gui-silent stray_bytes)" == 0 ]]; then
          pass "silent radio: only the start byte went out"
        else
          fail "silent radio: only the start byte went out"
          show "$work/gui-silent.report"
        fi
      fi

      # Close, with the mouse: the program ends.
      xdotool mousemove "$((cx + 502 + 49))" "$((cy + 147 + 12))" click 1
    fi
    wait_for 30 window_gone "$title"
    if wait "$gui_pid"; then
      pass "Close ends morvel.exe with status 0"
    else
      fail "Close ends morvel.exe with status 0" "status $?"
      show "$work/gui.err"
    fi
    stop_radio
  fi
fi

finish
