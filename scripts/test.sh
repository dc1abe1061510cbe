#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs
#   1. every test of the Linux build (core, command line, window on the offscreen platform),
#   2. the core's tests again under the address and undefined-behaviour sanitizers,
#   3. the Windows build (cross-compiled with MinGW-w64) under Wine,
#   4. the packages (scripts/package.sh, its own builds with the packages'
#      flags): their contents, lintian, both .debs installed into a throwaway
#      root, run and removed again (scripts/package-tests.sh),
#   5. the packages made twice from two clones in different folders, byte for
#      byte the same (scripts/reproducible-test.sh).
# Set MORVEL_SKIP_WINDOWS=1 to leave out stage 3 and the Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
if [[ "${MORVEL_SKIP_WINDOWS:-0}" == 1 ]]; then scripts/setup.sh; else scripts/setup.sh --tests; fi

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 0700 "$XDG_RUNTIME_DIR"

echo "== Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

echo "== Sanitizers (address, undefined): core tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs" --target morvel_core_tests
ctest --preset sanitize -j"$jobs"

if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  echo "== Windows build under Wine"
  scripts/windows-tests.sh build/default/morvel-cli
fi

echo "== Packages"
packages=(--deb)
[[ "${MORVEL_SKIP_WINDOWS:-0}" == 1 ]] || packages+=(--zip)
scripts/package.sh "${packages[@]}"
scripts/package-tests.sh "${packages[@]}"

echo "== Reproducible packages"
scripts/reproducible-test.sh "${packages[@]}"
