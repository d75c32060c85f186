#!/usr/bin/env bash
# Runs the network client against the real relay server: loads the test
# databases, starts Halvern on a free loopback port, runs the client program
# under Wine and restarts Halvern when the client asks for it (the file
# "drop" in the work folder), so that the server side drops the client's link.
#   halvern_e2e.sh HALVERN_BIN WINE_RUN CLIENT_EXE SQL_LOAD
# Exit 77 (skipped) when Halvern is not built or no test database is set.
set -uo pipefail
halvern=${1:?Halvern}
wine_run=${2:?wine-run.sh}
client=${3:?client program}
source "$(dirname "$0")/../../../../scripts/relay-e2e.sh"

e2e_init netlib_e2e "$halvern" "${4:?load.sh}"
e2e_write_config
e2e_start_halvern "$work/server1.log"
KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$client" &
client_pid=$!
e2e_pids+=($client_pid)
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -f "$work/drop" ]; then
    rm -f "$work/drop"
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null
    e2e_start_halvern "$work/server2.log"
  fi
  sleep 0.05
done
wait "$client_pid"
rc=$?
if [ "$rc" != 0 ]; then
  for f in "$work"/server*.log; do echo "== $f"; tail -n 40 "$f"; done
fi
exit "$rc"
