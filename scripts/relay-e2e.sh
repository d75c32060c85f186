# Shared steps of the end-to-end test scripts that run a program against the
# real relay server (sourced, not run):
#   source scripts/relay-e2e.sh
#   e2e_init NAME HALVERN_BIN SQL_LOAD    # work folder, databases, cleanup trap; exit 77 when skipped
#   e2e_start_infosim INFOSIM_BIN ARGS... # a simulator with a control port; sim_port, control_port
#   e2e_write_config [EXTRA_XML]          # configGM.xml (and the simulator's link, when one runs)
#   e2e_start_halvern [LOG]               # starts Halvern (again) and waits for its start line
#   e2e_control LINE                      # one control line to the simulator; prints the answer
# Variables: work, gm_port, sim_port, control_port, server_pid; e2e_pids
# (killed at exit).
e2e_pids=()

e2e_used_ports=" "
# A port that was free a moment ago and that this script has not taken yet
# (called in the script's own shell, not in a command substitution).
e2e_take_port() { # variable name
  local p
  for p in $(shuf -i 20000-40000 -n 50); do
    case $e2e_used_ports in *" $p "*) continue ;; esac
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; then
      e2e_used_ports+="$p "
      printf -v "$1" '%s' "$p"
      return 0
    fi
  done
  echo "$e2e_name: no free port"
  exit 1
}

e2e_cleanup() {
  local pid db
  for pid in "${e2e_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for db in gm sense priv queue zone; do
    mariadb "${e2e_db_args[@]}" -e "DROP DATABASE IF EXISTS \`$e2e_prefix$db\`" 2>/dev/null
  done
  rm -rf "$work"
}

e2e_init() { # name halvern sql_load
  e2e_name=$1 e2e_halvern=$2
  if [ ! -x "$e2e_halvern" ]; then echo "$e2e_name: $e2e_halvern not built"; exit 77; fi
  if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "$e2e_name: no test database"; exit 77; fi
  work=$(mktemp -d "/tmp/${e2e_name}_XXXXXX")
  e2e_prefix=${e2e_name}$$_
  e2e_db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
  trap e2e_cleanup EXIT
  "$3" --prefix "$e2e_prefix" --fixtures test -- "${e2e_db_args[@]}" || { echo "$e2e_name: databases not loaded"; exit 1; }
  e2e_take_port gm_port
  e2e_take_port e2e_http_port
  sim_port=
}

e2e_start_infosim() { # infosim args...
  local bin=$1
  shift
  if [ ! -x "$bin" ]; then echo "$e2e_name: $bin not built"; exit 77; fi
  e2e_take_port sim_port
  e2e_take_port control_port
  "$bin" "$@" --port "$sim_port" --control "$control_port" </dev/null >"$work/sim.log" 2>&1 &
  e2e_pids+=($!)
  for _ in $(seq 1 100); do grep -q '^listening' "$work/sim.log" 2>/dev/null && return 0; sleep 0.05; done
  echo "$e2e_name: the simulator did not start"; cat "$work/sim.log"; exit 1
}

e2e_control() { # one control line; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}

e2e_url() { echo "mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@$KESTRO_TEST_DB_HOST:$KESTRO_TEST_DB_PORT/$e2e_prefix$1"; }

e2e_write_config() { # [extra xml of the Halvern section]
  {
    printf '<?xml version="1.0"?>\n<InfoServerList>\n'
    [ -n "$sim_port" ] && printf '<server ip="127.0.0.1" port="%s"/>\n' "$sim_port"
    printf '</InfoServerList>\n'
  } >"$work/infoservers.xml"
  cat >"$work/configGM.xml" <<XML
<?xml version="1.0" encoding="GB2312"?>
<Ostrel>
<global>
<threadPoolCapacity>512</threadPoolCapacity>
</global>
<Halvern>
<kestroPort>$gm_port</kestroPort>
<httpPort>$e2e_http_port</httpPort>
<log>debug</log>
<startDelay>0</startDelay>
<InfoServerListFile>infoservers.xml</InfoServerListFile>
<gm_mysql>$(e2e_url gm)</gm_mysql>
<sense_mysql>$(e2e_url sense)</sense_mysql>
<priv_mysql>$(e2e_url priv)</priv_mysql>
<queue_mysql>$(e2e_url queue)</queue_mysql>
<zoneInfo_mysql>$(e2e_url zone)</zoneInfo_mysql>
${1:-}
</Halvern>
</Ostrel>
XML
}

e2e_start_halvern() { # [log file]
  local log=${1:-$work/server.log} ready
  ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
  (cd "$work" && exec "$e2e_halvern" -f "" >"$log" 2>&1 </dev/null) &
  server_pid=$!
  e2e_pids+=($server_pid)
  for _ in $(seq 1 300); do
    grep -qF "$ready" "$log" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$e2e_name: Halvern did not start"; cat "$log"; exit 1
}
