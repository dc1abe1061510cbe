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
#      (scripts/guest-tests.sh), started after step 2 and run beside steps
#      3 to 5, its output shown when it ends,
#   7. the packages (scripts/package.sh: the programs of the Linux and Windows
#      builds that steps 2 and 5 tested, built with Debian's flags there):
#      their contents, that they carry the tested programs, lintian, both .debs
#      installed into a throwaway root, run and removed again
#      (scripts/package-tests.sh),
#   8. the packages made again in a clone in another folder, byte for byte
#      the same as those of step 7 (scripts/reproducible-test.sh).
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
# A guest still running when a stage fails is stopped with everything it
# started (its own process group).
guest_pid=
trap '[[ -z "$guest_pid" ]] || kill -- -"$guest_pid" 2>/dev/null; rm -rf "$run_dir"' EXIT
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

# The guest needs only the Linux morvel-cli, and an emulated machine waits
# much of its time: it runs beside the next stages, its output kept until it
# ends and shown before the packages.
stage "The kernel's own serial drivers in a QEMU guest: started, beside the next stages"
guest_log=$run_dir/guest.log
setsid scripts/guest-tests.sh build/default/morvel-cli >"$guest_log" 2>&1 &
guest_pid=$!

stage "Naming check (clang-tidy readability-identifier-naming)"
if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  cmake --preset windows >/dev/null
  scripts/naming-check.sh --windows
else
  scripts/naming-check.sh
fi

stage "Clang with the sanitizers (address, undefined): the core, the command line and their tests"
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$jobs"
ctest --preset clang -j"$jobs"

if [[ "${MORVEL_SKIP_WINDOWS:-0}" != 1 ]]; then
  stage "Windows build under Wine"
  scripts/windows-tests.sh build/default/morvel-cli
fi

stage "The kernel's own serial drivers in a QEMU guest: its end"
guest_status=0
wait "$guest_pid" || guest_status=$?
guest_pid=
cat "$guest_log"
if ((guest_status != 0)); then
  echo "test: the guest stage failed (status $guest_status)" >&2
  exit 1
fi

stage "Packages"
packages=(--deb)
[[ "${MORVEL_SKIP_WINDOWS:-0}" == 1 ]] || packages+=(--zip)
scripts/package.sh "${packages[@]}"
scripts/package-tests.sh "${packages[@]}"

stage "Reproducible packages"
scripts/reproducible-test.sh --against dist "${packages[@]}"

stage "Done"
echo "compiler cache ($CCACHE_DIR), this run:"
ccache --show-log-stats | grep -E '^ *(Hits|Misses):' || true
