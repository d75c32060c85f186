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
source "$(dirname "$0")/../../scripts/relay-e2e.sh"

e2e_init queue_e2e "$halvern" "${5:?load.sh}"
e2e_start_infosim "$infosim" --queue --hex
{
  e2e_control "queue clock 1700000000"
  e2e_control "queue add 5:1 700 1 玩家甲 充值没到账"
  e2e_control "queue clock 1700000100"
  e2e_control "queue add 5:2 701 2 玩家乙 帐号被盗"
  e2e_control "queue clock 0"
  e2e_control "queue vip 701"
} >>"$work/control.log"
e2e_write_config "<checkGMOnline>0</checkGMOnline>"
e2e_start_halvern
# The relay opens its link to the simulator at its first time action.
for _ in $(seq 1 200); do grep -q '128/16' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done

KESTRO_E2E_PORT=$gm_port KESTRO_E2E_DIR=$work "$wine_run" "$host" &
host_pid=$!
e2e_pids+=($host_pid)
injected=0
while kill -0 "$host_pid" 2>/dev/null; do
  if [ -f "$work/ready" ] && [ "$injected" = 0 ]; then
    {
      e2e_control "queue say 5:1 cs_e2e 玩家甲 在吗"
      e2e_control "queue left cs_e2e 1 玩家甲"
      e2e_control "queue state cs_e2e"
    } >>"$work/control.log"
    injected=1
  fi
  sleep 0.1
done
wait "$host_pid"
rc=$?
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
