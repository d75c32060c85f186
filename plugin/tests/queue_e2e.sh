#!/usr/bin/env bash
# The plug-in in a test host against the real relay server, MariaDB and the
# information-server simulator in queue mode: loads the test databases,
# starts the simulator (two waiting questions, account 701 a VIP) and
# Halvern, runs the host under Wine, injects the queue's own commands once
# the host is ready, and checks that the plug-in's player line reached the
# simulator byte for byte.
#   queue_e2e.sh HALVERN_BIN INFOSIM_BIN WINE_RUN HOST_EXE SQL_LOAD
# Exit 77 (skipped) when a program is not built or no test database is set.
set -uo pipefail
halvern=${1:?Halvern}
infosim=${2:?infosim}
wine_run=${3:?wine-run.sh}
host=${4:?host program}
sql_load=${5:?load.sh}

for p in "$halvern" "$infosim"; do
  if [ ! -x "$p" ]; then echo "queue_e2e: $p not built"; exit 77; fi
done
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "queue_e2e: no test database"; exit 77; fi

work=$(mktemp -d /tmp/queue_e2e_XXXXXX)
prefix=queue$$_
db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
server_pid=
sim_pid=
host_pid=

cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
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

"$sql_load" --prefix "$prefix" --fixtures test -- "${db_args[@]}" || { echo "queue_e2e: databases not loaded"; exit 1; }
gm_port=$(free_port) && http_port=$(free_port) && sim_port=$(free_port) && control_port=$(free_port) ||
  { echo "queue_e2e: no free port"; exit 1; }

"$infosim" --queue --hex --port "$sim_port" --control "$control_port" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^listening' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done

control() { # one control line; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}
{
  control "queue clock 1700000000"
  control "queue add 5:1 700 1 玩家甲 充值没到账"
  control "queue clock 1700000100"
  control "queue add 5:2 701 2 玩家乙 帐号被盗"
  control "queue clock 0"
  control "queue vip 701"
} >>"$work/control.log"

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
<checkGMOnline>0</checkGMOnline>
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
grep -qF "$ready" "$work/server.log" || { echo "queue_e2e: Halvern did not start"; cat "$work/server.log"; exit 1; }
# The relay opens its link to the simulator at its first time action.
for _ in $(seq 1 200); do grep -q '128/16' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done

KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$host" &
host_pid=$!
injected=0
while kill -0 "$host_pid" 2>/dev/null; do
  if [ -f "$work/ready" ] && [ "$injected" = 0 ]; then
    {
      control "queue say 5:1 cs_e2e 玩家甲 在吗"
      control "queue left cs_e2e 1 玩家甲"
      control "queue state cs_e2e"
    } >>"$work/control.log"
    injected=1
  fi
  sleep 0.1
done
wait "$host_pid"
rc=$?
host_pid=
if [ "$rc" = 0 ]; then
  sent=$(tr -d '\r\n' <"$work/sent.hex" 2>/dev/null)
  if [ -z "$sent" ] || ! tr -d '\r' <"$work/sim.log" | grep -qF "   $sent"; then
    echo "queue_e2e: the plug-in's player line did not reach the simulator unchanged"
    rc=1
  fi
fi
if [ "$rc" != 0 ]; then
  echo "== server"; tail -n 40 "$work/server.log"; echo "== simulator"; tail -n 40 "$work/sim.log"
  echo "== control"; cat "$work/control.log" 2>/dev/null
fi
exit "$rc"
