// Player information, the online monitor with its pop-ups and the online
// query under wine64 + Xvfb over the dialog tests' games (noticegame.h): the
// questions go to the game's recording command connection, the answers are
// handed to the game's query manager on a dispatch thread, the player name
// dialog is answered from a timer as a user would.
#include "noticegame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "KestroCommand.h"
#include "QueryInfoManager.h"
#include "Utility.h"
#include "dialogharness.h"
#include "modalscript.h"
#include "playerinfodlg.h"
#include "playeronlinemonitordlg.h"
#include "playeronlinequerydlg.h"

using namespace kestro::testing;
using Cmd::Kestro::t_requestId_Kestro;
using Cmd::Kestro::t_requestRole_Kestro;
using Cmd::Kestro::t_userOnline_Kestro;

namespace {

const int kGame = 5;   // "测试区"
const int kOther = 7;  // "无国家"
const BYTE kKestro = Cmd::Kestro::CMD_KESTRO;

CmdPtr OnlineReply(const std::string& name, int zone, BYTE ret, const std::string& gm = "gm01") {
  t_userOnline_Kestro r;
  r.zone.game = kGame;
  r.zone.zone = static_cast<WORD>(zone);
  CopyTextToField(r.name, sizeof r.name, name);
  CopyTextToField(r.gmName, sizeof r.gmName, gm);
  r.ret = ret;
  return CmdPtr::Copy(&r, sizeof r);
}

CmdPtr RoleReply(const std::string& role, int zone, BYTE ret, const std::string& gm = "gm01") {
  t_requestRole_Kestro r;
  r.zone.game = kGame;
  r.zone.zone = static_cast<WORD>(zone);
  CopyTextToField(r.roleName, sizeof r.roleName, role);
  CopyTextToField(r.gmName, sizeof r.gmName, gm);
  r.ret = ret;
  return CmdPtr::Copy(&r, sizeof r);
}

CmdPtr IdReply(const std::string& role, const std::string& account, DWORD accid) {
  t_requestId_Kestro r;
  CopyTextToField(r.roleName, sizeof r.roleName, role);
  CopyTextToField(r.gmName, sizeof r.gmName, "gm01");
  CopyTextToField(r.account, sizeof r.account, account);
  r.accid = accid;
  return CmdPtr::Copy(&r, sizeof r);
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PlayersTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    games.Login(kGame, "gm01", "playerinfo&playeronlinetip&playerfinder");
    games.Login(kOther, "gm01", "playerinfo&playeronlinetip&playerfinder");
    games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "二区")});
    Sender(kGame).sent.clear();
    Sender(kOther).sent.clear();
  }
  void TearDown() override {
    // The dialogs kept for the process go with the close-all, as at quit.
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    EXPECT_EQ(nullptr, CPlayerInfoDlg::Instance());
    EXPECT_EQ(nullptr, CPlayerOnlineMonitorDlg::Instance());
    EXPECT_EQ(nullptr, CPlayerOnlineQueryDlg::Instance());
    DialogTest::TearDown();
  }
  RecordingClient& Sender(int game) { return games.Game(game).sender; }
  QueryInfoManager* Query(int game = kGame) { return games.Game(game).app->GetQueryInfoManager(); }
  // Hands the answers to the query manager in one job of the dispatch thread.
  void Feed(std::vector<CmdPtr> replies, int game = kGame) {
    QueryInfoManager* query = Query(game);
    ASSERT_TRUE(dispatch.RunAndPump(ui, [query, replies] {
      for (const CmdPtr& r : replies) {
        switch (r.data()[1]) {
          case Cmd::Kestro::PARA_USER_ONLINE_KESTRO: query->OnUserOnlineReply(r); break;
          case Cmd::Kestro::PARA_REQUESTID_KESTRO: query->OnRequestIdReply(r); break;
          default: query->OnRequestRoleReply(r); break;
        }
      }
    }, 5000));
    ui.PumpPending();
  }

  NoticeGames& games = NoticeGames::Get();
  DispatchThread dispatch;
};

