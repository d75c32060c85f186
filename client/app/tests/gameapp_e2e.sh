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

for p in "$halvern" "$infosim"; do
  if [ ! -x "$p" ]; then echo "gameapp_e2e: $p not built"; exit 77; fi
done
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "gameapp_e2e: no test database"; exit 77; fi

work=$(mktemp -d /tmp/gameapp_e2e_XXXXXX)
prefix=gameapp$$_
db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
server_pid=
sim_pid=
client_pid=

cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null
  for db in gm sense priv queue zone; do
    mariadb "${db_args[@]}" -e "DROP DATABASE IF EXISTS \`$prefix$db\`" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  local p
  for p in $(shuf -i 20000-40000 -n 50); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}

"$sql_load" --prefix "$prefix" --fixtures test -- "${db_args[@]}" || { echo "gameapp_e2e: databases not loaded"; exit 1; }
gm_port=$(free_port) && http_port=$(free_port) && sim_port=$(free_port) && control_port=$(free_port) ||
  { echo "gameapp_e2e: no free port"; exit 1; }

"$infosim" --port "$sim_port" --control "$control_port" --quiet >"$work/sim.log" 2>&1 </dev/null &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^listening' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done

url() { echo "mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@$KESTRO_TEST_DB_HOST:$KESTRO_TEST_DB_PORT/$prefix$1"; }
printf '<?xml version="1.0"?>\n<InfoServerList>\n<server ip="127.0.0.1" port="%s"/>\n</InfoServerList>\n' "$sim_port" \
  >"$work/infoservers.xml"
cat >"$work/configGM.xml" <<XML
<?xml version="1.0" encoding="GB2312"?>
<Ostrel>
<global>
<threadPoolCapacity>512</threadPoolCapacity>
</global>
<Halvern>
<kestroPort>$gm_port</kestroPort>
<httpPort>$http_port</httpPort>
<log>debug</log>
<startDelay>0</startDelay>
<InfoServerListFile>infoservers.xml</InfoServerListFile>
<gm_mysql>$(url gm)</gm_mysql>
<sense_mysql>$(url sense)</sense_mysql>
<priv_mysql>$(url priv)</priv_mysql>
<queue_mysql>$(url queue)</queue_mysql>
<zoneInfo_mysql>$(url zone)</zoneInfo_mysql>
</Halvern>
</Ostrel>
XML

ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
(cd "$work" && exec "$halvern" -f "" >"$work/server.log" 2>&1 </dev/null) &
server_pid=$!
for _ in $(seq 1 300); do
  grep -qF "$ready" "$work/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
grep -qF "$ready" "$work/server.log" || { echo "gameapp_e2e: Halvern did not start"; cat "$work/server.log"; exit 1; }

control() { # one control line; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}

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
  echo "== server"; tail -n 60 "$work/server.log"; echo "== simulator"; tail -n 20 "$work/sim.log"
  echo "== control"; cat "$work/control.log" 2>/dev/null
fi
exit "$rc"
