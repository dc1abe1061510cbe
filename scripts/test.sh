#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs
#   1. the format check: every C++ source as clang-format (the repo's
#      .clang-format) would leave it;
#   2. every test of the Linux build (core, command line, window on the offscreen platform),
#   3. the naming check (scripts/naming-check.sh: clang-tidy over the sources
#      of the Linux and the Windows builds, tests included);
#   4. the core, the command line and their tests built with clang under the
#      address and undefined-behaviour sanitizers, and run (the command-line
#      tests run the sanitized morvel-cli);
#   5. the Windows build (cross-compiled with MinGW-w64) under Wine: its unit
#      tests, and the end-to-end tests of tests/windows/e2e (scripts/windows-tests.sh),
#   6. the command line on the kernel's own serial drivers in a QEMU guest
#      (scripts/guest-tests.sh),
#   7. the packages (scripts/package.sh: the programs of the Linux and Windows
#      builds that steps 2 and 5 test, built with Debian's flags there):
#      their contents, that they carry the tested programs, lintian, both .debs
#      installed into a throwaway root, run and removed again
#      (scripts/package-tests.sh),
#   8. the packages made again in a clone in another folder, byte for byte
#      the same as those of step 7 (scripts/reproducible-test.sh).
# Steps 6 to 8 spend much of their time waiting (an emulated machine, dpkg,
# lintian, compiles that the cache answers), so each runs beside the others
# in the background, its output shown whole when it ends: the guest from
# the end of step 2, the packages once both builds are made (beside step 4),
# their second making beside the Wine tests. The run waits for each and
# fails when one did.
# Set MORVEL_SKIP_WINDOWS=1 to leave out the Windows build, its part of the
# naming check, and the Windows zip.
#
# Builds use Ninja and compile through ccache, which the build runs with paths
# taken relative to the source folder (CMakeLists.txt), so a fresh clone in
# another folder finds the same entries. Its folder and size are set here for
# the run alone (its environment, not its configuration file): the cache lives
# in ~/.cache/ccache (or $CCACHE_DIR when set), so it survives between runs on
# one machine.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
if [[ "${MORVEL_SKIP_WINDOWS:-0}" == 1 ]]; then scripts/setup.sh; else scripts/setup.sh --tests; fi

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
mkdir -p "$CCACHE_DIR"

# Everything the run leaves outside the build folders stays in one temporary
# folder, removed at the end: the runtime folder the programs keep their
# single-copy lock in.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/morvel-test.XXXXXX")
# A stage still running beside the others when one fails is stopped with
# everything it started (each runs in a process group of its own).
declare -A pids=()
stop_background() {
  local pid
  for pid in "${pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  rm -rf "$run_dir"
}
trap stop_background EXIT
export XDG_RUNTIME_DIR=$run_dir/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# This run's cache hits and misses, apart from other builds sharing the cache.
export CCACHE_STATSLOG=$run_dir/ccache.log

stage() {
  echo "== $1 (at ${SECONDS} s)"
}

stage "Format (clang-format --dry-run --Werror)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -P "$jobs" -n 40 clang-format --dry-run --Werror

stage "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

# Stages that wait much of their time run beside the others, their output
# kept until they end and shown then: the guest (it needs only the Linux
# morvel-cli, and an emulated machine), the packages (made and checked once
# both builds are done, beside the clang stage) and their second making in
# other clones (beside the Wine tests).
background() {
  local name=$1
  shift
  setsid bash -c '"$@"; status=$?; echo "== $0 ran $SECONDS s"; exit $status' "$name" "$@" \
    >"$run_dir/$name.log" 2>&1 &
  pids[$name]=$!
}
finish_background() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  unset "pids[$name]"
  cat "$run_dir/$name.log"
  if ((status != 0)); then
    echo "test: the $name stage failed (status $status)" >&2
    exit 1
  fi
}

stage "The kernel's own serial drivers in a QEMU guest: started, beside the next stages"
background guest scripts/guest-tests.sh build/default/morvel-cli

stage "Naming check (clang-tidy readability-identifier-naming)"
if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  cmake --preset windows >/dev/null
  scripts/naming-check.sh --windows
else
  scripts/naming-check.sh
fi

packages=(--deb)
if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  stage "Windows build"
  cmake --build --preset windows -j"$jobs"
  packages+=(--zip)
fi

stage "Packages: started, beside the clang stage"
background packages sh -c 'scripts/package.sh "$@" && scripts/package-tests.sh "$@"' packages \
  "${packages[@]}"

stage "Clang with the sanitizers (address, undefined): the core, the command line and their tests"
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$jobs"
ctest --preset clang -j"$jobs"

stage "Packages: their end"
finish_background packages

stage "Reproducible packages: started, beside the Wine tests"
background reproducible scripts/reproducible-test.sh --against dist "${packages[@]}"

if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  stage "Windows build under Wine: its tests"
  MORVEL_NO_BUILD=1 scripts/windows-tests.sh build/default/morvel-cli
fi

stage "The kernel's own serial drivers in a QEMU guest: its end"
finish_background guest

stage "Reproducible packages: their end"
finish_background reproducible

stage "Done"
echo "compiler cache ($CCACHE_DIR), this run:"
ccache --show-log-stats | grep -E '^ *(Hits|Misses):' || true
