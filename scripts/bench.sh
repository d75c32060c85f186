#!/usr/bin/env bash
# Builds the server and runs its benchmark against a MariaDB of its own:
# prints one line of figures (chat fan-out of the relay, logins per second,
# the same fan-out through a bare epoll forwarder). Arguments go to the
# program (halvern_bench --help). Exit status non-zero when a line was lost.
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
"$build/native/bench/halvern_bench" "$@"
