#!/usr/bin/env bash
# Kestrod.exe against the real relay server, MariaDB (demo accounts) and the
# information-server simulator. The driver program (under Wine) starts the
# client; this script answers its "loggedin" and "closed" with the GM's rows
# in the online table ("online", "offline").
#   kestrod_e2e.sh HALVERN_BIN INFOSIM_BIN WINE_RUN DRIVER_EXE SQL_LOAD
# Exit 77 (skipped) when a program is not built or no test database is set.
set -uo pipefail
halvern=${1:?Halvern}
infosim=${2:?infosim}
wine_run=${3:?wine-run.sh}
driver=${4:?driver program}
sql_load=${5:?load.sh}

source "$(dirname "$0")/../../testing/halvern_stack.sh"
stack_start "$halvern" "$infosim" "$sql_load" demo

online_rows() {
  mariadb "${db_args[@]}" -N -e "SELECT COUNT(*) FROM \`${prefix}priv\`.gm_logininfo WHERE name='demo_gm'" 2>&1
}

KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$driver" &
client_pid=$!
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -f "$work/loggedin" ] && [ ! -f "$work/online" ]; then
    online_rows >"$work/online.tmp" && mv "$work/online.tmp" "$work/online"
  fi
  if [ -f "$work/closed" ] && [ ! -f "$work/offline" ]; then
    # The relay notices the closed connections a moment later.
    for _ in $(seq 1 50); do [ "$(online_rows)" = 0 ] && break; sleep 0.1; done
    online_rows >"$work/offline.tmp" && mv "$work/offline.tmp" "$work/offline"
  fi
  sleep 0.1
done
wait "$client_pid"
rc=$?
client_pid=
[ "$rc" != 0 ] && stack_logs
exit "$rc"
