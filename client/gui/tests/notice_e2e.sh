#!/usr/bin/env bash
# The ordinary notice editor against the real relay server, MariaDB and the
# information-server simulator, with the relay firing notice rules
# (opBroadcast 1). The client program publishes and lists; this script waits
# for the simulator to receive the notices (the relay's pass comes once a
# minute), tells the client ("fired"), and checks the rule table at the end.
#   notice_e2e.sh HALVERN_BIN INFOSIM_BIN WINE_RUN CLIENT_EXE SQL_LOAD
set -uo pipefail
source "$(dirname "$0")/../../testing/relaystack.sh"
relay_stack_start "$1" "$2" "$5" "<opBroadcast>1</opBroadcast>"
rc=$?
[ "$rc" = 0 ] || exit "$rc"
wine_run=$3 client=$4

# The GM of game 5 holds the editor's privilege keys.
mariadb "${db_args[@]}" "${prefix}priv" -e "
  INSERT IGNORE INTO gm_tool_auth (gm_auth_id, gm_auth_name) VALUES
    (101, 'getnoticeplan'), (102, 'delnotice'), (103, 'delallnotice');
  INSERT IGNORE INTO gm_user_auth (gm_user_id, gm_auth_id) VALUES (1001, 101), (1001, 102), (1001, 103);" ||
  { echo "notice_e2e: rights not granted"; exit 1; }

KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$client" &
client_pid=$!
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -f "$work/published" ] && [ ! -f "$work/fired" ]; then
    n=$(relay_control "received 200" | grep -c '128/5 len=326 .*text="e2e-notice"')
    [ "$n" -ge 2 ] && touch "$work/fired"
    sleep 2
  fi
  sleep 0.2
done
wait "$client_pid"
rc=$?
if [ "$rc" = 0 ]; then
  rows=$(mariadb "${db_args[@]}" -N -e "SELECT COUNT(*), SUM(rm_time > 0), MIN(id) > 0 FROM \`${prefix}gm\`.BroadCastRule
    WHERE content = 'e2e-notice' AND level = 10" 2>&1)
  [ "$(echo "$rows" | tr -s '\t' ' ')" = "2 1 1" ] || { echo "notice_e2e: rules (count, removed, ids): $rows"; rc=1; }
fi
[ "$rc" = 0 ] || relay_dump
exit "$rc"
