#!/usr/bin/env bash
# Runs a client program under Wine against the real relay server: loads the
# test databases, starts Halvern on free loopback ports (and, with --infosim,
# an information-server simulator it links to), then runs the client program
# and serves what it asks for through files in its work folder:
#   "drop"        Halvern is restarted, so that the server side drops the link;
#   "subscribed"  a chat line for zone 5:1 is injected through the simulator
#                 every 2 s until the client writes "punished".
#   "ready"       the control lines of the --on-ready file go to the simulator once.
#   "control.req" its control lines go to the simulator, then it becomes
#                 "control.done" (the client writes it whole, by a rename).
#   "loggedin", "closed" (with --online-gm NAME) are answered with "online"
#                 and "offline": the GM's rows in the online table (after a
#                 close, once the relay has dropped them or 5 s passed).
#   "control"     one control line for the simulator, answered in "control.out";
#   "sql"         SQL statements for the databases, answered in "sql.out";
#   "awaiting"    with --await-received "REGEX" N: once the simulator has
#                 received N commands whose lines match REGEX, "received" is
#                 written for the client.
#   "linking"     with --infosim: "linked" is written once the simulator has
#                 received a command from Halvern (its link is up).
# With --expect-punishment, the day's punishment table must hold a row after.
# --sim-args "ARGS" starts the simulator with ARGS instead of --quiet; the
# lines of the --setup file go to its control port before the client starts.
# With --expect-sent, each command whose hex the client wrote as a line of
# "sent.hex" must have reached the simulator byte for byte (the simulator
# needs --hex). --expect-received "REGEX" N (repeatable): at the end, exactly
# N of the commands the simulator received match REGEX.
# --config "LINES" adds lines to Halvern's section of configGM.xml; the --sql
# file runs once the databases are loaded; --expect-sql "QUERY" "ROW" checks
# at the end that QUERY answers ROW (columns joined by one space). In SQL,
# "@prefix@" stands for the databases' name prefix.
# --fixtures loads other fixtures than "test" (e.g. "demo").
# --screenshots DIR: "shot" (a line "NAME X Y W H") is answered by the picture
# DIR/NAME.png of that screen rectangle once two shots in a row agree, and
# "shot.out" with its number of colours (0 when none was taken).
# --expect-golden FILE GOLDEN: at the end, the workbook the client wrote as
# FILE in its work folder dumps to the golden TSV file (times masked, rows
# sorted: client/core/tests/export_golden.py --stable).
#   relay_e2e.sh [--infosim INFOSIM_BIN] [--sim-args ARGS] [--setup FILE] [--on-ready FILE]
#                [--config LINES] [--sql FILE] [--await-received REGEX N] [--expect-sql QUERY ROW]
#                [--expect-punishment] [--expect-sent] [--expect-received REGEX N]
#                [--fixtures F] [--online-gm NAME] [--expect-golden FILE GOLDEN]
#                [--screenshots DIR]
#                HALVERN_BIN WINE_RUN CLIENT_EXE SQL_LOAD
# Exit 77 (skipped) when a program is not built or no test database is set.
set -uo pipefail
infosim=
sim_args=--quiet
setup=
on_ready=
expect_punishment=0
expect_sent=0
config=
sql=
await_regex=
await_count=0
expect_query=
expect_row=
fixtures=test
online_gm=
expect_received=()
golden_file=
golden=
screenshots=
while [ $# -gt 0 ]; do
  case $1 in
    --infosim) infosim=${2:?infosim}; shift 2 ;;
    --sim-args) sim_args=${2?sim args}; shift 2 ;;
    --setup) setup=${2:?setup file}; shift 2 ;;
    --on-ready) on_ready=${2:?control file}; shift 2 ;;
    --expect-punishment) expect_punishment=1; shift ;;
    --expect-sent) expect_sent=1; shift ;;
    --expect-received) expect_received+=("${2:?regex}" "${3:?count}"); shift 3 ;;
    --config) config=${2?config lines}; shift 2 ;;
    --sql) sql=${2:?sql file}; shift 2 ;;
    --await-received) await_regex=${2:?regex}; await_count=${3:?count}; shift 3 ;;
    --expect-sql) expect_query=${2:?query}; expect_row=${3?row}; shift 3 ;;
    --fixtures) fixtures=${2:?fixtures}; shift 2 ;;
    --online-gm) online_gm=${2:?GM name}; shift 2 ;;
    --expect-golden) golden_file=${2:?workbook file}; golden=${3:?golden file}; shift 3 ;;
    --screenshots) screenshots=${2:?screenshot folder}; shift 2 ;;
    *) break ;;
  esac
