#!/usr/bin/env bash
# Creates the server's five databases and loads their tables (and, in the
# source tree, the fixtures). Idempotent: running it again changes nothing.
#
#   load.sh [--prefix P] [--fixtures none|test|demo] [--] [mariadb client options...]
#
# Databases: P"gm" (gm_mysql, pool id 0), P"sense" (sense_mysql, 1),
# P"priv" (priv_mysql, 2), P"queue" (queue_mysql, 3), P"zone" (zoneInfo_mysql).
# Default prefix "kestro_", default fixtures none; the installed folder holds
# no fixtures. With -p (or --password) among the client options the password
# is asked for once and handed to every client call in MYSQL_PWD. Example:
#   load.sh --prefix kestro_ -- -h db.example -u kestro_admin -p
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=client-options.sh
source "$here/client-options.sh"
usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; }
prefix=kestro_
fixtures=none
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --prefix) prefix=${2:?}; shift 2 ;;
    --fixtures) fixtures=${2:?}; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
case $fixtures in none|test|demo) ;; *) echo "load.sh: --fixtures none|test|demo" >&2; exit 2 ;; esac
case $prefix in *[!A-Za-z0-9_]*) echo "load.sh: prefix must be letters, digits, _" >&2; exit 2 ;; esac
if [ "$fixtures" != none ] && [ ! -d "$here/fixtures-$fixtures" ]; then
  echo "load.sh: no fixtures-$fixtures folder beside load.sh (the installed folder holds none): nothing loaded" >&2
  exit 2
fi
client_options load.sh "$@"

for db in gm sense priv queue zone; do
  # latin1 with the binary collation: GBK bytes stay as they are and compare exactly;
  # the daily tables the server creates take this default.
  mariadb "${CLIENT_OPTS[@]}" -e "CREATE DATABASE IF NOT EXISTS \`$prefix$db\` DEFAULT CHARACTER SET latin1 COLLATE latin1_bin"
  mariadb "${CLIENT_OPTS[@]}" --default-character-set=latin1 "$prefix$db" <"$here/schema/$db.sql"
  if [ "$fixtures" != none ] && [ -f "$here/fixtures-$fixtures/$db.sql" ]; then
    mariadb "${CLIENT_OPTS[@]}" --default-character-set=latin1 "$prefix$db" <"$here/fixtures-$fixtures/$db.sql"
  fi
done
