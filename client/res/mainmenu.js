// The GM's menu of the main window, shared by its pages: one element per
// command (its id is the command name and the right that shows it), hidden
// until the program shows it, and the server clock. Plain ES3 for the
// embedded browser.

// [command, label] by group.
var MENU_GROUPS = [
  ["监控", [["regionmonitor", "区域监控"], ["singlemonitor", "单服监控"], ["automonitor", "自动监控"],
            ["player_report", "玩家举报"], ["blog_report", "空间举报"], ["playeronlinetip", "上线提醒"]]],
  ["玩家", [["playerfinder", "玩家查询"], ["playerinfo", "玩家信息"], ["chatwithplayer", "与玩家聊天"],
            ["guideplayer", "玩家向导"], ["punishplayer", "角色惩罚"]]],
  ["公告", [["normalnotice", "普通公告"], ["importantnotice", "重要公告"], ["serverstopnotice", "停服公告"],
            ["fullscreennotice", "全屏公告"]]],
  ["邮件", [["mailsystem", "系统邮件"], ["redeemmail", "兑换邮件"]]],
  ["日志", [["querynotice", "公告日志"], ["querypunish", "处罚日志"], ["queryplayerreport", "举报日志"],
            ["queryblogreport", "空间举报日志"], ["querychatwithplayer", "聊天日志"],
            ["queryguideplayer", "向导日志"], ["locallogmonitor", "本地日志"]]],
  ["管理", [["usermanage", "GM帐号"], ["rungmop", "GM命令"], ["templatemanage", "模板管理"],
            ["servergroup", "服务器组"], ["serverstate", "服务器状态"], ["corvath", "运维工具"],
            ["quorvel", "客服"]]]
];

// Writes the groups into the element `containerId`: each group a box of
// `groupClass` with its title and its commands (class "cmd", hidden).
function build_menu(containerId, groupClass) {
  var html = "";
  for (var g = 0; g < MENU_GROUPS.length; g++) {
    var items = MENU_GROUPS[g][1];
    html += "<div class=\"" + groupClass + "\"><div class=\"title\">" + MENU_GROUPS[g][0] + "</div>";
    for (var i = 0; i < items.length; i++)
      html += "<a class=\"cmd\" id=\"" + items[i][0] + "\" style=\"display:none\" href=\"#\"" +
              " onclick=\"window.external.OnClick(this); return false;\">" + items[i][1] + "</a>";
    html += "</div>";
  }
  document.getElementById(containerId).innerHTML = html;
}

var g_timeDiff = 0;
var g_clockTimer = null;

function two_digits(n) { return n < 10 ? "0" + n : "" + n; }

function update_clock() {
  var t = new Date(new Date().getTime() - g_timeDiff * 1000);
  document.getElementById("servertime").innerText =
      two_digits(t.getHours()) + ":" + two_digits(t.getMinutes()) + ":" + two_digits(t.getSeconds());
}

// The program's call: the local clock minus the server's, in seconds, as a
// decimal text. The clock then shows the server's time.
function set_servertime(diff) {
  var d = parseInt(diff, 10);
  g_timeDiff = isNaN(d) ? 0 : d;
  update_clock();
  if (g_clockTimer === null) g_clockTimer = window.setInterval(update_clock, 1000);
}
