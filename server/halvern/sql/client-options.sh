# Sourced by the scripts of this folder. client_options SCRIPT OPTION...
# sets the array CLIENT_OPTS to the mariadb client options given. When they
# ask for a password prompt (-p or --password without a value), it asks once
# on the terminal and hands the password to every later client call in the
# client's environment variable MYSQL_PWD, never on a command line.
client_options() {
  local script=$1 ask=0 option password
  shift
  CLIENT_OPTS=()
  for option in "$@"; do
    case $option in
      -p|--password) ask=1 ;;
      *) CLIENT_OPTS+=("$option") ;;
    esac
  done
  [ "$ask" = 1 ] || return 0
  if ! { exec 9<>/dev/tty; } 2>/dev/null; then
    echo "$script: -p asks for the password on a terminal and there is none; set MYSQL_PWD instead" >&2
    exit 2
  fi
  printf 'Enter password: ' >&9
  if ! IFS= read -rs password <&9; then
    printf '\n' >&9
    exec 9>&-
    echo "$script: no password read" >&2
    exit 2
  fi
  printf '\n' >&9
  exec 9>&-
  export MYSQL_PWD=$password
}
