#!/usr/bin/env bash
# Installs what is missing, builds the server and runs the whole system on
# loopback: a MariaDB of its own with the schema and the demo accounts, two
# information-server simulators, the single-sign-on stand-in and the relay
# server, then a scripted GM session that shows one of each kind of work
# (everything under run/).
#   run.sh            leaves the stack running after the session until Ctrl-C
#   run.sh --once     stops at once after the session (exit status: the session's)
#   run.sh --no-sso   logins checked against the MySQL accounts instead of the stand-in
# Everything it started is stopped on exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
once=0
sso=1
for arg in "$@"; do
  case $arg in
    --once) once=1 ;;
    --no-sso) sso=0 ;;
    --sso) sso=1 ;;
    *) echo "usage: run.sh [--once] [--no-sso]"; exit 2 ;;
  esac
done
state=$root/run
build=${KESTRO_BUILD_ROOT:-$root/build}/native

scripts/deps.sh || exit 1
scripts/build.sh native || { echo "run: build failed"; exit 1; }

pids=()  # started here, stopped in reverse order
stop_pid() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  echo "run: stopping"
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[$i]}"; done
  scripts/testenv.sh stop "$state"
}
trap cleanup EXIT
trap 'exit 0' INT TERM
mkdir -p "$state"
scripts/testenv.sh start-db "$state" || exit 1
# shellcheck disable=SC1091
source "$state/env"
echo "run: MariaDB on 127.0.0.1:$KESTRO_TEST_DB_PORT (user $KESTRO_TEST_DB_USER, data in run/mariadb)"

# The relay server's databases with the demo accounts (demo_gm / demo_pass1,
# demo_admin / demo_admin1).
db_opts=(-h127.0.0.1 "-P$KESTRO_TEST_DB_PORT" "-u$KESTRO_TEST_DB_USER" "-p$KESTRO_TEST_DB_PASSWORD")
server/halvern/sql/load.sh --prefix demo_ --fixtures demo -- "${db_opts[@]}" || { echo "run: loading the databases failed"; exit 1; }
echo "run: databases demo_gm, demo_sense, demo_priv, demo_queue, demo_zone loaded"

# shellcheck source=ports.sh
source scripts/ports.sh
taken=" "
free_port() { # first free port from $1 that this script has not handed out yet
  local p
  for p in $(seq "$1" $(($1 + 200))); do
    case $taken in *" $p "*) continue ;; esac
    if port_unused "$p"; then taken="$taken$p "; echo "$p"; return; fi
  done
  return 1
}
# Waits up to $3 tenths of a second for the fixed text $2 in file $1 while
# process $4 lives.
wait_for() {
  for _ in $(seq 1 "$3"); do
    LC_ALL=C grep -qaF "$2" "$1" 2>/dev/null && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
gm_port=$(free_port 9904) && http_port=$(free_port $((gm_port + 1))) &&
  sso_port=$(free_port 9910) && info1=$(free_port 9920) && info2=$(free_port $((info1 + 1))) &&
  ctl1=$(free_port 9930) && ctl2=$(free_port $((ctl1 + 1))) || { echo "run: no free port"; exit 1; }

# Two information-server simulators; their control ports take the lines of
# `infosim --help` (chat, report, server, ...), e.g. with: nc 127.0.0.1 <port>
n=0
for pair in "$info1:$ctl1" "$info2:$ctl2"; do
  n=$((n + 1))
  "$build/tools/infosim/infosim" --port "${pair%:*}" --control "${pair#*:}" >"$state/infosim$n.out" 2>&1 </dev/null &
  pids+=($!)
  wait_for "$state/infosim$n.out" "listening" 50 $! || { echo "run: simulator $n did not start, see run/infosim$n.out"; exit 1; }
  echo "run: information server $n (simulator, pid $!) on 127.0.0.1:${pair%:*}, control port ${pair#*:}; log run/infosim$n.out"
done

sso_xml=
if [ $sso = 1 ]; then
  "$build/tools/ssostub/ssostub" --port "$sso_port" \
    --user demo_gm:demo_pass1 --user demo_admin:demo_admin1 >"$state/ssostub.out" 2>&1 </dev/null &
  pids+=($!)
  for _ in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/"$sso_port") 2>/dev/null && break; sleep 0.1; done
  sso_url="http://127.0.0.1:$sso_port/passport"
  sso_xml="<checkSSO>1</checkSSO><soap_endpoint>$sso_url</soap_endpoint><soap_action>$sso_url/ValidateAdOnlyByPasswd</soap_action>"
  echo "run: single sign-on stand-in (pid $!) at $sso_url, knows demo_gm and demo_admin; log run/ssostub.out"
