#!/usr/bin/env bash
# The throwaway test environment: a MariaDB on loopback with its own data folder
# and port, an Xvfb display and the services of a Wine prefix, all detached from
# the caller's output pipes (ctest waits for inherited pipes to close).
#
#   testenv.sh start STATE_DIR [WINEPREFIX]   starts what is not running, writes STATE_DIR/env
#   testenv.sh start-db STATE_DIR              only the MariaDB
#   testenv.sh stop  STATE_DIR [WINEPREFIX]   stops everything it started
#
# STATE_DIR/env holds the exports the tests read: DISPLAY, KESTRO_TEST_DB_*.
set -euo pipefail

cmd=${1:?start|stop}
state=$(mkdir -p "${2:?state dir}" && cd "$2" && pwd)
wineprefix=${3:-}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
DB_USER=kestro
DB_PASSWORD=kestro-test

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# shellcheck source=ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

start_db() {
  local dir=$state/mariadb
  if alive "$dir/pid"; then return; fi
  rm -rf "$dir"; mkdir -p "$dir/data"
  mariadb-install-db --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal >"$dir/install.log" 2>&1 \
    || { echo "testenv: mariadb-install-db failed, see $dir/install.log:" >&2; tail -n 20 "$dir/install.log" >&2; exit 1; }
  local port attempt
  for attempt in 1 2 3; do
    port=$(pick_ports 1) || exit 1
    setsid mariadbd --no-defaults --user=root --datadir="$dir/data" --socket="$dir/sock" \
        --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mariadbd.pid" \
        --innodb-buffer-pool-size=64M --max-connections=600 --skip-log-bin \
        --log-error="$dir/error.log" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 1 100); do
      if mariadb -uroot --socket="$dir/sock" -e 'select 1' >/dev/null 2>&1; then break 2; fi
      alive "$dir/pid" || break
      sleep 0.1
    done
    # Another process took the port between the pick and the bind: a new one.
    if alive "$dir/pid" || ! grep -q "Bind on TCP/IP port" "$dir/error.log" 2>/dev/null; then break; fi
  done
  alive "$dir/pid" || { echo "testenv: mariadbd died, see $dir/error.log:" >&2; tail -n 20 "$dir/error.log" >&2; exit 1; }
  mariadb -uroot --socket="$dir/sock" -e "
    DELETE FROM mysql.global_priv WHERE User='';
    FLUSH PRIVILEGES;
    CREATE USER IF NOT EXISTS '$DB_USER'@'%' IDENTIFIED BY '$DB_PASSWORD';
    CREATE USER IF NOT EXISTS '$DB_USER'@'localhost' IDENTIFIED BY '$DB_PASSWORD';
    GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'%' WITH GRANT OPTION;
    GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'localhost' WITH GRANT OPTION;
    CREATE DATABASE IF NOT EXISTS kestro_test;" \
    || { echo "testenv: mariadb did not come up, see $dir/error.log" >&2; exit 1; }
  echo "$port" >"$dir/port"
}

start_x() {
  local dir=$state/xvfb
  mkdir -p "$dir"
  if alive "$dir/pid"; then return; fi
  rm -f "$dir/display"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] || { echo "testenv: Xvfb did not start, see $dir/xvfb.log" >&2; exit 1; }
}

wine_env() {
  export WINEPREFIX=$wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
         LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 DISPLAY=":$(cat "$state/xvfb/display")"
}

start_wine() {
  [ -n "$wineprefix" ] || return 0
  mkdir -p "$wineprefix"
  wine_env
  # A persistent server first: otherwise wineboot starts one that inherits our pipes.
  setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do
    pgrep -f "$WINESERVER" >/dev/null && break
    sleep 0.1
  done
  # The first program of the prefix has Wine set it up (made when new) and
  # start its services, once. Not "wineboot -i": as the first program it sets
  # the prefix up a second time, two service managers run, RpcSs (which OLE
  # starts for its running-object table) never starts, and every browser
  # control waits 10 s for it.
  # No window manager runs on Xvfb: Wine draws the window frames itself and does
  # not wait (2 s each) for a manager to withdraw a hidden or destroyed window.
  setsid "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
      </dev/null >"$state/wineboot.log" 2>&1 \
    || { echo "testenv: Wine did not start, see $state/wineboot.log" >&2; exit 1; }
  # Wine stops its desktop process when no program of the prefix runs, and the
  # next program to draw a window starts it again with that program's standard
  # error, a pipe ctest then waits on until the desktop stops. A program that
  # waits on an empty pipe keeps the desktop, started here, up for the session.
  if ! alive "$state/wine-anchor.pid"; then
    setsid bash -c "sleep infinity | exec '$WINE' cmd.exe" </dev/null >/dev/null 2>&1 &
    echo $! >"$state/wine-anchor.pid"
  fi
  # The desktop now, detached from every test's output.
  desktop_up() {
    local p
    for p in $(pgrep -f 'explorer.exe /desktop'); do
      tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$wineprefix" && return 0
    done
    return 1
  }
  if ! desktop_up; then
    setsid "$WINE" explorer.exe /desktop </dev/null >>"$state/wineboot.log" 2>&1 &
    for _ in $(seq 1 100); do desktop_up && break; sleep 0.1; done
  fi
}

write_env() {
  {
  [ -s "$state/xvfb/display" ] && echo "export DISPLAY=:$(cat "$state/xvfb/display")"
  cat <<EOT
export KESTRO_TEST_DB_HOST=127.0.0.1
export KESTRO_TEST_DB_PORT=$(cat "$state/mariadb/port")
export KESTRO_TEST_DB_SOCKET=$state/mariadb/sock
export KESTRO_TEST_DB_USER=$DB_USER
export KESTRO_TEST_DB_PASSWORD=$DB_PASSWORD
EOT
  } >"$state/env"
}

stop_pid() {
  local f=$1
  if alive "$f"; then
    local pid; pid=$(cat "$f")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

case $cmd in
  start)
    start_db
    start_x
    start_wine
    write_env
    ;;
  start-db)
    start_db
    write_env
    ;;
  stop)
    if [ -n "$wineprefix" ] && [ -d "$wineprefix" ]; then
      WINEPREFIX=$wineprefix "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    fi
    if alive "$state/wine-anchor.pid"; then kill -- -"$(cat "$state/wine-anchor.pid")" 2>/dev/null || true; fi
    rm -f "$state/wine-anchor.pid"
    stop_pid "$state/xvfb/pid"
    stop_pid "$state/mariadb/pid"
    ;;
  *) echo "usage: $0 start|start-db|stop STATE_DIR [WINEPREFIX]" >&2; exit 2 ;;
esac