// ---- player information ----

TEST_F(PlayersTest, PlayerInfoListsEveryRoleReplyOnTopAndOnlyTheGmsOwn) {
  CPlayerInfoDlg* dlg = CPlayerInfoDlg::Open(kGame);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ("测试区：玩家信息查询", WindowText(*dlg));
  SetText(*dlg, IDC_PLAYERINFO_ACCOUNT, "帐号甲");
  Click(*dlg, IDC_PLAYERINFO_QUERY);
  auto asked = Sender(kGame).Of(kKestro, Cmd::Kestro::PARA_REQUESTROLE_KESTRO);
  ASSERT_EQ(1u, asked.size());
  ASSERT_EQ(127u, asked[0].size());
  const auto question = RecordingClient::As<t_requestRole_Kestro>(asked[0]);
  EXPECT_EQ("帐号甲", TextFromField(question.account, sizeof question.account));
  EXPECT_EQ("gm01", TextFromField(question.gmName, sizeof question.gmName));
  EXPECT_EQ(0u, question.zone.id);

  Feed({RoleReply("角色一", 1, 1), RoleReply("角色二", 2, 0), RoleReply("角色三", 99, 2),
        RoleReply("别人的", 1, 1, "gm02")});
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_PLAYERINFO_LIST) >= 3; }, 2000));
  ui.PumpFor(50);
  const std::vector<std::vector<std::string>> rows = {
      {"角色三", "", "不在线"}, {"角色二", "二区", "不在线"}, {"角色一", "一区", "在线"}};
  ASSERT_EQ(3, ListRowCount(*dlg, IDC_PLAYERINFO_LIST)) << "another GM's reply adds no row";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rows[r][c], ListCell(*dlg, IDC_PLAYERINFO_LIST, r, c)) << r << "," << c;

  // An empty account is asked as well and empties the list; after a game
  // switch the question goes to the new game, the title stays.
  SetText(*dlg, IDC_PLAYERINFO_ACCOUNT, "");
  ASSERT_EQ(dlg, CPlayerInfoDlg::Open(kOther));
  Click(*dlg, IDC_PLAYERINFO_QUERY);
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_PLAYERINFO_LIST));
  EXPECT_EQ(1u, Sender(kGame).Of(kKestro, Cmd::Kestro::PARA_REQUESTROLE_KESTRO).size());
  asked = Sender(kOther).Of(kKestro, Cmd::Kestro::PARA_REQUESTROLE_KESTRO);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("", TextFromField(RecordingClient::As<t_requestRole_Kestro>(asked[0]).account, 48));
  EXPECT_EQ("测试区：玩家信息查询", WindowText(*dlg));
  Click(*dlg, IDCANCEL);
  EXPECT_FALSE(::IsWindowVisible(*dlg));
}

// A dialog that goes withdraws its handlers only where they are still its
// own: a reply after the close-all reaches no deleted dialog, and another
// dialog's later registration keeps working.
TEST_F(PlayersTest, ClosedDialogsWithdrawOnlyTheHandlersStillTheirOwn) {
  CPlayerInfoDlg* info = CPlayerInfoDlg::Open(kGame);
  CPlayerOnlineQueryDlg* finder = CPlayerOnlineQueryDlg::Open(kGame);
  ASSERT_NE(nullptr, info);
  ASSERT_NE(nullptr, finder);
  Click(*info, IDC_PLAYERINFO_QUERY);
  Click(*finder, IDOK);
  int others = 0;
  Query()->SetAccountIdHandler([&](const std::string&, const std::string&, DWORD) { ++others; });
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  ASSERT_EQ(nullptr, CPlayerInfoDlg::Instance());
  ASSERT_EQ(nullptr, CPlayerOnlineQueryDlg::Instance());
  Feed({RoleReply("角色", 1, 1), OnlineReply("玩家", 1, 1), IdReply("玩家", "帐号", 7)});
  EXPECT_EQ(1, others) << "the account handler set after the finder's stays";
  Query()->SetAccountIdHandler(nullptr);
}

