#!/usr/bin/env bash
# Builds both trees and runs the benchmarks against a MariaDB, an Xvfb display
# and a Wine prefix of their own: prints the relay's chat fan-out at a nominal
# load and at saturation, the same fan-out through a bare epoll forwarder and
# through Redis pub/sub, and logins per second; then one line for the
# client's list data model under wine64 (fill rate of a virtual list fed by a
# dispatch thread, time until the last row shows, the user-interface thread's
# longest stall); the chat monitor's lines fed, shown and lost with the
# round trip of a message to it, fed on a dispatch thread and from the
# simulator through the relay, and the automatic monitor punishing one line
# in 40 at 300 lines/s through the relay; and the system mail (1,000
# imported players, from the send to the last player query). Arguments go to
# the relay's program (halvern_bench --help).
# Exit status non-zero when a line was lost or duplicated or the list never
# showed its last row.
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
# The log is flushed once a second rather than at every commit: the logins
# write and delete a row of the online table each, and should measure the
# relay, not this machine's disk.
mariadb -uroot --socket="$state/mariadb/sock" -e 'SET GLOBAL innodb_flush_log_at_trx_commit=2' \
  || { echo "bench: cannot set the database's flush"; exit 1; }
rc=0
"$build/native/bench/halvern_bench" "$@" || rc=1
"$build/win/wine-run.sh" "$build/win/client/common/mylib/tests/mylib_listdata_bench.exe" || rc=1
# The chat monitor: lines fed on a dispatch thread, then a simulator burst
# through the relay and the automatic monitor over four zones (the fixtures'
# two and the bench's own), KESTRO_BENCH_AUTOMATIC_SECONDS long (180).
"$build/win/wine-run.sh" "$build/win/client/gui/tests/gui_chatmonitor_bench.exe" || rc=1
client/testing/relay_e2e.sh --infosim "$build/native/tools/infosim/infosim" \
  --sql client/gui/tests/chatmonitor_bench_zones.sql \
  --on-ready client/gui/tests/chatmonitor_bench_lines.txt "$build/native/server/halvern/Halvern" \
  "$build/win/wine-run.sh" "$build/win/client/gui/tests/gui_chatmonitor_bench.exe" server/halvern/sql/load.sh || rc=1
"$build/win/wine-run.sh" "$build/win/client/gui/tests/gui_mail_bench.exe" || rc=1
exit $rc