done
halvern=${1:?Halvern}
wine_run=${2:?wine-run.sh}
client=${3:?client program}
sql_load=${4:?load.sh}
name=relay_e2e

for p in "$halvern" ${infosim:+"$infosim"}; do
  if [ ! -x "$p" ]; then echo "$name: $p not built"; exit 77; fi
done
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "$name: no test database"; exit 77; fi

# shellcheck source=../../scripts/ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ports.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/relay_e2e_XXXXXX")
prefix=e2e$$_
db_args=(-h"$KESTRO_TEST_DB_HOST" -P"$KESTRO_TEST_DB_PORT" -u"$KESTRO_TEST_DB_USER" -p"$KESTRO_TEST_DB_PASSWORD")
server_pid=
client_pid=
sim_pid=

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
trap 'exit 143' TERM INT

"$sql_load" --prefix "$prefix" --fixtures "$fixtures" -- "${db_args[@]}" || { echo "$name: databases not loaded"; exit 1; }
with_prefix() { sed "s/@prefix@/$prefix/g"; }
if [ -n "$sql" ]; then
  with_prefix <"$sql" | mariadb "${db_args[@]}" || { echo "$name: $sql failed"; exit 1; }
fi
ports=$(pick_ports 2) || { echo "$name: no free port"; exit 1; }
read -r gm_port http_port <<<"$(echo $ports)"

servers=
if [ -n "$infosim" ]; then
  # Started again on new ports when another process took one first.
  for _ in 1 2 3; do
    ports=$(pick_ports 2) || { echo "$name: no free port"; exit 1; }
    read -r sim_port control_port <<<"$(echo $ports)"
    # shellcheck disable=SC2086  # the arguments are words
    "$infosim" --port "$sim_port" --control "$control_port" $sim_args >"$work/sim.log" 2>&1 </dev/null &
    sim_pid=$!
    for _ in $(seq 1 100); do
      grep -q '^listening' "$work/sim.log" 2>/dev/null && break
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q '^listening' "$work/sim.log" 2>/dev/null && break
    kill -KILL "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=
  done
  [ -n "$sim_pid" ] || { echo "$name: simulator did not start:"; cat "$work/sim.log"; exit 1; }
  servers="<server ip=\"127.0.0.1\" port=\"$sim_port\"/>\n"
fi

url() { echo "mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@$KESTRO_TEST_DB_HOST:$KESTRO_TEST_DB_PORT/$prefix$1"; }
printf "<?xml version=\"1.0\"?>\n<InfoServerList>\n$servers</InfoServerList>\n" >"$work/infoservers.xml"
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
$config
</Halvern>
</Ostrel>
XML

ready=$(printf 'Halvern 启动完成' | iconv -f UTF-8 -t GBK)
start_server() { # log file [new-ports-on-bind-failure]
  local attempt
  for attempt in 1 2 3; do
    (cd "$work" && exec "$halvern" -f "" >"$1" 2>&1 </dev/null) &
    server_pid=$!
    for _ in $(seq 1 300); do
      if grep -qF "$ready" "$1" 2>/dev/null; then return 0; fi
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "${2:-}" ] && ! kill -0 "$server_pid" 2>/dev/null && halvern_bind_failed "$1" || break
    # Another process took a port between the pick and the bind.
    local ports; ports=$(pick_ports 2) || break
    read -r new_gm new_http <<<"$(echo $ports)"
    sed -i "s|<kestroPort>$gm_port<|<kestroPort>$new_gm<|; s|<httpPort>$http_port<|<httpPort>$new_http<|" "$work/configGM.xml"
    gm_port=$new_gm http_port=$new_http
  done
  echo "$name: Halvern did not start:"; cat "$1"
  return 1
}