// ---- online monitor ----

class OnlineMonitorTest : public PlayersTest {
 protected:
  CPlayerOnlineMonitorDlg* OpenMonitor() {
    CPlayerOnlineMonitorDlg* m = CPlayerOnlineMonitorDlg::Open(kGame);
    EXPECT_NE(nullptr, m);
    return m;
  }
  // Adds the players through the player name dialog, as the GM would.
  void Add(CPlayerOnlineMonitorDlg* m, const std::vector<std::string>& names) {
    std::vector<ModalScript::Step> steps;
    for (const std::string& name : names)
      steps.push_back({"输入玩家名", [name](HWND d) {
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, name.c_str());
                         Press(d, IDOK);
                       }});
    ModalScript::Start(steps);
    for (std::size_t i = 0; i < names.size(); ++i) Click(*m, IDC_ONLINEMON_ADD);
    EXPECT_EQ(names.size(), ModalScript::Seen().size());
  }
  int Image(CPlayerOnlineMonitorDlg* m, int row) { return ListRowImage(*m, IDC_ONLINEMON_LIST, row); }
  std::vector<std::string> PolledNames() {
    std::vector<std::string> names;
    for (const std::string& s : Sender(kGame).Of(kKestro, Cmd::Kestro::PARA_USER_ONLINE_KESTRO)) {
      const auto q = RecordingClient::As<t_userOnline_Kestro>(s);
      EXPECT_EQ(75u, s.size());
      EXPECT_EQ(kGame, q.zone.game);
      EXPECT_EQ(0, q.zone.zone);
      names.push_back(TextFromField(q.name, sizeof q.name));
    }
    Sender(kGame).sent.clear();
    return names;
  }
  // The visible pop-ups' texts, bottom first ("" for a hidden one).
  std::vector<std::string> Shown(CPlayerOnlineMonitorDlg* m) {
    std::vector<std::string> texts;
    for (int i = 0; i < CPlayerOnlineMonitorDlg::kPopups; ++i) {
      CPlayerOnlinePopDlg* p = m->Popup(i);
      texts.push_back(p != nullptr && ::IsWindowVisible(*p) ? GetText(*p, IDC_ONLINEPOP_TEXT) : "");
    }
    return texts;
  }
  static std::string Announced(const std::string& name, const std::string& server) {
    return name + "已上线,服务器：" + server;
  }
};

TEST_F(OnlineMonitorTest, TenPlayersAtMostNoDuplicateAndNoStartWithoutPlayers) {
  CPlayerOnlineMonitorDlg* m = OpenMonitor();
  EXPECT_EQ("测试区：玩家上线提醒", WindowText(*m));
  boxes.Expect("请先加入玩家.", IDOK);
  Click(*m, IDOK);
  EXPECT_FALSE(m->IsMonitoring());
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("玩家" + std::to_string(i));
  Add(m, names);
  EXPECT_EQ(10, ListRowCount(*m, IDC_ONLINEMON_LIST));
  EXPECT_EQ("玩家9", ListCell(*m, IDC_ONLINEMON_LIST, 9, 0)) << "appended at the end";
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOfflineImage, Image(m, 9));
  // The eleventh is refused before the name dialog opens.
  boxes.Expect("已到达最大玩家数.", IDOK);
  ModalScript::Start({});
  Click(*m, IDC_ONLINEMON_ADD);
  EXPECT_TRUE(ModalScript::Seen().empty());
  // A duplicate is refused; a cancelled name dialog adds nothing.
  SelectListRow(*m, IDC_ONLINEMON_LIST, 0);
  Click(*m, IDC_ONLINEMON_REMOVE);
  EXPECT_EQ(9u, m->WatchTable().size());
  EXPECT_EQ(0u, m->WatchTable().count("玩家0"));
  boxes.Expect("玩家已存在.", IDOK);
  Add(m, {"玩家5"});
  ModalScript::Start({{"输入玩家名", [](HWND d) { Press(d, IDCANCEL); }}});
  Click(*m, IDC_ONLINEMON_ADD);
  EXPECT_EQ(9, ListRowCount(*m, IDC_ONLINEMON_LIST));
  // Hiding keeps the monitor.
  Click(*m, IDCANCEL);
  EXPECT_FALSE(::IsWindowVisible(*m));
  EXPECT_EQ(m, OpenMonitor());
}

