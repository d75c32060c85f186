#!/usr/bin/env bash
# Installs what is missing, builds the server and runs the system on loopback:
# a MariaDB of its own (data under run/), then the relay server.
#   run.sh            runs until Ctrl-C
#   run.sh --once     starts, prints what runs, and stops at once
#   run.sh --sso      logins are checked by the stand-in single-sign-on
#                     service (tools/ssostub) that knows the demo accounts
# Everything it started is stopped on exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
once=0
sso=0
for arg in "$@"; do
  case $arg in
    --once) once=1 ;;
    --sso) sso=1 ;;
  esac
done
state=$root/run

scripts/deps.sh || exit 1
scripts/build.sh native || { echo "run: build failed"; exit 1; }

halvern_pid=
sso_pid=
stop_sso() { [ -z "$sso_pid" ] || { kill "$sso_pid" 2>/dev/null; wait "$sso_pid" 2>/dev/null; } || true; }
stop_halvern() {
  [ -n "$halvern_pid" ] || return 0
  kill "$halvern_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$halvern_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$halvern_pid" 2>/dev/null || true
  wait "$halvern_pid" 2>/dev/null || true
}
cleanup() { echo "run: stopping"; stop_halvern; stop_sso; scripts/testenv.sh stop "$state"; }
trap cleanup EXIT
trap 'exit 0' INT TERM
scripts/testenv.sh start-db "$state" || exit 1
# shellcheck disable=SC1091
source "$state/env"
echo "run: MariaDB on 127.0.0.1:$KESTRO_TEST_DB_PORT (user $KESTRO_TEST_DB_USER, data in run/mariadb)"

# The relay server's databases with the demo accounts (demo_gm / demo_pass1,
# demo_admin / demo_admin1), its configuration and the server itself.
db_opts=(-h127.0.0.1 "-P$KESTRO_TEST_DB_PORT" "-u$KESTRO_TEST_DB_USER" "-p$KESTRO_TEST_DB_PASSWORD")
server/halvern/sql/load.sh --prefix demo_ --fixtures demo -- "${db_opts[@]}" || { echo "run: loading the databases failed"; exit 1; }
free_port() {
  local p
  for p in $(seq "$1" $(($1 + 200))); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}
gm_port=$(free_port 9904) && http_port=$(free_port $((gm_port + 1))) || { echo "run: no free port"; exit 1; }
url="mysql://$KESTRO_TEST_DB_USER:$KESTRO_TEST_DB_PASSWORD@127.0.0.1:$KESTRO_TEST_DB_PORT"
cat >"$state/infoservers.xml" <<EOT
<?xml version="1.0"?>
<InfoServerList>
</InfoServerList>
EOT
sso_xml=
if [ $sso = 1 ]; then
  sso_port=$(free_port $((http_port + 1))) || { echo "run: no free port"; exit 1; }
  "${KESTRO_BUILD_ROOT:-$root/build}/native/tools/ssostub/ssostub" --port "$sso_port" \
    --user demo_gm:demo_pass1 --user demo_admin:demo_admin1 >"$state/ssostub.out" 2>&1 </dev/null &
  sso_pid=$!
  sso_url="http://127.0.0.1:$sso_port/passport"
  sso_xml="<checkSSO>1</checkSSO><soap_endpoint>$sso_url</soap_endpoint><soap_action>$sso_url/ValidateAdOnlyByPasswd</soap_action>"
  echo "run: single sign-on stand-in at $sso_url (requests in run/ssostub.out)"
fi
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
halvern=${KESTRO_BUILD_ROOT:-$root/build}/native/server/halvern/Halvern
(cd "$state" && exec "$halvern" >"$state/halvern.out" 2>&1 </dev/null) &
halvern_pid=$!
ready=0
for _ in $(seq 1 150); do
  if LC_ALL=C grep -qaF "Halvern $(printf '\xc6\xf4\xb6\xaf\xcd\xea\xb3\xc9')" "$state/halvern.out" 2>/dev/null; then ready=1; break; fi
  kill -0 "$halvern_pid" 2>/dev/null || break
  sleep 0.1
done
[ $ready = 1 ] || { echo "run: Halvern did not start, see run/halvern.out"; exit 1; }
echo "run: Halvern (pid $halvern_pid) GM port 127.0.0.1:$gm_port, HTTP port $http_port; log in run/halvern.log"
echo "run: try: build/native/tools/gmclient/gmclient --user demo_gm --password demo_pass1 --game 5 127.0.0.1 $gm_port"

if [ $once = 1 ]; then exit 0; fi
echo "run: running; Ctrl-C stops everything"
while true; do sleep 1; done
