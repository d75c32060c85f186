# The real relay stack for the client's end-to-end tests, sourced by their
# scripts: MariaDB databases of the test server (loaded with a prefix of
# their own), the information-server simulator and Halvern on free ports.
#   source halvern_stack.sh
#   stack_start HALVERN_BIN INFOSIM_BIN SQL_LOAD FIXTURES   # test|demo
# Sets: work (a fresh folder, removed at exit), gm_port, control_port,
# db_args (mariadb client options), prefix; `control LINE` talks to the
# simulator's control port; `stack_logs` prints the server's and the
# simulator's logs. Everything started is stopped at exit. Exit 77 (skipped)
# when a program is not built or no test database is set.

stack_cleanup() {
  [ -n "${client_pid:-}" ] && kill "$client_pid" 2>/dev/null
  [ -n "${server_pid:-}" ] && kill -KILL "$server_pid" 2>/dev/null
  [ -n "${sim_pid:-}" ] && kill -KILL "$sim_pid" 2>/dev/null
  for db in gm sense priv queue zone; do
    mariadb "${db_args[@]}" -e "DROP DATABASE IF EXISTS \`$prefix$db\`" 2>/dev/null
  done
  rm -rf "$work"
}

free_port() {
  local p
  for p in $(shuf -i 20000-40000 -n 50); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}

control() { # one control line; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}

stack_logs() {
  echo "== server"; tail -n 60 "$work/server.log"; echo "== simulator"; tail -n 20 "$work/sim.log"
}

stack_start() {
  local halvern=$1 infosim=$2 sql_load=$3 fixtures=$4 p
  for p in "$halvern" "$infosim"; do
    if [ ! -x "$p" ]; then echo "stack: $p not built"; exit 77; fi
  done
  if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "stack: no test database"; exit 77; fi

  work=$(mktemp -d /tmp/kestro_e2e_XXXXXX)
  prefix=e2e$$_
  db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
  server_pid= sim_pid= client_pid=
  trap stack_cleanup EXIT

  "$sql_load" --prefix "$prefix" --fixtures "$fixtures" -- "${db_args[@]}" || { echo "stack: databases not loaded"; exit 1; }
  local http_port sim_port
  gm_port=$(free_port) && http_port=$(free_port) && sim_port=$(free_port) && control_port=$(free_port) ||
    { echo "stack: no free port"; exit 1; }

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

  local ready
  ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
  (cd "$work" && exec "$halvern" -f "" >"$work/server.log" 2>&1 </dev/null) &
  server_pid=$!
  for _ in $(seq 1 300); do
    grep -qF "$ready" "$work/server.log" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -qF "$ready" "$work/server.log" || { echo "stack: Halvern did not start"; cat "$work/server.log"; exit 1; }
}
