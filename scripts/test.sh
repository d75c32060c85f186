#!/usr/bin/env bash
# Runs every test from a fresh Debian 12 machine: installs what is missing,
# builds both trees, checks the libraries' layers (scripts/check-layers.py),
# starts the throwaway environment (MariaDB, Xvfb, Wine services), runs both
# ctest suites and stops the environment whatever happens.
# Exit status is non-zero when a build or any test fails.
#   test.sh [ctest args...]   e.g. -R halvern to run some tests only
# KESTRO_BUILD_ROOT moves build/ elsewhere (one per concurrent user of a checkout).
# The server's tests then run again under the thread sanitizer (KESTRO_TSAN=0
# skips it), and the fuzz targets for KESTRO_FUZZ_SECONDS each (default 60, 0
# skips; a run filtered by ctest arguments skips both unless set).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KESTRO_BUILD_ROOT:-$root/build}
state=$build/testenv
prefix=$build/win/wineprefix

t0=$(date +%s)
scripts/deps.sh || exit 1
scripts/build.sh all || { echo "test: build failed"; exit 1; }
# Libraries link only their own or lower layers.
scripts/check-layers.py || { echo "test: layer check failed"; exit 1; }
t1=$(date +%s)

cleanup() { scripts/testenv.sh stop "$state" "$prefix"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
scripts/testenv.sh start "$state" "$prefix" || exit 1
# shellcheck disable=SC1091
source "$state/env"

jobs=${KESTRO_JOBS:-$(nproc)}
rc=0
echo "=== native tests"
(cd "$build/native" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$build/native-ctest.log"
[ "${PIPESTATUS[0]}" = 0 ] || rc=1
echo "=== windows tests (wine64)"
(cd "$build/win" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$build/win-ctest.log"
[ "${PIPESTATUS[0]}" = 0 ] || rc=1
# The server's tests again under the thread sanitizer (scripts/tsan.sh); a
# run filtered by ctest arguments skips it unless KESTRO_TSAN=1.
tsan=${KESTRO_TSAN:-1}
[ -z "${KESTRO_TSAN:-}" ] && [ $# -gt 0 ] && tsan=0
if [ "$tsan" = 1 ]; then
  echo "=== thread sanitizer (server tests)"
  scripts/tsan.sh 2>&1 | tee "$build/tsan.log"
  [ "${PIPESTATUS[0]}" = 0 ] || rc=1
fi
fuzz_seconds=${KESTRO_FUZZ_SECONDS:-60}
[ -z "${KESTRO_FUZZ_SECONDS:-}" ] && [ $# -gt 0 ] && fuzz_seconds=0
if [ "$fuzz_seconds" != 0 ]; then
  echo "=== fuzz ($fuzz_seconds s per target)"
  scripts/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$build/fuzz.log"
  [ "${PIPESTATUS[0]}" = 0 ] || rc=1
fi
t2=$(date +%s)

echo "=== summary"
echo "native:  $(grep -E 'tests passed|tests failed' "$build/native-ctest.log" | tail -1)"
echo "windows: $(grep -E 'tests passed|tests failed' "$build/win-ctest.log" | tail -1)"
[ "$tsan" = 1 ] && echo "tsan:    $(grep -E 'tests passed|tests failed' "$build/tsan.log" | tail -1); $(grep -E '^tsan: (no report|reports)' "$build/tsan.log" | tail -1)"
[ "$fuzz_seconds" != 0 ] && echo "fuzz:    $(grep -c ' ok (' "$build/fuzz.log") targets passed, $(grep -c 'FAILED' "$build/fuzz.log") failed"
echo "build wall time: $((t1 - t0)) s, test wall time: $((t2 - t1)) s"
exit $rc
