#!/usr/bin/env bash
# The kernel-driver stage: runs the real morvel-cli in a small QEMU guest that
# boots this machine's Debian kernel, against the kernel's own serial drivers,
# with the simulated radio on the host end of each line (a unix socket):
#   1. a full image through the 8250 UART (/dev/ttyS1) and through the FTDI
#      USB serial driver (/dev/ttyUSB0, QEMU's usb-serial): byte-exact at the
#      radio, exit status 0, the checksum printed equal to the radio's sum;
#   2. "morvel-cli ports" in the guest: the FTDI adapter as COM1 with its tag
#      and the UARTs that exist, not the kernel's placeholder ttyS2/ttyS3;
#   3. the FTDI adapter unplugged in the middle of the image: exit status 1
#      with the driver's error, at once, and the port released (a new adapter
#      gets ttyUSB0 again and takes a write);
#   4. the FTDI latency timer: 16 before the write, 1 during it, 16 after it;
#   5. "morvel-cli doctor" on the FTDI adapter: run by a user outside the
#      device's group it gives the usermod fix; it names a rule file shaped
#      like brltty's that claims the adapter's USB ids; a write to a missing
#      port carries its words; and the package's udev rule (udevadm test)
#      gives the adapter's port the uaccess tag and ModemManager's ignore.
# Four boots (tests/guest/, run with pytest): 1 and 2 in one with both
# lines, 3, 4 and 5 in one each. The uncompressed kernel is kept in the user's
# cache (~/.cache/morvel/guest).
#
#   scripts/guest-tests.sh [MORVEL-CLI]
#
# MORVEL-CLI is the program to test (default build/default/morvel-cli, built
# when missing). It installs what it needs (scripts/setup.sh --guest). When
# QEMU cannot run here the stage says so and ends with status 0 as skipped;
# MORVEL_REQUIRE_GUEST=1 (set by CI, .ci/run) makes that a failure. The guest's images, consoles
# and results go to build/guest. The last line gives the time the stage took.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
cli=${1:-build/default/morvel-cli}
[[ "$cli" == /* ]] || cli=$root/$cli
work=$root/build/guest
python=/usr/bin/python3  # Debian's, with python3-pytest (not a python3 of its own on PATH)
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree

finish() {
  echo "guest: $1 ($((SECONDS - started)) s)"
  exit "$2"
}

skip() {
  echo "guest: SKIPPED: $1"
  if [[ "${MORVEL_REQUIRE_GUEST:-0}" == 1 ]]; then
    finish "skipped, but MORVEL_REQUIRE_GUEST=1 asks for the guest" 1
  fi
  finish "skipped" 0
}

"$root/scripts/setup.sh" --guest || finish "cannot install the guest's packages" 1

if [[ ! -x "$cli" ]]; then
  if [[ "$cli" == "$root/build/default/morvel-cli" ]]; then
    (cd "$root" && cmake --preset default >/dev/null &&
      cmake --build --preset default --target morvel-cli) || finish "cannot build morvel-cli" 1
  else
    finish "$cli is not an executable morvel-cli" 2
  fi
fi

# Can QEMU run a machine here at all? (Emulated, without KVM.)
mkdir -p "$work"
probe=$(printf '%s\n' '{"execute":"qmp_capabilities"}' '{"execute":"quit"}' |
  timeout 60 qemu-system-x86_64 -accel tcg -machine pc -nodefaults -display none -S \
    -qmp stdio 2>&1)
status=$?
if ((status != 0)) || ! grep -q '"return"' <<<"$probe"; then
  skip "QEMU cannot start a machine here (status $status): $(head -c 300 <<<"$probe")"
fi
echo "== Kernel drivers in a QEMU guest ($cli)"
cd "$root/tests/guest" || finish "no tests/guest" 1
# The kernel's uncompressed image and the guest's initramfs.
prepared=$("$python" guest.py "$work")
case $? in
  0) echo "$prepared" ;;
  3) skip "$prepared" ;;
  *) finish "cannot make the guest's images: $prepared" 1 ;;
esac
"$python" -m pytest -p no:cacheprovider -v -s -rs --durations=0 \
  --morvel-cli="$cli" --guest-work="$work" .
status=$?
case $status in
  0) finish "passed" 0 ;;
  5) finish "no test ran" 1 ;;
  *) finish "FAILED (pytest status $status; consoles and results in $work/runs)" 1 ;;
esac
