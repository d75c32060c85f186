#!/usr/bin/env bash
# Gives a GM account a game, its GM id and name in that game, and exactly the
# listed rights there, in one transaction of the privilege database P"priv".
# Run it again to change the name or the rights; RIGHTS '' takes them all.
#
#   gm-rights.sh [--prefix P] ACCOUNT GAME GM_ID NAME RIGHTS [--] [mariadb client options...]
#
#   ACCOUNT  the login name, as created through Halvern's HTTP port ("reg")
#   GAME     the game's id, as in the client's config.xml (0 to 65535)
#   GM_ID    the GM's id in that game (1 to 4294967295), one id per account
#            and game, unique over all games
#   NAME     the name the GM goes by in that game (UTF-8 here, stored as GBK,
#            at most 32 bytes in GBK)
#   RIGHTS   right keys joined by commas (listed below)
# Default prefix "kestro_". With -p (or --password) among the client options
# the password is asked for once and handed to every client call in MYSQL_PWD.
# Example:
#   gm-rights.sh gm_ann 1 1001 安妮 punishplayer,normalnotice -- -h db.example -u kestro_admin -p
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=client-options.sh
source "$here/client-options.sh"

# Every right key the relay and the client know: key, then what it opens.
# "relay:" marks the keys the relay itself checks before it passes a command on.
RIGHT_KEYS='
regionmonitor       menu 区域监控: chat monitor of chosen zones
singlemonitor       menu 单服监控: chat monitor of chosen players
automonitor         menu 自动监控: automatic monitor, which punishes by the automatic punishment settings
player_report       menu 玩家举报: player report monitor; relay: punishing a reported player
blog_report         menu 空间举报: blog and avatar report monitor
chatwithplayer      menu 与玩家聊天 and the chat monitor'"'"'s 对话: talk with a player
guideplayer         menu 玩家向导 and the chat monitor'"'"'s 引导: player guide
punishplayer        menu 角色惩罚: punishment dialog; relay: punishments
normalnotice        menu 普通公告: ordinary notice editor; relay: ordinary and full-screen notices
importantnotice     menu 重要公告: important notice editor; relay: important and shutdown notices
serverstopnotice    menu 停服公告: shutdown notice editor; relay: important and shutdown notices
fullscreennotice    menu 全屏公告: full-screen notice editor; relay: ordinary and full-screen notices
mailsystem          menu 系统邮件: system mail; relay: GM commands (the mails travel as GM commands)
redeemmail          menu 兑换邮件: redeem mail; relay: redeem mail
rungmop             menu GM命令: GM command console; relay: GM commands
querynotice         menu 公告日志: notice log query
querypunish         menu 处罚日志: punishment log query
queryplayerreport   menu 举报日志: player report log query
queryblogreport     menu 空间举报日志: blog report log query
querychatwithplayer menu 聊天日志: log of talks with players
queryguideplayer    menu 向导日志: log of player guides
playerinfo          menu 玩家信息: player information
playeronlinetip     menu 上线提醒: online monitor
playerfinder        menu 玩家查询: online query
serverstate         menu 服务器状态: server state view; with it the client asks for the server states at login and reports abnormal servers
servergroup         menu 服务器组: server groups (the client gives this key to every GM itself)
templatemanage      menu 模板管理: template manager
usermanage          menu GM帐号: GM account page
quorvel             menu 客服: customer-service panel (the plug-in)
locallogmonitor     menu 本地日志: starts Tessaly.exe beside Kestrod.exe (not delivered)
corvath             menu 运维工具: starts corvath\corvath.exe beside Kestrod.exe (not delivered)
sendnotice          notice editors: 发布; relay: notices of every kind
shownoticetmp       notice editors: 公告模板
getnoticeplan       notice editors: 待发公告, 待发停机公告
delnotice           notice editors: 删除所选; relay: notices of every kind
delallnotice        notice editors: 全部删除; relay: notices of every kind
addnoticetemplate   notice template picker: add and change
delnoticetemplate   notice template picker: delete
punish              chat and report monitors: 处罚; relay: punishments, punishing a reported player
closerole           punishment dialog: 封停
releaserole         punishment dialog: 解除封停
startautopunish     automatic punishment settings: 启动自动处罚; relay: punishments
startautosense      automatic punishment settings: 启动敏感过滤
saveautosense       automatic punishment settings: 保存敏感词
chatsetting         chat and report monitors: 监控设置
highshow            chat monitor: 高亮显示
pausescroll         monitors: 暂停滚动
regionsetting       monitors: 区域设置
clearall            monitors: 清空
onlysense           chat and report monitors: 停止敏感过滤
scrollcount         monitors: the refresh threshold
getblog             blog report monitor: 获取日记举报
getavatar           blog report monitor: 头像举报
confirmblog         blog report monitor: 审核通过
deleteblog          blog report monitor: 删除内容
shieldblog          blog report monitor: 屏蔽空间
shieldbloguser      blog report monitor: 惩罚举报人
shieldtime          blog report monitor: 处罚时长(分)
'

