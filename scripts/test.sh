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
# A test that is skipped or not run fails the run (ctest's skip return codes
# and gtest's skips alike) unless the allow-list below names it. A full run
# runs the demo (scripts/run.sh --once) beside the sanitizer and fuzz passes;
# a failed step of it fails the run.
# Tests write their scratch files under build/tmp (TMPDIR), emptied per run;
# a run that leaves anything there but Wine's own entries fails.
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

demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  scripts/testenv.sh stop "$state" "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Before the environment starts: Wine finds its server's socket under TMPDIR,
# so the tests and the services started here must agree on it.
export TMPDIR=$build/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
scripts/testenv.sh start "$state" "$prefix" || exit 1
# shellcheck disable=SC1091
source "$state/env"
# The tests' Windows scratch folders start empty: they are named after
# process ids, which Wine reuses, and an earlier run's files would be found.
find "$prefix"/drive_c/users/*/Temp -mindepth 1 -maxdepth 1 -name 'kestro_*' -exec rm -rf {} + 2>/dev/null || true

# The one skip allowed: this test needs more descriptors than a hard limit
# below 4,200 allows.
allowed_skips=(TCPService.TwoThousandConnections)
# Prints every test of a junit file that ctest did not run or gtest skipped,
# except the allowed ones.
skipped_tests() {
  grep -aoE '<testcase name="[^"]*"[^>]*status="(notrun|disabled)"' "$1" | sed -E 's/<testcase name="([^"]*)".*/\1 (not run)/'
  grep -aoE '\[  SKIPPED \] [A-Za-z_][A-Za-z0-9_]*\.[A-Za-z0-9_/]+' "$1" | awk '{print $4 " (skipped)"}' | sort -u |
    grep -vxF -f <(printf '%s (skipped)\n' "${allowed_skips[@]}")
  return 0
}
# A filtered run may match nothing in one of the two trees.
no_tests=error
[ $# -gt 0 ] && no_tests=ignore
jobs=${KESTRO_JOBS:-$(nproc)}
rc=0
run_suite() { # label build-dir ctest-args...
  local label=$1 dir=$2 skips
  shift 2
  rm -f "$dir/ctest-junit.xml"
  (cd "$dir" && ctest --output-on-failure --no-tests=$no_tests --output-junit ctest-junit.xml -j "$jobs" "$@") 2>&1 |
    tee "$build/$label-ctest.log"
  [ "${PIPESTATUS[0]}" = 0 ] || rc=1
  skips=$([ -f "$dir/ctest-junit.xml" ] && skipped_tests "$dir/ctest-junit.xml")
  if [ -n "$skips" ]; then
    printf '%s\n' "$skips" | sed "s/^/test: $label: /" | tee -a "$build/$label-ctest.log"
    echo "$label: skipped or not run: $(printf '%s\n' "$skips" | wc -l)" >>"$build/$label-ctest.log"
    rc=1
  fi
}
echo "=== native tests"
run_suite native "$build/native" "$@"
echo "=== windows tests (wine64)"
run_suite win "$build/win" "$@"
# A full run's demo goes on beside the sanitizer and fuzz passes: it mostly
# waits (about two minutes) for the relay's notice thread.
demo=skipped
demo_pid=
if [ $# -eq 0 ]; then
  scripts/run.sh --once >"$build/demo.log" 2>&1 &
  demo_pid=$!
fi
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
if [ -n "$demo_pid" ]; then
  echo "=== demo (scripts/run.sh --once)"
  if wait "$demo_pid"; then demo=ok; else demo=FAILED; rc=1; fi
  demo_pid=
  cat "$build/demo.log"
fi
t2=$(date +%s)
# What the tests left in the scratch folder (Wine keeps its wine-* entries).
left=$(cd "$TMPDIR" && ls -A | grep -vE '^\.?wine-')
if [ -n "$left" ]; then
  echo "test: files left in $TMPDIR by the tests: $(echo $left)"
  rc=1
fi

echo "=== summary"
echo "native:  $(grep -E 'tests passed|tests failed' "$build/native-ctest.log" | tail -1)"
grep -E '^native: skipped' "$build/native-ctest.log"
echo "windows: $(grep -E 'tests passed|tests failed' "$build/win-ctest.log" | tail -1)"
grep -E '^win: skipped' "$build/win-ctest.log"
[ $# -eq 0 ] && echo "demo:    $demo"
[ -n "$left" ] && echo "scratch: FAILED, left in $TMPDIR: $(echo $left)"
[ "$tsan" = 1 ] && echo "tsan:    $(grep -E 'tests passed|tests failed' "$build/tsan.log" | tail -1); $(grep -E '^tsan: (no report|reports)' "$build/tsan.log" | tail -1)"
[ "$fuzz_seconds" != 0 ] && echo "fuzz:    $(grep -c ' ok (' "$build/fuzz.log") targets passed, $(grep -c 'FAILED' "$build/fuzz.log") failed"
echo "build wall time: $((t1 - t0)) s, test wall time: $((t2 - t1)) s"
exit $rc
