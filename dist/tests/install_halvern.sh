#!/usr/bin/env bash
# Installs the relay from a copy of the shipped folder as README "Installing"
# and the folder's sql/README.md tell an operator, against the test MariaDB:
#   - sql/load.sh with -p on a terminal asks for the password once and loads
#     the five databases; --fixtures, which the folder cannot serve, is refused;
#   - Halvern's database user is made with exactly the documented lines;
#   - configGM.xml from the sample, infoservers.xml naming an
#     information-server simulator, Halvern started from the folder;
#   - the documented curl requests create an account, show it and change its
#     password; bad requests get the documented answers;
#   - gm-rights.sh (asking for the password once) gives the account a game,
#     a GM id, a name and two rights; bad input is refused with its line and
#     changes nothing;
#   - the GM logs in with exactly those two rights; its punishment creates the
#     day's table, its notice-id request locks and updates BroadCastMaxID, and
#     a command of a third right is refused; a wrong password, an unknown
#     account and a game without a row are refused;
#     Halvern's user lacked no right on the way.
# The top README's lines of Halvern's user and its account example agree
# with sql/README.md.
#   install_halvern.sh DIST_HALVERN GMCLIENT INFOSIM PORTS_SH PTY_ANSWER README
# Exit 77 (skipped) when no test database is set.
set -uo pipefail
name=halvern_dist_install
dist=${1:?shipped halvern folder} gmclient=${2:?gmclient} infosim=${3:?infosim} ports=${4:?ports.sh}
pty_answer=${5:?pty_answer.py} readme=${6:?README.md}
[ -x "$dist/Halvern" ] || { echo "$name: no $dist/Halvern"; exit 1; }
if [ -z "${KESTRO_TEST_DB_PORT:-}" ]; then echo "$name: no test database"; exit 77; fi
# shellcheck source=../../scripts/ports.sh
source "$ports"
unset MYSQL_PWD

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_install_XXXXXX")
folder=$work/halvern
prefix=inst$$_
db_user=hv$$
db_password=hv-pw-$$-$RANDOM
admin=(-h "$KESTRO_TEST_DB_HOST" -P "$KESTRO_TEST_DB_PORT" -u "$KESTRO_TEST_DB_USER")
admin_sql() { MYSQL_PWD=$KESTRO_TEST_DB_PASSWORD mariadb "${admin[@]}" -N -B "$@"; }
server_pid=
sim_pid=
rc=0
fail() { echo "$name: $*"; rc=1; }
# Halvern's output holds TEXT (written in UTF-8 or in GBK).
logged() { LC_ALL=C grep -qaF -e "$1" -e "$(printf '%s' "$1" | iconv -f UTF-8 -t GBK)" "$work/halvern.out" 2>/dev/null; }