usage() {
  sed -n '2,19s/^# \{0,1\}//p' "$0"
  echo
  echo "Right keys:"
  printf '%s\n' "$RIGHT_KEYS" | sed '/^$/d; s/^/  /'
}
fail() { echo "gm-rights.sh: $*" >&2; exit 2; }

prefix=kestro_
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --prefix) prefix=${2:?}; shift 2 ;;
    --) shift; break ;;
    *) args+=("$1"); shift; [ ${#args[@]} = 5 ] && break ;;
  esac
done
[ ${#args[@]} = 5 ] || fail "ACCOUNT GAME GM_ID NAME RIGHTS expected (--help tells more)"
[ "${1-}" = -- ] && shift
account=${args[0]} game=${args[1]} gm_id=${args[2]} name=${args[3]} rights=${args[4]}

case $prefix in *[!A-Za-z0-9_]*) fail "prefix must be letters, digits, _" ;; esac
# The HTTP port's own rule for account names.
if ! [[ $account =~ ^[a-z][0-9a-z_]{2,46}[0-9a-z]$ || $account =~ ^_[a-zA-Z][a-zA-Z0-9_]{4,46}[a-zA-Z0-9]$ ]]; then
  fail "account \"$account\": 4 to 48 lower-case letters, digits and _, first a letter, last not _ (or _ and 6 to 48 letters, digits and _)"
fi
[[ $game =~ ^[0-9]{1,5}$ ]] && [ $((10#$game)) -le 65535 ] || fail "game \"$game\": a number from 0 to 65535"
[[ $gm_id =~ ^[0-9]{1,10}$ ]] && [ $((10#$gm_id)) -ge 1 ] && [ $((10#$gm_id)) -le 4294967295 ] ||
  fail "GM id \"$gm_id\": a number from 1 to 4294967295"
game=$((10#$game)) gm_id=$((10#$gm_id))
[ -n "$name" ] || fail "the name is empty"
[[ $name =~ [[:cntrl:]] ]] && fail "the name holds a control character"
gbk=$(printf '%s' "$name" | iconv -f UTF-8 -t GBK 2>/dev/null | od -An -v -tx1 | tr -d ' \n') ||
  fail "the name \"$name\" is not UTF-8 text that GBK can hold"
[ $((${#gbk} / 2)) -le 32 ] || fail "the name \"$name\" is $((${#gbk} / 2)) bytes in GBK, at most 32"

known=$(printf '%s\n' "$RIGHT_KEYS" | awk 'NF { print $1 }')
keys=()
if [ -n "$rights" ]; then
  IFS=, read -r -a items <<<"$rights"
  [[ $rights == *, ]] && items+=("")
  for key in "${items[@]}"; do
    [ -n "$key" ] || fail "an empty right key in \"$rights\""
    grep -qxF -- "$key" <<<"$known" || fail "unknown right key \"$key\" (--help lists them)"
    [[ " ${keys[*]-} " == *" $key "* ]] || keys+=("$key")
  done
fi

client_options gm-rights.sh "$@"
db=${prefix}priv
sql() { mariadb "${CLIENT_OPTS[@]}" --default-character-set=latin1 -N -B "$db" "$@"; }
same_gm="gm_user_id = $gm_id AND gm_user_name = '$account' AND game_type = $game"

# What stands in the way, read before the change.
conflicts=$(sql -e "
  SELECT CONCAT('GM id $gm_id belongs to account ', gm_user_name, ' in game ', game_type, ' already')
    FROM gm_user WHERE gm_user_id = $gm_id AND NOT ($same_gm)
  UNION ALL
  SELECT CONCAT('$account has game $game under GM id ', gm_user_id, ' already; give that id to change it')
    FROM gm_user WHERE gm_user_name = '$account' AND game_type = $game AND gm_user_id <> $gm_id") ||
  fail "cannot read $db"
[ -z "$conflicts" ] || fail "$conflicts"

{
  echo "START TRANSACTION;"
  for key in "${keys[@]+"${keys[@]}"}"; do
    echo "INSERT INTO gm_tool_auth (gm_auth_id, gm_auth_name)
            SELECT COALESCE(MAX(gm_auth_id), 0) + 1, '$key' FROM gm_tool_auth
            HAVING COALESCE(SUM(gm_auth_name = '$key'), 0) = 0;"
  done
  echo "INSERT IGNORE INTO gm_user (gm_user_id, gm_user_name, gm_user_realname, game_type)
          VALUES ($gm_id, '$account', X'$gbk', $game);"
  echo "UPDATE gm_user SET gm_user_realname = X'$gbk' WHERE $same_gm;"
  echo "DELETE a FROM gm_user_auth a JOIN gm_user u ON u.gm_user_id = a.gm_user_id
          WHERE u.gm_user_id = $gm_id AND u.gm_user_name = '$account' AND u.game_type = $game;"
  if [ ${#keys[@]} -gt 0 ]; then
    list=$(printf "'%s'," "${keys[@]}")
    echo "INSERT INTO gm_user_auth (gm_user_id, gm_auth_id)
            SELECT u.gm_user_id, MIN(t.gm_auth_id) FROM gm_user u JOIN gm_tool_auth t
            WHERE u.gm_user_id = $gm_id AND u.gm_user_name = '$account' AND u.game_type = $game
              AND t.gm_auth_name IN (${list%,}) GROUP BY u.gm_user_id, t.gm_auth_name;"
  fi
  echo "COMMIT;"
} | sql || fail "nothing changed: the transaction failed"

stored=$(sql -e "
  SELECT COUNT(*), COALESCE(GROUP_CONCAT(DISTINCT t.gm_auth_name ORDER BY t.gm_auth_name SEPARATOR ','), '')
    FROM gm_user u LEFT JOIN gm_user_auth a ON a.gm_user_id = u.gm_user_id
    LEFT JOIN gm_tool_auth t ON t.gm_auth_id = a.gm_auth_id WHERE u.$same_gm") || fail "cannot read $db"
read -r rows held <<<"$stored"
[ "$rows" -ge 1 ] || fail "GM id $gm_id was taken by another account meanwhile: nothing changed"
echo "gm-rights.sh: $account, game $game, GM id $gm_id, \"$name\": ${held:-no rights}"
password=$(sql -e "SELECT COUNT(*) FROM gm_account WHERE gm_user_name = '$account'") || fail "cannot read $db"
if [ "$password" = 0 ]; then
  echo "gm-rights.sh: $account has no password yet: create it through Halvern's HTTP port (reg)," \
       "unless logins go through single sign-on" >&2
fi