// While the "table full" box is up, an online answer on the dispatch thread
// is taken at once (the command connection does not wait for the box), and
// the poll timer, which fires inside the box's loop, polls and returns.
TEST_F(OnlineMonitorTest, WithTheTableFullBoxUpAnswersAreTakenAndThePollTimerReturns) {
  CPlayerOnlineMonitorDlg* m = OpenMonitor();
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("玩家" + std::to_string(i));
  Add(m, names);
  Click(*m, IDOK);
  ASSERT_TRUE(m->IsMonitoring());
  PolledNames();
  bool answered = false;
  std::size_t polled = 0;
  boxes.ExpectWhileShown("已到达最大玩家数.", IDOK, [&](HWND) {
    QueryInfoManager* query = Query();
    const CmdPtr reply = OnlineReply("玩家3", 1, 1);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> taken = done->get_future();
    dispatch.Post([query, reply, done] {
      query->OnUserOnlineReply(reply);
      done->set_value();
    });
    answered = taken.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    // The timer needs the same lock on this thread: only once the answer went through.
    ASSERT_TRUE(answered) << "the dispatch thread waits for the box";
    FireTimer(*m, CPlayerOnlineMonitorDlg::kTimerId);
    polled = PolledNames().size();
  });
  ModalScript::Start({});
  Click(*m, IDC_ONLINEMON_ADD);
  boxes.VerifyAndClear();
  EXPECT_TRUE(answered);
  EXPECT_EQ(10u, polled);
  EXPECT_TRUE(ModalScript::Seen().empty()) << "no name dialog behind the box";
  // The answer's icon and pop-up, on the window's thread.
  ASSERT_TRUE(ui.PumpUntil([&] { return Image(m, 3) == CPlayerOnlineMonitorDlg::kOnlineImage; }, 3000));
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowVisible(*m->Popup(0)); }, 3000));
  EXPECT_EQ(Announced("玩家3", "一区"), GetText(*m->Popup(0), IDC_ONLINEPOP_TEXT));
}

