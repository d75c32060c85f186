#!/usr/bin/env bash
# Builds both trees and runs the benchmarks against a MariaDB, an Xvfb display
# and a Wine prefix of their own: prints one line of figures for the relay
# (chat fan-out, logins per second, the same fan-out through a bare epoll
# forwarder) and one for the client's list data model under wine64 (fill rate
# of a virtual list fed by a dispatch thread, time until the last row shows,
# the user-interface thread's longest stall). Arguments go to the relay's
# program (halvern_bench --help). Exit status non-zero when a line was lost
# or the list never showed its last row.
# KESTRO_BUILD_ROOT moves build/ elsewhere.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KESTRO_BUILD_ROOT:-$root/build}
state=$build/benchenv

scripts/deps.sh >/dev/null || exit 1
scripts/build.sh all >/dev/null || { echo "bench: build failed"; exit 1; }
prefix=$build/win/wineprefix
trap 'scripts/testenv.sh stop "$state" "$prefix" >/dev/null' EXIT
trap 'exit 130' INT TERM
scripts/testenv.sh start "$state" "$prefix" >/dev/null || { echo "bench: the environment did not start"; exit 1; }
# shellcheck disable=SC1091
source "$state/env"
rc=0
"$build/native/bench/halvern_bench" "$@" || rc=1
"$build/win/wine-run.sh" "$build/win/client/common/mylib/tests/mylib_listdata_bench.exe" || rc=1
exit $rc
