#!/usr/bin/env bash
# Loopback ports for the servers that scripts and test fixtures start. A port
# is picked at random below the kernel's range for outgoing connections (read
# from the system), so that no outgoing link takes it between the pick and the
# server's bind; a server that still reports a bind failure is started again
# with new ports by its caller (see halvern_bind_failed).
#
#   ports.sh [N]              prints N (default 1) distinct ports, one a line
# Sourced:
#   pick_ports N              the same
#   next_free_port FROM       the first port from FROM on that nothing answers on
#   halvern_bind_failed LOG   true when Halvern's output LOG reports a bind failure

# Nothing answers on 127.0.0.1:$1.
port_unused() { ! (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

pick_ports() {
  local n=${1:-1} low=32768 high lo given=" " p tries=0
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  # Above the well-known and the usual fixed service ports.
  lo=10000
  high=$((low - 1))
  [ "$high" -gt $((lo + 1000)) ] || lo=1024
  while [ "$n" -gt 0 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1000 ] || { echo "ports: no free port below $low" >&2; return 1; }
    p=$((lo + (RANDOM * 32768 + RANDOM) % (high - lo + 1)))
    case $given in *" $p "*) continue ;; esac
    port_unused "$p" || continue
    given="$given$p "
    echo "$p"
    n=$((n - 1))
  done
}

next_free_port() {
  local p
  for p in $(seq "$1" $(($1 + 200))); do
    if port_unused "$p"; then echo "$p"; return 0; fi
  done
  echo "ports: no free port from $1" >&2
  return 1
}

halvern_bind_failed() { # the server writes the line in UTF-8 or in GBK
  local text='不能绑定服务器端口'
  LC_ALL=C grep -qaF -e "$text" -e "$(printf '%s' "$text" | iconv -f UTF-8 -t GBK)" "$1" 2>/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  pick_ports "${1:-1}"
fi
