#!/usr/bin/env bash
# Creates the server's five databases and loads their tables (and fixtures).
# Idempotent: running it again changes nothing.
#
#   load.sh [--prefix P] [--fixtures none|test|demo] [--] [mariadb client options...]
#
# Databases: P"gm" (gm_mysql, pool id 0), P"sense" (sense_mysql, 1),
# P"priv" (priv_mysql, 2), P"queue" (queue_mysql, 3), P"zone" (zoneInfo_mysql).
# Default prefix "kestro_", default fixtures none. Example:
#   load.sh --prefix demo_ --fixtures demo -- -h127.0.0.1 -P33306 -ukestro -pkestro-test
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=kestro_
fixtures=none
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=${2:?}; shift 2 ;;
    --fixtures) fixtures=${2:?}; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
case $fixtures in none|test|demo) ;; *) echo "load.sh: --fixtures none|test|demo" >&2; exit 2 ;; esac
case $prefix in *[!A-Za-z0-9_]*) echo "load.sh: prefix must be letters, digits, _" >&2; exit 2 ;; esac

for db in gm sense priv queue zone; do
  # latin1 with the binary collation: GBK bytes stay as they are and compare exactly;
  # the daily tables the server creates take this default.
  mariadb "$@" -e "CREATE DATABASE IF NOT EXISTS \`$prefix$db\` DEFAULT CHARACTER SET latin1 COLLATE latin1_bin"
  mariadb "$@" --default-character-set=latin1 "$prefix$db" <"$here/schema/$db.sql"
  if [ "$fixtures" != none ] && [ -f "$here/fixtures-$fixtures/$db.sql" ]; then
    mariadb "$@" --default-character-set=latin1 "$prefix$db" <"$here/fixtures-$fixtures/$db.sql"
  fi
done