cleanup() {
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  for db in gm sense priv queue zone; do admin_sql -e "DROP DATABASE IF EXISTS \`$prefix$db\`" 2>/dev/null; done
  admin_sql -e "DROP USER IF EXISTS '$db_user'@'127.0.0.1'" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

cp -a "$dist" "$folder" || { echo "$name: cannot copy $dist"; exit 1; }

# --- the databases: one prompt on a terminal for the ten client calls
out=$(python3 "$pty_answer" "$KESTRO_TEST_DB_PASSWORD" "$folder/sql/load.sh" --prefix "$prefix" -- "${admin[@]}" -p)
status=$?
[ "$status" = 0 ] || fail "load.sh -p ended with $status: $out"
[ "$(tail -n 1 <<<"$out")" = "prompts: 1" ] || fail "load.sh -p did not ask exactly once: $out"
dbs=$(admin_sql -e "SHOW DATABASES LIKE '${prefix%_}\\_%'" | sort | tr '\n' ' ')
expected=$(printf "$prefix%s " gm priv queue sense zone)
[ "$dbs" = "$expected" ] || fail "load.sh made \"$dbs\", not \"$expected\""
for fixtures in test demo; do
  out=$(MYSQL_PWD=$KESTRO_TEST_DB_PASSWORD "$folder/sql/load.sh" --prefix "$prefix" --fixtures $fixtures -- "${admin[@]}" 2>&1)
  status=$?
  [ "$status" != 0 ] && [[ $out == *"no fixtures-$fixtures folder"* ]] ||
    fail "load.sh --fixtures $fixtures from the installed folder: status $status, \"$out\""
done

# --- Halvern's user, with exactly the lines of sql/README.md
grants=$(grep -E "^    (CREATE USER|GRANT) " "$folder/sql/README.md")
[ "$(wc -l <<<"$grants")" = 2 ] || fail "sql/README.md does not give the two lines of Halvern's user: $grants"
[ "$(grep -E "^ +(CREATE USER|GRANT) " "$readme" | sed 's/^ *//')" = "$(sed 's/^ *//' <<<"$grants")" ] ||
  fail "README and sql/README.md give Halvern's user different lines"
for example in "curl -s --http0.9 'http://127.0.0.1:9905/reg?account=gm_ann&password=ann_pass1'" \
               "sql/gm-rights.sh gm_ann 1 1001 安妮 punishplayer,normalnotice -- -h DBHOST -u ADMIN -p"; do
  grep -qxF "       $example" "$readme" && grep -qxF "    $example" "$folder/sql/README.md" ||
    fail "README and sql/README.md do not both show: $example"
done
grants=$(sed -e "s/'halvern'/'$db_user'/g" -e "s/RELAY_HOST/127.0.0.1/g" -e "s/HALVERN_PASSWORD/$db_password/g" \
             -e "s/kestro\\\\_%/${prefix%_}\\\\_%/g" <<<"$grants")
admin_sql <<<"$grants" || fail "the documented lines failed: $grants"

# --- the game's information server: a simulator
for _ in 1 2 3; do
  read -r sim_port control_port <<<"$(pick_ports 2 | tr '\n' ' ')"
  "$infosim" --port "$sim_port" --control "$control_port" --quiet >"$work/sim.log" 2>&1 </dev/null &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^listening' "$work/sim.log" && break 2
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=
done
[ -n "$sim_pid" ] || { echo "$name: the simulator did not start:"; cat "$work/sim.log"; exit 1; }
control() { # one control line to the simulator; prints the answer
  exec 4<>/dev/tcp/127.0.0.1/"$control_port" || return 1
  printf '%s\n' "$1" >&4
  timeout 2 sed '/^\.$/q' <&4
  exec 4<&- 4>&-
}

# --- configGM.xml from the sample, infoservers.xml naming the simulator
cp "$folder/configGM.xml.sample" "$folder/configGM.xml"
cp "$folder/infoservers.xml.sample" "$folder/infoservers.xml"
sed -i -e '0,/<server /s|<server .*/>|<server ip="127.0.0.1" port="'"$sim_port"'"/>|' -e '/192\.0\.2\./d' \
  "$folder/infoservers.xml"
sed -i -e "s|mysql://halvern:password@127.0.0.1:3306/kestro_|mysql://$db_user:$db_password@127.0.0.1:$KESTRO_TEST_DB_PORT/$prefix|" \
       -e "s|<logfilename>/tmp/halvern.log<|<logfilename>halvern.log<|" -e "s|<startDelay>10<|<startDelay>0<|" \
       "$folder/configGM.xml"
[ "$(grep -c "mysql://$db_user:" "$folder/configGM.xml")" = 5 ] || fail "configGM.xml does not name the five databases"
gm_port=9904 http_port=9905
for attempt in 1 2 3; do
  read -r new_gm new_http <<<"$(pick_ports 2 | tr '\n' ' ')"
  sed -i -e "s|<kestroPort>$gm_port<|<kestroPort>$new_gm<|" -e "s|<httpPort>$http_port<|<httpPort>$new_http<|" \
    "$folder/configGM.xml"
  gm_port=$new_gm http_port=$new_http
  (cd "$folder" && exec ./Halvern >"$work/halvern.out" 2>&1 </dev/null) &
  server_pid=$!
  for _ in $(seq 1 300); do
    logged 'Halvern 启动完成' && break 2
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$server_pid" 2>/dev/null && break
  wait "$server_pid" 2>/dev/null
  server_pid=
  halvern_bind_failed "$work/halvern.out" || break
done
if ! logged 'Halvern 启动完成'; then
  echo "$name: Halvern did not start from the installed folder:"
  iconv -f GBK -t UTF-8 -c "$work/halvern.out" | tail -n 30
  exit 1
fi

for _ in $(seq 1 100); do
  control list | grep -q ' established' && break
  sleep 0.1
done

# --- the account through the HTTP port: the documented requests, in order
http() { curl -s --http0.9 --max-time 10 "http://127.0.0.1:$http_port/$1"; }
digits() { sed 's/[0-9]/9/g'; }
examples=0
while IFS= read -r line; do
  if [[ $line =~ ^\ {4}curl\ .*\'(http://127\.0\.0\.1:9905/[^\']*)\' ]]; then
    url=${BASH_REMATCH[1]/:9905/:$http_port}
    command=${line/:9905/:$http_port}
    IFS= read -r answer || break
    answer=${answer#    }
    got=$(eval "${command#    } --max-time 10")
    [ "$(digits <<<"$got")" = "$(digits <<<"$answer")" ] || fail "$url answered \"$got\", not \"$answer\""
    examples=$((examples + 1))
  fi
done <"$folder/sql/README.md"
[ "$examples" = 3 ] || fail "sql/README.md shows $examples curl requests with answers, not 3"
# Documented refusals (the password is ann_pass2 by now).
while IFS='|' read -r request answer; do
  got=$(http "$request")
  [ "$got" = "$answer|" ] || fail "$request answered \"$got\", not \"$answer|\""
done <<'EOT'
reg?account=Bad-Name&password=ann_pass1|1
info|1
reg?account=gm_ann&password=ann_pass1|3
info?account=gm_nobody|4
chgpass?account=gm_ann&password=ann_pass1&newpassword=ann_pass3|5
EOT

# --- the game, the GM id, the name and the rights
counts() { admin_sql "${prefix}priv" -e "SELECT (SELECT COUNT(*) FROM gm_user), (SELECT COUNT(*) FROM gm_user_auth),
                                                (SELECT COUNT(*) FROM gm_tool_auth)"; }
out=$(python3 "$pty_answer" "$KESTRO_TEST_DB_PASSWORD" "$folder/sql/gm-rights.sh" --prefix "$prefix" \
        gm_ann 1 1001 安妮 punishplayer,normalnotice -- "${admin[@]}" -p)
status=$?
[ "$status" = 0 ] || fail "gm-rights.sh ended with $status: $out"
[ "$(tail -n 1 <<<"$out")" = "prompts: 1" ] || fail "gm-rights.sh -p did not ask exactly once: $out"
[[ $out == *'gm-rights.sh: gm_ann, game 1, GM id 1001, "安妮": normalnotice,punishplayer'* ]] ||
  fail "gm-rights.sh did not report the rights: $out"
before=$(counts)
while IFS='|' read -r account game id gm_name rights message; do
  out=$(MYSQL_PWD=$KESTRO_TEST_DB_PASSWORD "$folder/sql/gm-rights.sh" --prefix "$prefix" \
          "$account" "$game" "$id" "$(printf "$gm_name")" "$rights" -- "${admin[@]}" 2>&1)
  status=$?
  [ "$status" != 0 ] && [[ $out == *"$message"* ]] ||
    fail "gm-rights.sh $account $game $id: status $status, \"$out\", not \"$message\""
done <<'EOT'
Bad-Name|1|1002|Bo|punishplayer|account "Bad-Name": 4 to 48
gm_bob|1|1001|Bo|punishplayer|GM id 1001 belongs to account gm_ann in game 1 already
gm_ann|1|1005|Ann|punishplayer|gm_ann has game 1 under GM id 1001 already
gm_ann|2|1006|Ann|punishplayer,nosuchright|unknown right key "nosuchright"
gm_ann|70000|1006|Ann|punishplayer|game "70000": a number from 0 to 65535
gm_ann|2|0|Ann|punishplayer|GM id "0": a number from 1 to 4294967295
gm_ann|2|1006|\xff\xfe|punishplayer|is not UTF-8 text that GBK can hold
gm_ann|2|1006||punishplayer|the name is empty
EOT
[ "$(counts)" = "$before" ] || fail "a refused gm-rights.sh changed the tables: $before, then $(counts)"

# --- the GM's login, with the two rights and not a third
# Refused: the old password, an account without a password, a game the
# account has no row for (the launcher says 密码错误... or 用户名错误...).
while IFS='|' read -r account password game ret; do
  out=$(GMCLIENT_PASSWORD=$password "$gmclient" --user "$account" --game "$game" --for 0 127.0.0.1 "$gm_port" 2>&1)
  status=$?
  [ "$status" = 4 ] && [[ $out == *"login: ret=$ret "* ]] ||
    fail "$account ($password) in game $game: status $status, not refused with $ret: $out"
done <<'EOT'
gm_ann|ann_pass1|1|0
gm_nobody|ann_pass2|1|0
gm_ann|ann_pass2|2|2
EOT
out=$({ echo "punish 1:1 rowan_player"; echo "send 817700000000"; echo "gmcmd 1:1 hello"; sleep 3; echo quit; } |
        GMCLIENT_PASSWORD=ann_pass2 "$gmclient" --user gm_ann --game 1 127.0.0.1 "$gm_port" 2>&1)
status=$?
[ "$status" = 0 ] || fail "the GM's session ended with $status: $out"
login=$(grep -m1 '^login: ' <<<"$out")
[[ $login == "login: ret=1 uid=1001 gm=安妮 rights="* ]] || fail "the GM did not log in as GM id 1001: $login"
held=$(sed -E 's/.* rights=([^ ]*).*/\1/' <<<"$login" | tr '&' '\n' | sort | tr '\n' ' ')
[ "$held" = "normalnotice punishplayer " ] || fail "the GM holds \"$held\", not normalnotice and punishplayer"
table=$(admin_sql "${prefix}gm" -e "SHOW TABLES LIKE 'kestroPunish%'")
[ -n "$table" ] && [ "$(admin_sql "${prefix}gm" -e "SELECT username FROM \`$table\`")" = rowan_player ] ||
  fail "the punishment made no row in a day's table (\"$table\")"
[ "$(admin_sql "${prefix}gm" -e "SELECT id FROM BroadCastMaxID")" = 500 ] || fail "no block of notice ids was handed out"
grep -q '^<- 129/120 ' <<<"$out" || fail "the notice-id request was not answered: $out"
logged '没有GM指令的权限' || fail "the GM command of a third right was not refused"
for line in 执行数据库操作失败 不能获取数据库handle; do
  logged "$line" && fail "Halvern logged $line"
done
grep -qai 'command denied' "$work/halvern.out" && fail "Halvern's user lacked a right"

kill -TERM "$server_pid"
wait "$server_pid"
status=$?
server_pid=
[ "$status" = 0 ] || fail "Halvern ended with $status on SIGTERM"
if [ "$rc" != 0 ]; then
  echo "== Halvern's output"
  iconv -f GBK -t UTF-8 -c "$work/halvern.out" | tail -n 40
else
  echo "$name: installed from $dist and a GM logged in with the rights given"
fi
exit "$rc"