TEST_F(OnlineMonitorTest, AnnouncesOnceWhileOnlineAgainAfterOfflineAndAfterARestart) {
  CPlayerOnlineMonitorDlg* m = OpenMonitor();
  Add(m, {"abc", "ab"});  // abc in the upper row
  Click(*m, IDOK);
  ASSERT_TRUE(m->IsMonitoring());
  EXPECT_EQ("停止监控", GetText(*m, IDOK));
  EXPECT_EQ((std::vector<std::string>{"ab", "abc"}), PolledNames()) << "polled at once, in name order";

  // The reply for ab sets ab's row, not abc's whose text begins with ab.
  Feed({OnlineReply("ab", 1, 1)});
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowVisible(*m->Popup(0)); }, 2000));
  EXPECT_EQ(Announced("ab", "一区"), GetText(*m->Popup(0), IDC_ONLINEPOP_TEXT));
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOfflineImage, Image(m, 0));
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOnlineImage, Image(m, 1));

  // Still online at the next poll: not announced again.
  FireTimer(*m, CPlayerOnlineMonitorDlg::kTimerId);
  EXPECT_EQ(2u, PolledNames().size());
  Command(*m->Popup(0), IDOK);  // slides away, free again
  EXPECT_FALSE(::IsWindowVisible(*m->Popup(0)));
  Feed({OnlineReply("ab", 1, 1)});
  ui.PumpFor(100);
  EXPECT_EQ(std::vector<std::string>(10, ""), Shown(m));
  // Offline (ret 2) once, then online: announced again; an unknown name
  // and a reply with ret 0 change nothing.
  Feed({OnlineReply("ab", 1, 2), OnlineReply("nobody", 1, 1), OnlineReply("abc", 2, 0)});
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOfflineImage, Image(m, 1));
  EXPECT_FALSE(m->WatchTable().at("ab"));
  Feed({OnlineReply("ab", 2, 1)});
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowVisible(*m->Popup(0)); }, 2000));
  EXPECT_EQ(Announced("ab", "二区"), GetText(*m->Popup(0), IDC_ONLINEPOP_TEXT));

  // Stopping resets icons, flags and pop-ups; starting again re-announces.
  Click(*m, IDOK);
  EXPECT_FALSE(m->IsMonitoring());
  EXPECT_EQ("启动监控", GetText(*m, IDOK));
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOfflineImage, Image(m, 1));
  EXPECT_FALSE(m->WatchTable().at("ab"));
  EXPECT_EQ(std::vector<std::string>(10, ""), Shown(m));
  Feed({OnlineReply("ab", 1, 1)});  // no handler while stopped
  EXPECT_EQ(std::vector<std::string>(10, ""), Shown(m));
  Sender(kGame).sent.clear();
  Click(*m, IDOK);
  EXPECT_EQ(2u, PolledNames().size());
  Feed({OnlineReply("ab", 1, 1)});
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowVisible(*m->Popup(0)); }, 2000));

  // Removed while monitoring: later replies leave the table alone.
  SelectListRow(*m, IDC_ONLINEMON_LIST, 1);
  Click(*m, IDC_ONLINEMON_REMOVE);
  Feed({OnlineReply("ab", 1, 2), OnlineReply("ab", 1, 1)});
  EXPECT_EQ(0u, m->WatchTable().count("ab"));
  EXPECT_EQ(Announced("ab", "一区"), GetText(*m->Popup(0), IDC_ONLINEPOP_TEXT));
  EXPECT_EQ("", Shown(m)[1]);

  // Another dialog's online handler takes the replies from the monitor.
  int others = 0;
  Query()->SetUserOnlineHandler([&](bool, const std::string&, const std::string&) { ++others; });
  Feed({OnlineReply("abc", 1, 1)});
  EXPECT_EQ(1, others);
  EXPECT_EQ(CPlayerOnlineMonitorDlg::kOfflineImage, Image(m, 0));
  Query()->SetUserOnlineHandler(nullptr);
}

// Eleven announcements in one batch of the dispatch thread: each pop-up is
// taken by the announcement given to it, so the ten fill the column from the
// bottom up and the eleventh is dropped.
TEST_F(OnlineMonitorTest, ElevenAnnouncementsInOneBatchFillTheTenPopupsBottomUp) {
  CPlayerOnlineMonitorDlg* m = OpenMonitor();
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("p" + std::to_string(i));
  Add(m, names);
  Click(*m, IDOK);
  std::vector<CmdPtr> batch;
  for (const std::string& name : names) batch.push_back(OnlineReply(name, 1, 1));
  batch.push_back(OnlineReply("p3", 1, 2));
  batch.push_back(OnlineReply("p3", 2, 1));  // the eleventh
  Feed(batch);
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowVisible(*m->Popup(9)); }, 3000));
  ui.PumpFor(100);
  const RECT first = CPlayerOnlineMonitorDlg::PopupRect();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Announced(names[static_cast<std::size_t>(i)], "一区"), GetText(*m->Popup(i), IDC_ONLINEPOP_TEXT)) << i;
    RECT r{};
    ::GetWindowRect(*m->Popup(i), &r);
    EXPECT_EQ(first.left, r.left) << i;
    EXPECT_EQ(first.top - 80 * i, r.top) << i;
    EXPECT_EQ(120, r.right - r.left) << i;
    EXPECT_EQ(80, r.bottom - r.top) << i;
  }
  // A closed pop-up takes the next announcement.
  ::SendMessage(*m->Popup(4), WM_CLOSE, 0, 0);
  Feed({OnlineReply("p3", 1, 2), OnlineReply("p3", 2, 1)});
  EXPECT_EQ(Announced("p3", "二区"), GetText(*m->Popup(4), IDC_ONLINEPOP_TEXT));
}

