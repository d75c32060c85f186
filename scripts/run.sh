#!/usr/bin/env bash
# Installs what is missing, builds the server and runs the system on loopback:
# a MariaDB of its own (data under run/), then the relay server.
#   run.sh            runs until Ctrl-C
#   run.sh --once     starts, prints what runs, and stops at once
# Everything it started is stopped on exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
once=0
[ "${1:-}" = "--once" ] && once=1
state=$root/run

scripts/deps.sh || exit 1
scripts/build.sh native || { echo "run: build failed"; exit 1; }

cleanup() { echo "run: stopping"; scripts/testenv.sh stop "$state"; }
trap cleanup EXIT
trap 'exit 0' INT TERM
scripts/testenv.sh start-db "$state" || exit 1
# shellcheck disable=SC1091
source "$state/env"
echo "run: MariaDB on 127.0.0.1:$KESTRO_TEST_DB_PORT (user $KESTRO_TEST_DB_USER, data in run/mariadb)"
echo "run: the relay server is not built yet; nothing else to start"

if [ $once = 1 ]; then exit 0; fi
echo "run: running; Ctrl-C stops everything"
while true; do sleep 1; done
