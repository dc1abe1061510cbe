#!/usr/bin/env bash
# The Windows stage: cross-builds MORVEL with MinGW-w64 (preset "windows") and
# runs its end-to-end tests under Wine (tests/windows/e2e, pytest), in a
# throwaway prefix inside the build folder: the core's unit tests (ctest), the
# version label, port discovery through the registry, the single-copy guard,
# writes to the simulated radio, the serial driver on ports Wine maps, the
# host's turnaround a block (a measurement, printed at the end), and the
# window program on a virtual X server (Xvfb, xdotool).
#
#   scripts/windows-tests.sh [NATIVE-MORVEL-CLI] [PYTEST-OPTIONS...]
#
# NATIVE-MORVEL-CLI is the Linux build of morvel-cli that plays the radio
# (default build/default/morvel-cli). Environment:
#   MORVEL_JOBS=N          parallel build and test jobs (default: number of cores)
#   MORVEL_NO_BUILD=1      take the Windows build as it is
#   MORVEL_KEEP_PREFIX=1   keep the Wine prefix after the run
# Logs go to build/windows/wine-run; the status is non-zero when anything failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native_cli=build/default/morvel-cli
if (($# > 0)) && [[ "$1" != -* ]]; then
  native_cli=$1
  shift
fi
[[ "$native_cli" == /* ]] || native_cli=$root/$native_cli
jobs=${MORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver cmake ctest; do
  command -v "$tool" >/dev/null || {
    echo "windows: $tool is missing: scripts/setup.sh --tests installs what this stage needs" >&2
    exit 1
  }
done
/usr/bin/python3 -c 'import pytest' 2>/dev/null || {
  echo "windows: pytest is missing for /usr/bin/python3: scripts/setup.sh installs python3-pytest" >&2
  exit 1
}

if [[ "${MORVEL_NO_BUILD:-0}" != 1 ]]; then
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows -j"$jobs")
fi

export MORVEL_NATIVE_CLI=$native_cli MORVEL_JOBS=$jobs PYTHONDONTWRITEBYTECODE=1
# /usr/bin/python3: the system's Python, which has the system's pytest (a
# python3 earlier on PATH may be another one without it).
cd "$root"
exec /usr/bin/python3 -m pytest -p no:cacheprovider --rootdir=tests/windows/e2e -v -ra --durations=5 \
  tests/windows/e2e "$@"