// ---- online query ----

class OnlineQueryTest : public PlayersTest {
 protected:
  void SetUp() override {
    PlayersTest::SetUp();
    m_logDir = GetModuleDir() + "\\log";
    for (int game : {kGame, kOther})
      for (const std::string& name :
           {CPlayerOnlineQueryDlg::OnlineFileName(game), CPlayerOnlineQueryDlg::AccountFileName(game)})
        ::DeleteFileA(File(name).c_str());
    ::RemoveDirectoryA(m_logDir.c_str());  // made again by the first answer
  }
  std::string File(const std::string& name) const { return m_logDir + "\\" + name; }
  std::vector<std::string> Online(int game = kGame) {
    return FileLines(File(CPlayerOnlineQueryDlg::OnlineFileName(game)));
  }
  std::vector<std::string> Accounts(int game = kGame) {
    return FileLines(File(CPlayerOnlineQueryDlg::AccountFileName(game)));
  }
  // The roles asked, in order: "11:<name>" or "13:<name>".
  std::vector<std::string> Asked(int game = kGame) {
    std::vector<std::string> asked;
    for (const std::string& s : Sender(game).sent) {
      if (static_cast<BYTE>(s[1]) == Cmd::Kestro::PARA_USER_ONLINE_KESTRO) {
        const auto q = RecordingClient::As<t_userOnline_Kestro>(s);
        asked.push_back("11:" + TextFromField(q.name, sizeof q.name));
      } else if (static_cast<BYTE>(s[1]) == Cmd::Kestro::PARA_REQUESTID_KESTRO) {
        const auto q = RecordingClient::As<t_requestId_Kestro>(s);
        EXPECT_EQ(0, q.flag);
        asked.push_back("13:" + TextFromField(q.roleName, sizeof q.roleName));
      }
    }
    return asked;
  }
  std::string WriteNames(const std::string& tag, const std::string& text) {
    char tmp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, tmp);
    const std::string path = std::string(tmp) + "kestro_players_" + tag + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string m_logDir;
};

TEST_F(OnlineQueryTest, AnswersAreShownAndOnlineAndAccountAnswersAppendedToTheResultFiles) {
  CPlayerOnlineQueryDlg* dlg = CPlayerOnlineQueryDlg::Open(kGame);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ("测试区：玩家在线查询", WindowText(*dlg));
  EXPECT_EQ("未在线.", GetText(*dlg, IDC_ONLINEQUERY_STATE));
  SetText(*dlg, IDC_ONLINEQUERY_NAME, "角色甲");
  Click(*dlg, IDOK);
  EXPECT_EQ((std::vector<std::string>{"11:角色甲", "13:角色甲"}), Asked());
  // No answer: the statics stay as they were reset.
  ui.PumpFor(50);
  EXPECT_EQ("未在线.", GetText(*dlg, IDC_ONLINEQUERY_STATE));
  EXPECT_EQ("", GetText(*dlg, IDC_ONLINEQUERY_ACCID));
  EXPECT_EQ("", GetText(*dlg, IDC_ONLINEQUERY_ACCOUNT));

  Feed({OnlineReply("角色甲", 1, 1), IdReply("角色甲", "帐号甲", 12345)});
  EXPECT_EQ("角色甲\t已在线,服务器：一区", GetText(*dlg, IDC_ONLINEQUERY_STATE));
  EXPECT_EQ("12345", GetText(*dlg, IDC_ONLINEQUERY_ACCID));
  EXPECT_EQ("帐号甲", GetText(*dlg, IDC_ONLINEQUERY_ACCOUNT));
  const std::regex stamp("\\d{8}-\\d{2}:\\d{2}:\\d{2}\t(.*)");
  std::smatch match;
  auto online = Online();
  ASSERT_EQ(1u, online.size());
  ASSERT_TRUE(std::regex_match(online[0], match, stamp)) << online[0];
  EXPECT_EQ("角色甲\t已在线,服务器：一区", match[1].str());
  auto accounts = Accounts();
  ASSERT_EQ(1u, accounts.size());
  ASSERT_TRUE(std::regex_match(accounts[0], match, stamp)) << accounts[0];
  EXPECT_EQ("角色甲\t帐号甲\t12345", match[1].str());

  // A new query resets the statics; an offline answer (ret 2) changes
  // nothing and writes nothing.
  SetText(*dlg, IDC_ONLINEQUERY_NAME, "角色乙");
  Click(*dlg, IDOK);
  Feed({OnlineReply("角色乙", 2, 2)});
  EXPECT_EQ("未在线.", GetText(*dlg, IDC_ONLINEQUERY_STATE));
  EXPECT_EQ("", GetText(*dlg, IDC_ONLINEQUERY_ACCOUNT));
  EXPECT_EQ(1u, Online().size());
}

