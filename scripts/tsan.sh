#!/usr/bin/env bash
# Builds the server and its tests with the thread sanitizer (g++) in a tree of
# their own and runs the server's tests there against the test MariaDB (the
# KESTRO_TEST_DB_* variables of the environment, as scripts/test.sh sets
# them). Every report, from a test program or from a Halvern it started,
# fails the run; scripts/tsan.supp holds the only suppressions (third-party
# code). Arguments go to ctest (default: the server's tests).
# KESTRO_BUILD_ROOT moves build/ elsewhere.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRO_BUILD_ROOT:-$root/build}
tree=$build/tsan
jobs=${KESTRO_JOBS:-$(nproc)}

cmake -S "$root" -B "$tree" -G Ninja -DKESTRO_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_WERROR="${KESTRO_WERROR:-0}" >/dev/null || { echo "tsan: configure failed"; exit 1; }
cmake --build "$tree" -j "$jobs" >"$tree/build.log" 2>&1 || { tail -30 "$tree/build.log"; echo "tsan: build failed"; exit 1; }

reports=$tree/reports
rm -rf "$reports"; mkdir -p "$reports"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp log_path=$reports/tsan second_deadlock_stack=1 halt_on_error=0"
args=("$@")
# Left out: the smoke test (no server code), the fault suite (minutes of
# waits), and four suites whose time bounds do not hold at the sanitizer's
# slowdown or whose test drivers read the server's state without a lock
# (tcpservice, info_client, info_guard, notice).
[ ${#args[@]} -eq 0 ] && args=(-R '^(base|halvern)_'
  -E '^(base_mariadb_smoke_test|halvern_fault_test|base_tcpservice_test|halvern_info_client_test|halvern_info_guard_test|halvern_notice_test)$')
(cd "$tree" && ctest --output-on-failure -j "$jobs" "${args[@]}") 2>&1 | tee "$tree/ctest.log"
rc=${PIPESTATUS[0]}
if compgen -G "$reports/tsan.*" >/dev/null; then
  echo "tsan: reports in $reports:"
  grep -h -A12 '^WARNING: ThreadSanitizer' "$reports"/tsan.* | head -60
  rc=1
else
  echo "tsan: no report"
fi
exit $rc