control() { # one control line to the simulator; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}

send_controls() { # file of control lines
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && control "$line" >>"$work/control.log"
  done <"$1"
}

[ -n "$setup" ] && [ -n "$sim_pid" ] && send_controls "$setup"
online_rows() { # the rows of the GM $online_gm in the online table
  mariadb "${db_args[@]}" -N -e "SELECT COUNT(*) FROM \`${prefix}priv\`.gm_logininfo WHERE name='$online_gm'" 2>&1
}

shoot() { # name x y w h: the settled picture of that rectangle; prints its colours
  local name=$1 x=$2 y=$3 w=$4 h=$5 out=$screenshots/$1.png previous=$work/shot.previous.png
  mkdir -p "$screenshots"
  rm -f "$previous"
  for _ in $(seq 1 20); do
    sleep 0.3
    import -window root "$work/shot.root.png" 2>/dev/null || break
    convert "$work/shot.root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out" || break
    if [ -f "$previous" ] &&
      [ "$(compare -metric AE "$previous" "$out" null: 2>&1 | cut -d' ' -f1)" -le 40 ] 2>/dev/null; then
      convert "$out" -format '%k' info:
      return
    fi
    cp "$out" "$previous"
  done
  echo 0
}

start_server "$work/server1.log" new-ports || exit 1
# The client's first commands find the relay linked to the simulator.
if [ -n "$sim_pid" ]; then
  for _ in $(seq 1 100); do
    control list | grep -q ' established' && break
    sleep 0.1
  done
fi
KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$client" &
client_pid=$!
next_inject=0
next_poll=0
next_link=0
ready_sent=0
while kill -0 "$client_pid" 2>/dev/null; do
  if [ -n "$on_ready" ] && [ -n "$sim_pid" ] && [ -f "$work/ready" ] && [ "$ready_sent" = 0 ]; then
    send_controls "$on_ready"
    ready_sent=1
  fi
  if [ -n "$sim_pid" ] && [ -f "$work/control.req" ]; then
    mv "$work/control.req" "$work/control.run"
    send_controls "$work/control.run"
    mv "$work/control.run" "$work/control.done"
  fi
  if [ -f "$work/drop" ]; then
    rm -f "$work/drop"
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null
    start_server "$work/server2.log" || exit 1
  fi
  # Until the client has the line: the relay's link to the simulator may
  # still be coming up.
  if [ -n "$sim_pid" ] && [ -f "$work/subscribed" ] && [ ! -f "$work/punished" ] && [ "$SECONDS" -ge "$next_inject" ]; then
    control "chat 5:1 1 e2e-line" >>"$work/control.log"
    next_inject=$((SECONDS + 2))
  fi
  if [ -n "$await_regex" ] && [ -n "$sim_pid" ] && [ -f "$work/awaiting" ] && [ ! -f "$work/received" ] &&
    [ "$SECONDS" -ge "$next_poll" ]; then
    n=$(control "received 200" | grep -cE "$await_regex")
    [ "$n" -ge "$await_count" ] && touch "$work/received"
    next_poll=$((SECONDS + 2))
  fi
  if [ -n "$sim_pid" ] && [ -f "$work/linking" ] && [ ! -f "$work/linked" ] && [ "$SECONDS" -ge "$next_link" ]; then
    control "received 5" | grep -q '^link ' && touch "$work/linked"
    next_link=$((SECONDS + 1))
  fi
  if [ -n "$online_gm" ] && [ -f "$work/loggedin" ] && [ ! -f "$work/online" ]; then
    online_rows >"$work/online.tmp" && mv "$work/online.tmp" "$work/online"
  fi
  if [ -n "$online_gm" ] && [ -f "$work/closed" ] && [ ! -f "$work/offline" ]; then
    for _ in $(seq 1 50); do [ "$(online_rows)" = 0 ] && break; sleep 0.1; done
    online_rows >"$work/offline.tmp" && mv "$work/offline.tmp" "$work/offline"
  fi
  # "control": one control line for the simulator; its answer in "control.out".
  if [ -n "$sim_pid" ] && [ -f "$work/control" ]; then
    control "$(tr -d '\r' <"$work/control")" >"$work/control.tmp" 2>&1
    rm -f "$work/control" && mv "$work/control.tmp" "$work/control.out"
  fi
  # "shot": a picture of a screen rectangle; its colours in "shot.out".
  if [ -n "$screenshots" ] && [ -f "$work/shot" ]; then
    # shellcheck disable=SC2046  # the line's words are the arguments
    shoot $(tr -d '\r' <"$work/shot") >"$work/shot.tmp" 2>&1
    rm -f "$work/shot" && mv "$work/shot.tmp" "$work/shot.out"
  fi
  # "sql": statements for the databases (with "@prefix@"); the answer
  # rows in "sql.out".
  if [ -f "$work/sql" ]; then
    tr -d '\r' <"$work/sql" | with_prefix | mariadb "${db_args[@]}" -N >"$work/sql.tmp" 2>&1
    rm -f "$work/sql" && mv "$work/sql.tmp" "$work/sql.out"
  fi
  sleep 0.05
done
wait "$client_pid"
rc=$?
client_pid=
if [ "$rc" = 0 ] && [ "$expect_punishment" = 1 ]; then
  table="kestroPunish$(date +%Y%m%d)"
  rows=$(mariadb "${db_args[@]}" -N -e "SELECT COUNT(*) FROM \`${prefix}gm\`.\`$table\`" 2>&1)
  if ! [ "$rows" -ge 1 ] 2>/dev/null; then
    echo "$name: no punishment row in $table: $rows"
    rc=1
  fi
fi
if [ "$rc" = 0 ] && [ -n "$expect_query" ]; then
  row=$(echo "$expect_query" | with_prefix | mariadb "${db_args[@]}" -N 2>&1 | tr -s '\t' ' ')
  if [ "$row" != "$expect_row" ]; then
    echo "$name: \"$expect_query\" answered \"$row\", not \"$expect_row\""
    rc=1
  fi
fi
if [ "$rc" = 0 ] && [ "$expect_sent" = 1 ]; then
  lines=0
  while IFS= read -r sent || [ -n "$sent" ]; do
    sent=${sent%$'\r'}
    [ -n "$sent" ] || continue
    lines=$((lines + 1))
    if ! tr -d '\r' <"$work/sim.log" | grep -qF "   $sent"; then
      echo "$name: command $lines of sent.hex did not reach the simulator unchanged:"
      echo "   $sent"
      rc=1
    fi
  done <"$work/sent.hex"
  [ "$lines" -gt 0 ] || { echo "$name: no command in sent.hex"; rc=1; }
fi
if [ "$rc" = 0 ] && [ "${#expect_received[@]}" -gt 0 ] && [ -n "$sim_pid" ]; then
  received=$(control "received 100000")
  for ((i = 0; i < ${#expect_received[@]}; i += 2)); do
    n=$(grep -cE "${expect_received[i]}" <<<"$received")
    if [ "$n" != "${expect_received[i + 1]}" ]; then
      echo "$name: $n received commands match \"${expect_received[i]}\", not ${expect_received[i + 1]}"
      rc=1
    fi
  done
fi
if [ "$rc" = 0 ] && [ -n "$golden_file" ]; then
  python3 "$(dirname "${BASH_SOURCE[0]}")/../core/tests/export_golden.py" --stable "$work/$golden_file" "$golden" || rc=1
fi
if [ "$rc" != 0 ]; then
  for f in "$work"/server*.log; do echo "== $f"; tail -n 60 "$f"; done
  if [ -n "$sim_pid" ]; then
    echo "== simulator"; tail -n 40 "$work/sim.log"
    echo "== control"; cat "$work/control.log" 2>/dev/null
  fi
fi
exit "$rc"
