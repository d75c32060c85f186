#!/usr/bin/env bash
# The game manager against the real relay server, MariaDB and the
# information-server simulator: loads the test databases, starts the
# simulator and Halvern, runs the client program under Wine, injects a chat
# line once the client has subscribed its zone, and checks that the client's
# punishment landed in the day's punishment table.
#   gameapp_e2e.sh HALVERN_BIN INFOSIM_BIN WINE_RUN CLIENT_EXE SQL_LOAD
# Exit 77 (skipped) when a program is not built or no test database is set.
set -uo pipefail
halvern=${1:?Halvern}
infosim=${2:?infosim}
wine_run=${3:?wine-run.sh}
client=${4:?client program}
sql_load=${5:?load.sh}

source "$(dirname "$0")/../../testing/halvern_stack.sh"
stack_start "$halvern" "$infosim" "$sql_load" test

KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$client" &
client_pid=$!
next_inject=0
while kill -0 "$client_pid" 2>/dev/null; do
  # Until the client has the line: the relay's link to the simulator may
  # still be coming up.
  if [ -f "$work/subscribed" ] && [ ! -f "$work/punished" ] && [ "$SECONDS" -ge "$next_inject" ]; then
    control "chat 5:1 1 e2e-line" >>"$work/control.log"
    next_inject=$((SECONDS + 2))
  fi
  sleep 0.1
done
wait "$client_pid"
rc=$?
client_pid=
if [ "$rc" = 0 ]; then
  table="kestroPunish$(date +%Y%m%d)"
  rows=$(mariadb "${db_args[@]}" -N -e "SELECT COUNT(*) FROM \`${prefix}gm\`.\`$table\`" 2>&1)
  if [ "$rows" -lt 1 ] 2>/dev/null || ! [ "$rows" -ge 1 ] 2>/dev/null; then
    echo "gameapp_e2e: no punishment row in $table: $rows"
    rc=1
  fi
fi
if [ "$rc" != 0 ]; then
  stack_logs
  echo "== control"; cat "$work/control.log" 2>/dev/null
fi
exit "$rc"