fi

url="mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@127.0.0.1:$KESTRO_TEST_DB_PORT"
cat >"$state/infoservers.xml" <<EOT
<?xml version="1.0"?>
<InfoServerList>
  <server ip="127.0.0.1" port="$info1"/>
  <server ip="127.0.0.1" port="$info2"/>
</InfoServerList>
EOT
cat >"$state/configGM.xml" <<EOT
<?xml version="1.0" encoding="GB2312"?>
<Ostrel>
  <global>
    <threadPoolCapacity>2048</threadPoolCapacity>
  </global>
  <Halvern>
    <kestroPort>$gm_port</kestroPort>
    <httpPort>$http_port</httpPort>
    <log>debug</log>
    <logfilename>$state/halvern.log</logfilename>
    <startDelay>0</startDelay>
    <opBroadcast>1</opBroadcast>
    <InfoServerListFile>infoservers.xml</InfoServerListFile>
    <gm_mysql>$url/demo_gm</gm_mysql>
    <sense_mysql>$url/demo_sense</sense_mysql>
    <priv_mysql>$url/demo_priv</priv_mysql>
    <queue_mysql>$url/demo_queue</queue_mysql>
    <zoneInfo_mysql>$url/demo_zone</zoneInfo_mysql>
    <set ip="127.0.0.1">reg,chgpass,info</set>
    $sso_xml
  </Halvern>
</Ostrel>
EOT
for attempt in 1 2 3; do
  (cd "$state" && exec "$build/server/halvern/Halvern" >"$state/halvern.out" 2>&1 </dev/null) &
  halvern_pid=$!
  pids+=($halvern_pid)
  wait_for "$state/halvern.out" "Halvern $(printf '\xc6\xf4\xb6\xaf\xcd\xea\xb3\xc9')" 150 $halvern_pid && break
  # Another process took a port between the pick and the bind: the next ones.
  if [ "$attempt" = 3 ] || kill -0 "$halvern_pid" 2>/dev/null || ! halvern_bind_failed "$state/halvern.out"; then
    echo "run: Halvern did not start, see run/halvern.out"; exit 1
  fi
  old_gm=$gm_port old_http=$http_port
  gm_port=$(free_port $((gm_port + 2))) && http_port=$(free_port $((gm_port + 1))) || { echo "run: no free port"; exit 1; }
  sed -i "s|<kestroPort>$old_gm<|<kestroPort>$gm_port<|; s|<httpPort>$old_http<|<httpPort>$http_port<|" "$state/configGM.xml"
done
echo "run: Halvern (pid $halvern_pid) GM port 127.0.0.1:$gm_port, HTTP port $http_port; output run/halvern.out"
# Its links to both simulators come with its first time action, 5 s after the start.
for n in 1 2; do
  wait_for "$state/infosim$n.out" " 128/16 " 150 $halvern_pid ||
    { echo "run: Halvern did not link to information server $n"; exit 1; }
done
echo "run: Halvern linked to both information servers"

echo "run: scripted GM session (tools/demo/demo_session)"
"$build/tools/demo/demo_session" --port "$gm_port" --http-port "$http_port" --control "$ctl1" --control "$ctl2" \
  --user demo_admin --password demo_admin1 --game 5 --zone 1
demo_rc=$?

if [ $once = 1 ]; then exit $demo_rc; fi
echo "run: try: $build/tools/gmclient/gmclient --user demo_gm --password demo_pass1 --game 5 --chat --watch 5:1 127.0.0.1 $gm_port"
echo "run:      (demo_gm's password is demo_pass2 in MySQL after the session; the stand-in still takes demo_pass1)"
echo "run: and: printf 'chat 5:1 1 hello\\n' | nc -q1 127.0.0.1 $ctl1"
echo "run: running; Ctrl-C stops everything"
while true; do sleep 1; done
