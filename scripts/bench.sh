#!/usr/bin/env bash
# Builds the server and runs its benchmark against a MariaDB of its own:
# prints the relay's chat fan-out at a nominal load and at saturation, the
# same fan-out through a bare epoll forwarder and through Redis pub/sub,
# and logins per second. Arguments go to the program (halvern_bench --help).
# Exit status non-zero when a line was lost or duplicated.
# KESTRO_BUILD_ROOT moves build/ elsewhere.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KESTRO_BUILD_ROOT:-$root/build}
state=$build/benchenv

scripts/deps.sh >/dev/null || exit 1
scripts/build.sh native >/dev/null || { echo "bench: build failed"; exit 1; }
trap 'scripts/testenv.sh stop "$state" >/dev/null' EXIT
trap 'exit 130' INT TERM
scripts/testenv.sh start-db "$state" >/dev/null || { echo "bench: MariaDB did not start"; exit 1; }
# shellcheck disable=SC1091
source "$state/env"
# The log is flushed once a second rather than at every commit: the logins
# write and delete a row of the online table each, and should measure the
# relay, not this machine's disk.
mariadb -uroot --socket="$state/mariadb/sock" -e 'SET GLOBAL innodb_flush_log_at_trx_commit=2' \
  || { echo "bench: cannot set the database's flush"; exit 1; }
"$build/native/bench/halvern_bench" "$@"
