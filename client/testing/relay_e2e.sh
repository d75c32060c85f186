# Sourced by the scripts that run a client program under Wine against the
# real relay server: the work folder and test databases of the run, a free
# port, the server's configuration and its start. The caller sets `halvern`,
# `sql_load` and `name` (its messages' prefix) before sourcing, and may set
# `client_pid` and `sim_pid`; everything the run started is stopped at exit.
# Exit 77 (skipped) when Halvern is not built or no test database is set.

if [ ! -x "$halvern" ]; then echo "$name: $halvern not built"; exit 77; fi
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "$name: no test database"; exit 77; fi

work=$(mktemp -d "/tmp/${name}_XXXXXX")
prefix=${name%%_*}$$_
db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
server_pid=
client_pid=
sim_pid=

relay_cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null
  for db in gm sense priv queue zone; do
    mariadb "${db_args[@]}" -e "DROP DATABASE IF EXISTS \`$prefix$db\`" 2>/dev/null
  done
  rm -rf "$work"
}
trap relay_cleanup EXIT

free_port() {
  local p
  for p in $(shuf -i 20000-40000 -n 50); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}

"$sql_load" --prefix "$prefix" --fixtures test -- "${db_args[@]}" || { echo "$name: databases not loaded"; exit 1; }
gm_port=$(free_port) && http_port=$(free_port) || { echo "$name: no free port"; exit 1; }

# write_relay_config [INFO_PORT]: configGM.xml and the information-server
# list (the simulator on INFO_PORT, or none) in the work folder.
write_relay_config() {
  local servers=
  [ -n "${1:-}" ] && servers="<server ip=\"127.0.0.1\" port=\"$1\"/>\n"
  printf '<?xml version="1.0"?>\n<InfoServerList>\n%b</InfoServerList>\n' "$servers" >"$work/infoservers.xml"
  local url="mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@$KESTRO_TEST_DB_HOST:$KESTRO_TEST_DB_PORT/$prefix"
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
<gm_mysql>${url}gm</gm_mysql>
<sense_mysql>${url}sense</sense_mysql>
<priv_mysql>${url}priv</priv_mysql>
<queue_mysql>${url}queue</queue_mysql>
<zoneInfo_mysql>${url}zone</zoneInfo_mysql>
</Halvern>
</Ostrel>
EOF
}

# start_relay LOG: starts Halvern in the work folder and waits until it is
# ready; false (with its log printed) when it did not start.
relay_ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
start_relay() {
  (cd "$work" && exec "$halvern" -f "" >"$1" 2>&1 </dev/null) &
  server_pid=$!
  for _ in $(seq 1 300); do
    if grep -qF "$relay_ready" "$1" 2>/dev/null; then return 0; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$name: Halvern did not start:"; cat "$1"
  return 1
}
