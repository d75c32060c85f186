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
sql_load=${4:?load.sh}

if [ ! -x "$halvern" ]; then echo "halvern_e2e: $halvern not built"; exit 77; fi
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "halvern_e2e: no test database"; exit 77; fi

work=$(mktemp -d /tmp/netlib_e2e_XXXXXX)
prefix=netlib$$_
db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
server_pid=
client_pid=

cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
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

"$sql_load" --prefix "$prefix" --fixtures test -- "${db_args[@]}" || { echo "halvern_e2e: databases not loaded"; exit 1; }
gm_port=$(free_port) && http_port=$(free_port) || { echo "halvern_e2e: no free port"; exit 1; }
url() { echo "mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@$KESTRO_TEST_DB_HOST:$KESTRO_TEST_DB_PORT/$prefix$1"; }
printf '<?xml version="1.0"?>\n<InfoServerList>\n</InfoServerList>\n' >"$work/infoservers.xml"
cat >"$work/configGM.xml" <<EOF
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
EOF

ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
start_server() { # log file
  (cd "$work" && exec "$halvern" -f "" >"$1" 2>&1 </dev/null) &
  server_pid=$!
  for _ in $(seq 1 300); do
    if grep -qF "$ready" "$1" 2>/dev/null; then return 0; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "halvern_e2e: Halvern did not start:"; cat "$1"
  return 1
}

start_server "$work/server1.log" || exit 1
KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$client" &
client_pid=$!
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -f "$work/drop" ]; then
    rm -f "$work/drop"
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null
    start_server "$work/server2.log" || exit 1
  fi
  sleep 0.05
done
wait "$client_pid"
rc=$?
client_pid=
if [ "$rc" != 0 ]; then
  for f in "$work"/server*.log; do echo "== $f"; tail -n 40 "$f"; done
fi
exit "$rc"