TEST_F(OnlineQueryTest, ImportSendsBothQuestionsPerLineAndTwoImportsAppend) {
  CPlayerOnlineQueryDlg* dlg = CPlayerOnlineQueryDlg::Open(kGame);
  ASSERT_NE(nullptr, dlg);
  const std::string names = WriteNames("five", "甲\nb\n\nc\r\nd");
  dlg->SetFileChooser([&](HWND, std::string* path) {
    *path = names;
    return true;
  });
  boxes.Expect("共导入并发送5名玩家!", IDOK);
  Click(*dlg, IDC_ONLINEQUERY_IMPORT);
  EXPECT_EQ((std::vector<std::string>{"11:甲", "13:甲", "11:b", "13:b", "11:", "13:", "11:c", "13:c", "11:d", "13:d"}),
            Asked())
      << "each line without its line end, the empty one too";
  Feed({OnlineReply("甲", 1, 1), OnlineReply("b", 2, 1)});
  boxes.Expect("共导入并发送5名玩家!", IDOK);
  Click(*dlg, IDC_ONLINEQUERY_IMPORT);
  EXPECT_EQ(20u, Asked().size());
  Feed({OnlineReply("c", 1, 1)});
  EXPECT_EQ(3u, Online().size()) << "the second import appends";
  EXPECT_EQ("c\t已在线,服务器：一区", GetText(*dlg, IDC_ONLINEQUERY_STATE)) << "the latest answer";

  // A file that cannot be opened, or a cancelled choice: nothing, no message.
  Sender(kGame).sent.clear();
  dlg->SetFileChooser([](HWND, std::string* path) {
    *path = "Z:\\no\\such\\names.txt";
    return true;
  });
  Click(*dlg, IDC_ONLINEQUERY_IMPORT);
  dlg->SetFileChooser([](HWND, std::string*) { return false; });
  Click(*dlg, IDC_ONLINEQUERY_IMPORT);
  EXPECT_TRUE(Asked().empty());
}

TEST_F(OnlineQueryTest, AfterAGameSwitchAnswersGoToTheCurrentGamesFiles) {
  CPlayerOnlineQueryDlg* dlg = CPlayerOnlineQueryDlg::Open(kGame);
  ASSERT_NE(nullptr, dlg);
  Click(*dlg, IDOK);  // handlers on game 5's manager
  ASSERT_EQ(dlg, CPlayerOnlineQueryDlg::Open(kOther));
  EXPECT_EQ("无国家：玩家在线查询", WindowText(*dlg));
  Feed({OnlineReply("角色", 1, 1), IdReply("角色", "帐号", 9)});
  EXPECT_TRUE(Online(kGame).empty());
  EXPECT_EQ(1u, Online(kOther).size());
  EXPECT_EQ(1u, Accounts(kOther).size());
  Click(*dlg, IDOK);
  EXPECT_EQ(2u, Asked(kOther).size()) << "the next query goes to the new game";
}

}  // namespace
