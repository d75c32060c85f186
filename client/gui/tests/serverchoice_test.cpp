// The server choice dialogs and the server group editor under wine64 + Xvfb:
// the game's chat connection records the subscriptions, a recording owner
// takes the choice, message boxes are answered from scripts.
#include "noticegame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "reportblogdlg.h"
#include "reportmonitordlg.h"
#include "serverchosedlg.h"
#include "servergroupdlg.h"
#include "modlessdlg.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"

using namespace kestro::testing;

namespace {

// Offers what a monitor offers to its choice dialog and records the calls.
struct RecordingOwner : CServerChoiceOwner {
  // Keeps the latest value and also logs the call, so a test can check both what was handed over
  // and in which order. A confirmation replaces the stored value, even with an empty one.
  void SetChosenChannels(const std::vector<int>& c) override {
    channels = c;
    calls.push_back("channels");
  }
  void SetChosenServers(const ChosenServers& s) override {
    servers = s;
    calls.push_back("servers");
  }
  void ShowOwner() override { calls.push_back("show"); }
  // Decides which filter gets the chosen channels on a confirmation: true sends them to the
  // automatic chat filter.
  bool IsAutomaticMonitor() const override { return automatic; }

  std::vector<int> channels;
  ChosenServers servers;
  std::vector<std::string> calls;
  bool automatic = false;
};

// Zones that cover the listing rules: type 0 goes under 电信, type 1 under 网通, zone 9 has type 2 and
// fits neither, and zone 3 is not in use. Zone 8 is left out on purpose of the tests, although the
// saved group 老区 contains it.
const std::vector<Cmd::KestroEx::stZoneObject>& TestZones() {
  static const std::vector<Cmd::KestroEx::stZoneObject> zones = {
      Zone(1, "一区"),  Zone(2, "电信二区", 1), Zone(3, "停用区", 0, 0), Zone(4, "新一区"), Zone(6, "新二区"),
      Zone(9, "九区", 2), Zone(10, "十区"),       Zone(11, "十一区", 1)};
  return zones;
}

// Game 5 ("测试区": countries 魏国, 蜀国, 吴国; groups 4 and 6 "新区", 8
// "老区") with its chat connection recorded.
class ChoiceFixture : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The games outlive a single test, so whatever a test changes in their managers has to be
    // undone before the next one runs.
    games = &NoticeGames::Get();
    games->Login(5, "gm01", "servergroup");
    games->Login(7, "gm01", "servergroup");
    games->SetZones(5, TestZones());
    app = games->Game(5).app;
    // Client 2 is the chat connection. Its outgoing bytes go to the recorder, and the recorder's
    // result becomes the result of the send, which is how a test makes a subscription fail.
    app->GetClient(2)->SetSendTapForTesting(
        [this](const void* bytes, std::size_t length) { return chat.SendCmd(bytes, length); });
    // The login and the zone list may have sent commands of their own; clearing them lets the
    // tests count from zero.
    games->Game(5).sender.sent.clear();
  }
  void TearDown() override {
    // The tap holds a pointer to this fixture, so it has to go before the fixture does.
    app->GetClient(2)->SetSendTapForTesting(nullptr);
    DialogTest::TearDown();
  }

  NoticeGames* games = nullptr;
  GameApp* app = nullptr;
  RecordingClient chat{5};
};

// One of the three choice dialogs, shown, with a recording owner.
class ChoiceTest : public ChoiceFixture {
 protected:
  void TearDown() override {
    // The dialogs close and the loop runs while the tap is still in place; only then does the base
    // class take it away. The pump gives the dialogs the chance to delete themselves.
    for (CServerChoseDlg* d : dialogs)
      if (::IsWindow(*d)) d->CloseDialog(0);
    ui.PumpPending();
    ChoiceFixture::TearDown();
  }
  CServerChoseDlg* Open(CServerChoseDlg* dlg, RecordingOwner* owner) {
    // Registered before it is shown, so that TearDown closes the dialog even if showing it fails.
    dialogs.push_back(dlg);
    dlg->SetOwner(owner);
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    return dlg;
  }
  HTREEITEM TreeItem(CServerChoseDlg* dlg, const std::string& path) {
    HTREEITEM item = FindTreeItem(*dlg, IDC_SERVERCHOSE_SERVERS, path);
    EXPECT_NE(item, nullptr) << path;
    return item;
  }
  // Brings an item to the wanted state. A click toggles, so it is made only when the state
  // differs, and the final check catches a click that had no effect.
  void Tick(CServerChoseDlg* dlg, const std::string& path, bool on) {
    HTREEITEM item = TreeItem(dlg, path);
    if (item == nullptr) return;
    if (IsTreeItemChecked(*dlg, IDC_SERVERCHOSE_SERVERS, item) != on) {
      EXPECT_TRUE(ClickTreeCheckBox(*dlg, IDC_SERVERCHOSE_SERVERS, item)) << path;
    }
    EXPECT_EQ(on, IsTreeItemChecked(*dlg, IDC_SERVERCHOSE_SERVERS, item)) << path;
  }
  // Unticks everything and confirms, so that the game's managers hold no
  // subscription of this dialog afterwards.
  void Release(CServerChoseDlg* dlg) {
    // A null item stands for the whole tree. Confirming with nothing ticked then sends one
    // unsubscription for each zone that the dialog still has marked.
    dlg->ServerTree().Tree().SetCheckRecursive(nullptr, false);
    Click(*dlg, IDOK);
  }
  void SetChannelCheck(CServerChoseDlg* dlg, int row, bool on) {
    ListView_SetCheckState(Item(*dlg, IDC_SERVERCHOSE_CHANNELS), row, on);
  }
  bool ChannelChecked(CServerChoseDlg* dlg, int row) {
    return ListView_GetCheckState(Item(*dlg, IDC_SERVERCHOSE_CHANNELS), row) != FALSE;
  }

  std::vector<CServerChoseDlg*> dialogs;  // not owned: they delete themselves
};

// What differs between the three choice dialogs, so that one test body can run over them. The
// command pairs are those for subscribing to and unsubscribing from a zone.
struct Variant {
  const char* name;
  std::function<CServerChoseDlg*()> make;
  BYTE addCmd, addPara, removeCmd, removePara;
  bool report;    // report delivery (129/154) starts before the first zone
  bool channels;  // shows the channel list
  // The owner's calls in the order a confirmation makes them; without a channel list there is no
  // "channels" call.
  std::vector<std::string> ownerCalls;
};

std::vector<Variant> Variants() {
  using namespace Cmd::Kestro;
  return {
      {"chat", [] { return new CServerChoseDlg(5); }, 128, 19, 128, 20, false, true, {"channels", "servers", "show"}},
      {"report", [] { return new CServerChoseForReportDlg(5); }, 129, 155, 129, 156, true, true,
       {"channels", "servers", "show"}},
      {"blog", [] { return new CServerChoseForBlogDlg(5); }, 129, 155, 129, 156, true, false, {"servers", "show"}},
  };
}

// The zone of a chat or report subscription command (GM name, then zone).
int ZoneOf(const std::string& bytes, BYTE cmd) {
  // The two commands have different layouts, so the bytes must be read with the structure that
  // belongs to the command number.
  if (cmd == 128) return RecordingClient::As<Cmd::Kestro::t_GmRequestData_Kestro>(bytes).zone.zone;
  return RecordingClient::As<Cmd::KestroEx::t_GmReqReportData_Kestro>(bytes).zone.zone;
}

// Keeps the order of sending and any repeats, so comparing with {1, 2} also proves that each zone
// was sent once and in that order.
std::vector<int> ZonesOf(const RecordingClient& client, BYTE cmd, BYTE para) {
  std::vector<int> zones;
  for (const std::string& s : client.Of(cmd, para)) zones.push_back(ZoneOf(s, cmd));
  return zones;
}

TEST_F(ChoiceTest, ConfirmSubscribesTickedZonesOnceAndUnsubscribesUnticked) {
  // The variants share one game and one chat connection. Each pass ends by releasing its zones,
  // otherwise the next could find a zone already subscribed and send nothing.
  for (const Variant& v : Variants()) {
    SCOPED_TRACE(v.name);
    RecordingOwner owner;
    CServerChoseDlg* dlg = Open(v.make(), &owner);
    EXPECT_EQ(v.channels, ::IsWindowVisible(Item(*dlg, IDC_SERVERCHOSE_CHANNELS)) != FALSE);
    if (!v.channels) {
      EXPECT_EQ("测试区：服务器选择", WindowText(*dlg));
    }
    Tick(dlg, "测试区/电信(未分组)/Y一区", true);
    Tick(dlg, "测试区/网通(未分组)/D电信二区", true);
    // Cleared after the ticks, so that what is recorded next comes from the confirmation alone.
    chat.sent.clear();
    ASSERT_TRUE(Click(*dlg, IDOK));
    EXPECT_EQ((std::vector<int>{1, 2}), ZonesOf(chat, v.addCmd, v.addPara));
    if (v.report) {
      // Report delivery starts once per manager, before its first zone.
      ASSERT_FALSE(chat.sent.empty());
      // The first two bytes of a command are its command and parameter numbers. 129/154 has to be
      // the very first thing sent, ahead of the zones.
      EXPECT_EQ(129, BYTE(chat.sent[0][0]));
      EXPECT_EQ(154, BYTE(chat.sent[0][1]));
      EXPECT_EQ(1u, chat.Of(129, 154).size());
    }
    EXPECT_EQ(v.ownerCalls, owner.calls);
    EXPECT_EQ(2u, owner.servers.size());
    EXPECT_FALSE(::IsWindowVisible(*dlg));
    EXPECT_TRUE(dlg->IsSubscribed(1) && dlg->IsSubscribed(2) && !dlg->IsSubscribed(4));

    // Unchanged: nothing is sent again.
    chat.sent.clear();
    // The confirmed dialog was only hidden. It comes back with its ticks, which match the
    // subscription marks, so a second confirmation finds no difference.
    dlg->ShowDlg(true, nullptr);
    ASSERT_TRUE(Click(*dlg, IDOK));
    EXPECT_TRUE(chat.sent.empty());

    // One unticked subscribed server: one unsubscription; the never
    // subscribed servers (新一区, 十区 ...) none.
    Tick(dlg, "测试区/网通(未分组)/D电信二区", false);
    ASSERT_TRUE(Click(*dlg, IDOK));
    EXPECT_EQ((std::vector<int>{2}), ZonesOf(chat, v.removeCmd, v.removePara));
    EXPECT_TRUE(ZonesOf(chat, v.addCmd, v.addPara).empty());
    // Exactly one command in total: the unticked zone 2 is dropped, and the still ticked zone 1
    // causes no traffic.
    EXPECT_EQ(1u, chat.sent.size());
    EXPECT_FALSE(dlg->IsSubscribed(2));

    chat.sent.clear();
    Release(dlg);
    // Zone 2 is already gone, so the release sends only zone 1.
    EXPECT_EQ((std::vector<int>{1}), ZonesOf(chat, v.removeCmd, v.removePara));
  }
  // The chat manager counts how many holders a zone has. Zero shows that the passes left none
  // behind.
  EXPECT_EQ(0, app->GetChatManager()->GetZoneCount(1));
}

TEST_F(ChoiceTest, ServersCollectTickedCountriesAndChannelsFollowSelectAll) {
  ElementData& data = app->GetConfigManager()->GetElementObject()->GetData();
  // Channel 5 has no name and gets no row, which leaves three named rows plus "全选", four in all.
  for (const auto& c : std::vector<std::pair<int, std::string>>{{1, "世界"}, {2, "国家"}, {5, ""}, {7, "帮派"}}) {
    Channel channel;
    channel.id = c.first;
    channel.name = c.second;
    data.SetChannel(channel);
  }
  // The same word goes into the ordinary and the automatic filter. That way the later difference
  // between the two can come only from which of them received the channels.
  data.SetFilterWords("外挂", "chat");
  data.SetAutoFilterWords("外挂", "autoall");
  app->GetChatAutoFilterManager()->SetStarted(true);
  ChatRecord line;
  line.channel = 7;
  line.content = "卖外挂";
  // Although the automatic filter is started and knows the word, it lets the line pass, because no
  // channels have been chosen for it yet.
  ASSERT_FALSE(app->GetChatAutoFilterManager()->Filter(line));

  RecordingOwner owner;
  owner.automatic = true;
  CServerChoseDlg* dlg = Open(new CServerChoseDlg(5), &owner);
  // Named channels in id order, then "全选" (item data 0).
  HWND list = Item(*dlg, IDC_SERVERCHOSE_CHANNELS);
  ASSERT_EQ(4, ListRowCount(*dlg, IDC_SERVERCHOSE_CHANNELS));
  EXPECT_EQ("世界", ListCell(*dlg, IDC_SERVERCHOSE_CHANNELS, 0, 0));
  EXPECT_EQ("帮派", ListCell(*dlg, IDC_SERVERCHOSE_CHANNELS, 2, 0));
  EXPECT_EQ("全选", ListCell(*dlg, IDC_SERVERCHOSE_CHANNELS, 3, 0));
  EXPECT_EQ(300, ListView_GetColumnWidth(list, 0));

  SetChannelCheck(dlg, 3, true);
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(ChannelChecked(dlg, row)) << row;
  // Unticking a single row leaves "全选" ticked; the link works only from "全选" to the other rows.
  SetChannelCheck(dlg, 1, false);
  EXPECT_TRUE(ChannelChecked(dlg, 3));

  // A server with two of its three countries; countries under an unticked
  // server count for nothing.
  Tick(dlg, "测试区/电信(未分组)/Y一区", true);
  // Ticking the server also ticked its countries. Taking one country away leaves the server itself
  // ticked, so zone 1 still counts.
  Tick(dlg, "测试区/电信(未分组)/Y一区/吴国", false);
  // Ticking a country does not tick its server. Zone 2 therefore stays out of both the owner's map
  // and the subscriptions.
  Tick(dlg, "测试区/网通(未分组)/D电信二区/魏国", true);
  chat.sent.clear();
  ASSERT_TRUE(Click(*dlg, IDOK));
  // The strings of a zone start with the server's own label, followed by the ticked countries in
  // tree order.
  EXPECT_EQ((ChosenServers{{1, {"Y一区", "魏国", "蜀国"}}}), owner.servers);
  // These are channel ids, not rows: channel 2 was unticked, and the ticked "全选" row contributes
  // its 0 at the end.
  EXPECT_EQ((std::vector<int>{1, 7, 0}), owner.channels);
  EXPECT_EQ((std::vector<int>{1}), ZonesOf(chat, 128, 19));
  // The automatic monitor's channels went to the automatic filter only.
  EXPECT_TRUE(app->GetChatAutoFilterManager()->Filter(line));
  EXPECT_FALSE(app->GetChatFilterManager()->Filter(line));

  // Unticking "全选" unticks every row.
  dlg->ShowDlg(true, nullptr);
  SetChannelCheck(dlg, 3, false);
  for (int row = 0; row < 4; ++row) EXPECT_FALSE(ChannelChecked(dlg, row)) << row;
  // The filter belongs to the game and outlives the dialog, so it is stopped again for the tests
  // that follow.
  app->GetChatAutoFilterManager()->SetStarted(false);
  Release(dlg);
}

TEST_F(ChoiceTest, ReloadClearsTicksAndTheNextConfirmUnsubscribesEveryZone) {
  RecordingOwner owner;
  CServerChoseDlg* dlg = Open(new CServerChoseDlg(5), &owner);
  Tick(dlg, "测试区/电信(未分组)/Y一区", true);
  Tick(dlg, "测试区/新区/X新一区", true);
  ASSERT_TRUE(Click(*dlg, IDOK));
  ASSERT_TRUE(dlg->IsSubscribed(1) && dlg->IsSubscribed(4));

  dlg->ShowDlg(true, nullptr);
  // The command connection has its own recorder. The zone list is requested there, while the
  // subscriptions go through the chat connection.
  games->Game(5).sender.sent.clear();
  ASSERT_TRUE(Click(*dlg, IDC_SERVERCHOSE_RELOAD));
  EXPECT_EQ(1u, games->Game(5).sender.Of(129, 103).size()) << "the zone list is asked for again";
  // The zone list arrives on the command connection's dispatch thread.
  Cmd::KestroEx::t_ZoneList_Reply_Kestro head;
  head.ret = 1;
  // The reply is a head with the number of zones, followed directly by that many zone records. The
  // count is one byte, so this way of building it holds at most 255 zones.
  head.size = static_cast<BYTE>(TestZones().size());
  std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
  for (const auto& z : TestZones()) bytes.append(reinterpret_cast<const char*>(&z), sizeof z);
  CmdPtr reply = CmdPtr::Copy(bytes.data(), bytes.size());
  ConfigManager* config = app->GetConfigManager();
  DispatchThread dispatch;
  // The UI loop keeps running while the handler works on the other thread, so a handler that needs
  // the UI thread can finish within the time limit.
  ASSERT_TRUE(dispatch.RunAndPump(ui, [config, reply] { config->OnZoneListReply(reply); }, 3000));
  ASSERT_TRUE(ui.PumpUntil([&] { return FindTreeItem(*dlg, IDC_SERVERCHOSE_SERVERS, "测试区/新区/X新一区") != nullptr; },
                           3000));
  // Looked up again after the reload, because item handles taken before the tree was refilled need
  // not be valid any more.
  HTREEITEM server = TreeItem(dlg, "测试区/电信(未分组)/Y一区");
  EXPECT_FALSE(IsTreeItemChecked(*dlg, IDC_SERVERCHOSE_SERVERS, server));
  // Ticks and marks are separate: a reload resets what is shown, while the marks still record what
  // the server was asked to send.
  EXPECT_TRUE(dlg->IsSubscribed(1) && dlg->IsSubscribed(4)) << "the marks stay";

  chat.sent.clear();
  ASSERT_TRUE(Click(*dlg, IDOK));
  // Zones 1 and 4 are marked but no longer ticked, so the confirmation drops both. The owner is
  // handed an empty map in place of its old choice.
  EXPECT_EQ((std::vector<int>{1, 4}), ZonesOf(chat, 128, 20));
  EXPECT_TRUE(owner.servers.empty());
}

// A refused subscription leaves the zone unmarked: unticking it later must
// not drop the chat-manager reference of another monitor of the game.
TEST_F(ChoiceTest, RefusedSubscriptionLeavesTheZoneToOtherMonitors) {
  RecordingOwner first, second;
  CServerChoseDlg* a = Open(new CServerChoseDlg(5), &first);
  Tick(a, "测试区/电信(未分组)/Y一区", true);
  // From here on the recorder reports each send as failed, so the chat manager must not count the
  // zone and the dialog must not mark it.
  chat.fail = true;
  ASSERT_TRUE(Click(*a, IDOK));
  chat.fail = false;
  EXPECT_FALSE(a->IsSubscribed(1));
  EXPECT_EQ(0, app->GetChatManager()->GetZoneCount(1));

  CServerChoseDlg* b = Open(new CServerChoseDlg(5), &second);
  Tick(b, "测试区/电信(未分组)/Y一区", true);
  chat.sent.clear();
  ASSERT_TRUE(Click(*b, IDOK));
  // The failed attempt left no count behind, so the second dialog is the zone's first holder and
  // really sends the subscription.
  EXPECT_EQ((std::vector<int>{1}), ZonesOf(chat, 128, 19));
  EXPECT_EQ(1, app->GetChatManager()->GetZoneCount(1));

  a->ShowDlg(true, nullptr);
  // The first dialog still shows its tick from the refused attempt. Removing it compares an
  // unticked box with an unmarked zone, so nothing is sent and the count stays at 1.
  Tick(a, "测试区/电信(未分组)/Y一区", false);
  chat.sent.clear();
  ASSERT_TRUE(Click(*a, IDOK));
  EXPECT_TRUE(chat.Of(128, 20).empty());
  EXPECT_EQ(1, app->GetChatManager()->GetZoneCount(1)) << "the second monitor's subscription survives";

  Release(b);
  // The count falls from 1 to 0 here, and only that last release tells the server.
  EXPECT_EQ((std::vector<int>{1}), ZonesOf(chat, 128, 20));
}

// A monitor opened from the menu has no window until its first choice: a
// choice cancelled or closed before then takes the monitor with it; once
// the monitor is open, a cancelled choice only hides.
TEST_F(ChoiceFixture, AChoiceDroppedBeforeItsMonitorOpenedTakesTheMonitorWithIt) {
  // Each opener answers the choice's window and a way to read the owner's.
  using Opened = std::pair<HWND, std::function<HWND()>>;
  // Within this test the name hides the fixture's recorder of the chat connection.
  auto chat = [](bool report) {
    CChatMonitorDlg* m = report ? new CReportMonitorDlg(5) : new CChatMonitorDlg(5, 0, 0, 0);
    EXPECT_TRUE(m->ChooseZones());
    // The monitor's window handle is read later through the function, because the window does not
    // exist until the choice is confirmed. It may be called only while the monitor still lives.
    return Opened(*m->ChoiceDlg(), [m] { return m->m_hWnd; });
  };
  auto blog = [] {
    auto* b = new CReportBlogDlg(5, 0);
    EXPECT_TRUE(b->ShowServerChoice());
    return Opened(*b->ChoiceDlg(), [b] { return b->m_hWnd; });
  };
  // Each call of an opener makes a new monitor, so the three parts of a pass do not share one.
  const std::vector<std::pair<const char*, std::function<Opened()>>> owners = {
      {"chat monitor", [&] { return chat(false); }},
      {"report monitor", [&] { return chat(true); }},
      {"blog reports", blog}};
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.first);
    // A monitor without a window cannot be tested with IsWindow. The number of message filters in
    // the loop reveals it instead: it returns to this value once the monitor and its choice are
    // deleted.
    const size_t filters = ui.Loop().FilterCount();
    // Cancelled: the monitor and its choice are deleted.
    HWND choice = owner.second().first;
    ASSERT_TRUE(::IsWindowVisible(choice));
    ASSERT_TRUE(Click(choice, IDCANCEL));
    // The deletion is complete only after the pending messages have been handled.
    ui.PumpPending();
    EXPECT_FALSE(::IsWindow(choice));
    EXPECT_EQ(ui.Loop().FilterCount(), filters) << "the monitor or its choice was not deleted";
    // Closed by close-all: the same.
    choice = owner.second().first;
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    EXPECT_FALSE(::IsWindow(choice));
    EXPECT_EQ(ui.Loop().FilterCount(), filters);
    // Open: a later cancelled choice keeps the monitor.
    auto opened = owner.second();
    ASSERT_TRUE(Click(opened.first, IDOK));
    ui.PumpPending();
    // Read only after the confirmation, which is what creates the monitor's window.
    HWND monitor = opened.second();
    ASSERT_TRUE(::IsWindow(monitor));
    ::ShowWindow(opened.first, SW_SHOWNORMAL);
    ASSERT_TRUE(Click(opened.first, IDCANCEL));
    ui.PumpPending();
    EXPECT_TRUE(::IsWindow(monitor));
    // The choice window also survives, hidden, so it can be opened again from the monitor.
    EXPECT_TRUE(::IsWindow(opened.first));
    // With the monitor open, close-all ends it together with its choice, and the filter count
    // drops back.
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    EXPECT_FALSE(::IsWindow(monitor));
    EXPECT_EQ(ui.Loop().FilterCount(), filters);
  }
}

TEST_F(ChoiceTest, CancelHidesAndKeepsTicksAndTheGroupEditorIsOnePerProcess) {
  RecordingOwner owner;
  CServerChoseDlg* dlg = Open(new CServerChoseDlg(5), &owner);
  EXPECT_EQ("测试区：", WindowText(*dlg).substr(0, std::string("测试区：").size()));
  Tick(dlg, "测试区/电信(未分组)/Y一区", true);
  chat.sent.clear();
  ::SendMessage(*dlg, WM_CLOSE, 0, 0);
  ui.PumpPending();  // the close box posts the cancel command
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  EXPECT_TRUE(::IsWindow(*dlg));
  // A cancelled choice sends nothing and tells the owner nothing; the new tick merely waits in the
  // hidden dialog.
  EXPECT_TRUE(chat.sent.empty());
  EXPECT_TRUE(owner.calls.empty());
  dlg->ShowDlg(true, nullptr);
  EXPECT_TRUE(IsTreeItemChecked(*dlg, IDC_SERVERCHOSE_SERVERS, TreeItem(dlg, "测试区/电信(未分组)/Y一区")));

  // The resize moves only confirm, cancel and reload.
  RECT tree{}, ok{}, wnd{};
  ::GetWindowRect(Item(*dlg, IDC_SERVERCHOSE_SERVERS), &tree);
  ::GetWindowRect(Item(*dlg, IDOK), &ok);
  ::GetWindowRect(*dlg, &wnd);
  ::SetWindowPos(*dlg, nullptr, 0, 0, wnd.right - wnd.left + 40, wnd.bottom - wnd.top + 30, SWP_NOMOVE | SWP_NOZORDER);
  RECT tree2{}, ok2{};
  ::GetWindowRect(Item(*dlg, IDC_SERVERCHOSE_SERVERS), &tree2);
  ::GetWindowRect(Item(*dlg, IDOK), &ok2);
  EXPECT_EQ(tree.right - tree.left, tree2.right - tree2.left);
  EXPECT_EQ(tree.bottom - tree.top, tree2.bottom - tree2.top);
  // The window grew by 40 by 30 pixels. The button moves by the full difference, while the tree
  // keeps its size.
  EXPECT_EQ(40, ok2.left - ok.left);
  EXPECT_EQ(30, ok2.top - ok.top);

  ASSERT_TRUE(Click(*dlg, IDC_SERVERCHOSE_GROUPS));
  // The editor already exists, so the game passed in is ignored and the one made for game 5 comes
  // back. A new editor for 99 would show in the id check below.
  CServerGroupDlg* editor = CServerGroupDlg::ChoiceDialogEditor(99);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(5, editor->GetGameId());
  EXPECT_TRUE(::IsWindowVisible(*editor));
  EXPECT_EQ("测试区：服务器分组", WindowText(*editor));
  // A dialog of another game shows the same editor, with its first game.
  ::ShowWindow(*editor, SW_HIDE);
  CServerChoseDlg* other = Open(new CServerChoseDlg(7), &owner);
  ASSERT_TRUE(Click(*other, IDC_SERVERCHOSE_GROUPS));
  EXPECT_EQ(editor, CServerGroupDlg::ChoiceDialogEditor(7));
  EXPECT_EQ(5, editor->GetGameId());
  EXPECT_TRUE(::IsWindowVisible(*editor));
  // The editor is shared by the whole process and does not belong to a choice dialog, so the test
  // has to close it itself.
  editor->CloseDialog(0);
  ui.PumpPending();
  // The tick was never confirmed, so there is no subscription to give back and clearing the tree
  // is enough.
  dlg->ServerTree().Tree().SetCheckRecursive(nullptr, false);
}

// ---- the group editor ----

class GroupTest : public ChoiceFixture {
 public:
  // The cases below reach the fixture through a GroupTest reference. C++ does not let a derived
  // test use protected members that way, so what they call is public.
  void ExpectBox(const std::string& text, int answer) { boxes.Expect(text, answer); }

 protected:
  void SetUp() override {
    ChoiceFixture::SetUp();
    // The groups are kept in the game's own manager and file, which outlive the test; this copy is
    // what TearDown writes back.
    saved = app->GetConfigManager()->GetServerGroups();
    path = GameAppManager::GameFilePath(GameDir(), 5, "测试区");
  }
  void TearDown() override {
    if (dlg != nullptr && ::IsWindow(*dlg)) dlg->CloseDialog(0);
    ui.PumpPending();
    ::RemoveDirectoryA(path.c_str());
    // A test may have left a folder where the file belongs, and saving would fail until it is
    // removed. For an ordinary file the removal call just fails and changes nothing.
    app->GetConfigManager()->SaveServerGroups(saved);
    ChoiceFixture::TearDown();
  }
  static std::string GameDir() { return NoticeGames::Get().Dir(); }

 public:
  CServerGroupDlg* Open() {
    // The helpers work on this member, so a test that opens several editors closes each one before
    // the next.
    dlg = new CServerGroupDlg(5);
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    return dlg;
  }
  // The rows of list 1255 (or 1254) as "zone name".
  std::vector<std::string> Rows(int id = IDC_SERVERGROUP_SERVERS) {
    std::vector<std::string> rows;
    for (int r = 0; r < ListRowCount(*dlg, id); ++r)
      rows.push_back(ListCell(*dlg, id, r, 0) + " " + ListCell(*dlg, id, r, 1));
    return rows;
  }
  // Finds the row by its zone, because rows shift whenever a server is moved. A missing zone fails
  // the test but still returns 0, so the caller runs on with the first row.
  int RowOf(const std::string& zone) {
    for (int r = 0; r < ListRowCount(*dlg, IDC_SERVERGROUP_SERVERS); ++r)
      if (ListCell(*dlg, IDC_SERVERGROUP_SERVERS, r, 0) == zone) return r;
    ADD_FAILURE() << "no row of zone " << zone;
    return 0;
  }
  void Choose(int entry) { SelectCombo(*dlg, IDC_SERVERGROUP_ENTRIES, entry); }
  void MoveToNew(const std::string& zone) {
    SelectListRow(*dlg, IDC_SERVERGROUP_SERVERS, RowOf(zone));
    Click(*dlg, IDC_SERVERGROUP_TONEW);
  }
  // Opens the panel, moves these zones of entry `entry` into it, names the
  // group and adds it.
  void AddGroup(const std::string& name, int entry, const std::vector<std::string>& zones) {
    // The button toggles the panel, so it is pressed only while the panel is folded.
    if (!dlg->PanelOpen()) Click(*dlg, IDC_SERVERGROUP_PANEL);
    Choose(entry);
    for (const std::string& z : zones) MoveToNew(z);
    SetText(*dlg, IDC_SERVERGROUP_NEWNAME, name);
    // The answer must be queued before the click, since the box appears during the click.
    boxes.Expect("新增分组添加成功！", IDOK, "提示");
    Click(*dlg, IDC_SERVERGROUP_ADDGROUP);
  }
  int Height() {
    RECT r{};
    ::GetWindowRect(*dlg, &r);
    return r.bottom - r.top;
  }
  // Cuts the group element out of the saved file, so that the comparison does not depend on the
  // other settings. The 9 is the length of the closing tag; without the element the whole file is
  // returned and shows up in the failure text.
  std::string GroupsElement() {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string xml = s.str();
    const std::size_t from = xml.find("<groups"), to = xml.find("</groups>");
    if (from == std::string::npos || to == std::string::npos) return xml;
    return xml.substr(from, to + 9 - from);
  }

  std::map<int, std::string> saved;
  std::string path;
  CServerGroupDlg* dlg = nullptr;
};

TEST_F(GroupTest, EntriesListTheServersInUseOfEachNetworkAndGroup) {
  Open();
  EXPECT_EQ("测试区：服务器分组", WindowText(*dlg));
  EXPECT_EQ((std::vector<std::string>{"电信(未分组)", "网通(未分组)", "新区", "老区"}),
            ComboItems(*dlg, IDC_SERVERGROUP_ENTRIES));
  // Inserted at the top: the zone list's order reversed; 停用区 (not in use)
  // and 九区 (type 2) under neither entry.
  EXPECT_EQ((std::vector<std::string>{"10 十区", "1 一区"}), Rows());
  EXPECT_FALSE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_UNGROUP)));
  EXPECT_FALSE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_DELETE)));
  // With the panel folded there is no new group to move a server into.
  EXPECT_FALSE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_TONEW)));
  HWND list = Item(*dlg, IDC_SERVERGROUP_SERVERS);
  EXPECT_EQ(1, ListView_GetColumnWidth(list, 0));
  EXPECT_EQ(150, ListView_GetColumnWidth(list, 1));
  Choose(1);
  EXPECT_EQ((std::vector<std::string>{"11 十一区", "2 电信二区"}), Rows());
  Choose(2);
  EXPECT_EQ((std::vector<std::string>{"6 新二区", "4 新一区"}), Rows());
  // Ungrouping and deleting make sense only for a real group, so they become available from entry
  // 2 on, after the two ungrouped entries.
  EXPECT_TRUE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_UNGROUP)));
  EXPECT_TRUE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_DELETE)));
  Choose(3);
  EXPECT_EQ((std::vector<std::string>{"8 "}), Rows()) << "a zone the store lacks has no name";

  // The panel: 223 pixels, its button's text, the move button.
  const int folded = Height();
  ASSERT_TRUE(Click(*dlg, IDC_SERVERGROUP_PANEL));
  EXPECT_EQ(folded + CServerGroupDlg::kPanelHeight, Height());
  EXPECT_EQ("收起", GetText(*dlg, IDC_SERVERGROUP_PANEL));
  EXPECT_TRUE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_TONEW)));
  ASSERT_TRUE(Click(*dlg, IDC_SERVERGROUP_PANEL));
  EXPECT_EQ(folded, Height());
  EXPECT_EQ("新增分组", GetText(*dlg, IDC_SERVERGROUP_PANEL));
  EXPECT_FALSE(::IsWindowEnabled(Item(*dlg, IDC_SERVERGROUP_TONEW)));
}

TEST_F(GroupTest, EditsFollowTheirRulesAndMessages) {
  struct Box {
    std::string text;
    int answer;
    std::string caption;
  };
  struct Case {
    const char* name;
    std::function<void(GroupTest&)> act;
    std::vector<Box> boxes;
    std::map<int, std::string> groups;  // the working copy afterwards
    // The kind of the latest unsaved change: 0 for none, 1 for a deleted group, 2 for an ungrouped
    // server, 3 for an added group. It selects the question asked on cancel.
    int pending;
    std::function<void(GroupTest&)> check;
  };
  const std::map<int, std::string> start = {{4, "新区"}, {6, "新区"}, {8, "老区"}};
  const std::vector<Case> cases = {
      {"ungroup without a selection", [](GroupTest& t) { t.Choose(2); Click(*t.dlg, IDC_SERVERGROUP_UNGROUP); },
       {{"未选中待删除服务器!", IDOK, "提示"}}, start, 0, nullptr},
      {"ungroup the last server",
       [](GroupTest& t) {
         // Entry 3 is 老区, whose only server is zone 8; taking it out would leave an empty group,
         // so the editor refuses.
         t.Choose(3);
         SelectListRow(*t.dlg, IDC_SERVERGROUP_SERVERS, 0);
         Click(*t.dlg, IDC_SERVERGROUP_UNGROUP);
       },
       {{"当前分组只剩最后一个服务器，请直接删除分组!", IDOK, "提示"}}, start, 0, nullptr},
      {"ungroup answered No",
       [](GroupTest& t) {
         t.Choose(2);
         SelectListRow(*t.dlg, IDC_SERVERGROUP_SERVERS, t.RowOf("4"));
         Click(*t.dlg, IDC_SERVERGROUP_UNGROUP);
       },
       {{"确定要将 新一区 移入未分组?", IDNO, ""}}, start, 0, nullptr},
      {"ungroup answered Yes",
       [](GroupTest& t) {
         t.Choose(2);
         SelectListRow(*t.dlg, IDC_SERVERGROUP_SERVERS, t.RowOf("4"));
         Click(*t.dlg, IDC_SERVERGROUP_UNGROUP);
       },
       {{"确定要将 新一区 移入未分组?", IDYES, ""}}, {{6, "新区"}, {8, "老区"}}, 2,
       [](GroupTest& t) {
         EXPECT_EQ((std::vector<std::string>{"6 新二区"}), t.Rows());
         t.Choose(0);
         // The freed zone 4 returns to its place in the reversed zone order, between 10 and 1, and
         // not at an end of the list.
         EXPECT_EQ((std::vector<std::string>{"10 十区", "4 新一区", "1 一区"}), t.Rows());
       }},
      {"delete a group lists its servers as ungrouped",
       [](GroupTest& t) { t.Choose(2); Click(*t.dlg, IDC_SERVERGROUP_DELETE); },
       {{"确定要删除 新区 分组吗?删除后分组中所有服务器将划分至未分组中.", IDYES, "警告"}}, {{8, "老区"}}, 1,
       [](GroupTest& t) {
         EXPECT_EQ((std::vector<std::string>{"电信(未分组)", "网通(未分组)", "老区"}),
                   ComboItems(*t.dlg, IDC_SERVERGROUP_ENTRIES));
         // The deleted group was the selected entry, so the selection falls back to the first one
         // and the list is refilled from it.
         EXPECT_EQ(0, static_cast<int>(::SendMessage(Item(*t.dlg, IDC_SERVERGROUP_ENTRIES), CB_GETCURSEL, 0, 0)));
         EXPECT_EQ((std::vector<std::string>{"10 十区", "6 新二区", "4 新一区", "1 一区"}), t.Rows());
       }},
      {"delete answered No", [](GroupTest& t) { t.Choose(2); Click(*t.dlg, IDC_SERVERGROUP_DELETE); },
       {{"确定要删除 新区 分组吗?", IDNO, "警告"}}, start, 0, nullptr},
      {"add without a name, then without servers",
       [](GroupTest& t) {
         Click(*t.dlg, IDC_SERVERGROUP_PANEL);
         // The name is checked before the servers, so the first attempt complains about the name
         // although the new group is empty too.
         Click(*t.dlg, IDC_SERVERGROUP_ADDGROUP);
         SetText(*t.dlg, IDC_SERVERGROUP_NEWNAME, "华东");
         Click(*t.dlg, IDC_SERVERGROUP_ADDGROUP);
       },
       {{"请输入新增分组的组名！", IDOK, "提示"}, {"新增分组中无服务器列表,不能添加至列表", IDOK, "提示"}}, start, 0,
       nullptr},
      {"a server moved twice into the new group",
       [](GroupTest& t) {
         Click(*t.dlg, IDC_SERVERGROUP_PANEL);
         t.MoveToNew("1");
         EXPECT_EQ((std::vector<std::string>{"10 十区"}), t.Rows());
         // Moving a server only takes its row away. Choosing another entry and coming back fills
         // the list again, so zone 1 reappears and can be moved a second time.
         t.Choose(1);
         t.Choose(0);
         t.MoveToNew("1");
       },
       {{"该区已存在于新分组中！", IDOK, "提示"}}, start, 0,
       [](GroupTest& t) {
         EXPECT_EQ((std::vector<std::string>{"1 一区"}), t.Rows(IDC_SERVERGROUP_NEWLIST));
         // Clearing forgets the new group's rows.
         Click(*t.dlg, IDC_SERVERGROUP_CLEARNEW);
         EXPECT_TRUE(t.Rows(IDC_SERVERGROUP_NEWLIST).empty());
         EXPECT_EQ("", GetText(*t.dlg, IDC_SERVERGROUP_NEWNAME));
       }},
      {"a group under an existing name gets a second entry",
       [](GroupTest& t) { t.AddGroup("新区", 0, {"10"}); }, {}, {{4, "新区"}, {6, "新区"}, {8, "老区"}, {10, "新区"}}, 3,
       [](GroupTest& t) {
         EXPECT_EQ((std::vector<std::string>{"电信(未分组)", "网通(未分组)", "新区", "老区", "新区"}),
                   ComboItems(*t.dlg, IDC_SERVERGROUP_ENTRIES));
         const std::vector<std::string> rows = {"10 十区", "6 新二区", "4 新一区"};
         // No entry was chosen after adding, so the rows show that the new entry is now selected.
         // Entries collect zones by group name, which is why both 新区 entries list the same three.
         EXPECT_EQ(rows, t.Rows());
         t.Choose(2);
         EXPECT_EQ(rows, t.Rows());
       }},
      {"a zone leaves its old group; the emptied entry stays",
       [](GroupTest& t) { t.AddGroup("合并", 3, {"8"}); }, {}, {{4, "新区"}, {6, "新区"}, {8, "合并"}}, 3,
       [](GroupTest& t) {
         // Zone 8 now belongs to 合并, as a zone has just one group name. The 老区 entry keeps its
         // place in the box but has no zones left.
         t.Choose(3);
         EXPECT_EQ("老区", ComboItems(*t.dlg, IDC_SERVERGROUP_ENTRIES)[3]);
         EXPECT_TRUE(t.Rows().empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // Queued in the order in which the boxes are expected to appear. AddGroup queues its own
    // answer, so the cases using it list none here.
    for (const Box& b : c.boxes) boxes.Expect(b.text, b.answer, b.caption);
    c.act(*this);
    boxes.VerifyAndClear();
    EXPECT_EQ(c.groups, dlg->WorkingCopy());
    EXPECT_EQ(c.pending, dlg->PendingChange());
    if (c.check) c.check(*this);
    // Edits reach only the editor's working copy; the game's groups stay as they were until a
    // save.
    EXPECT_EQ(start, app->GetConfigManager()->GetServerGroups()) << "nothing saved";
    dlg->CloseDialog(0);
    ui.PumpPending();
    dlg = nullptr;
  }
}

TEST_F(GroupTest, CancelAsksByThePendingChange) {
  struct Case {
    std::function<void(GroupTest&)> change;
    const char* question;
  };
  const std::vector<Case> cases = {
      {[](GroupTest& t) {
         t.Choose(2);
         // Part of the text is enough: the full question also names the group and the
         // consequences.
         t.ExpectBox("确定要删除", IDYES);
         Click(*t.dlg, IDC_SERVERGROUP_DELETE);
       },
       "您做的删除分组操作尚未保存，确定不保存？"},
      {[](GroupTest& t) {
         t.Choose(2);
         SelectListRow(*t.dlg, IDC_SERVERGROUP_SERVERS, 0);
         t.ExpectBox("移入未分组", IDYES);
         Click(*t.dlg, IDC_SERVERGROUP_UNGROUP);
       },
       "您做的分组修改操作尚未保存，确定不保存？"},
      {[](GroupTest& t) { t.AddGroup("华东", 0, {"1"}); }, "您新增加的分组尚未保存，确定不保存？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    Open();
    c.change(*this);
    // No keeps the editor open with its change, so the same question comes again on the next
    // attempt, this time through the close box.
    boxes.Expect(c.question, IDNO, "警告");
    Click(*dlg, IDCANCEL);
    EXPECT_TRUE(::IsWindowVisible(*dlg));
    boxes.Expect(c.question, IDYES, "警告");
    ::SendMessage(*dlg, WM_CLOSE, 0, 0);
    ui.PumpPending();  // the close box posts the cancel command
    EXPECT_FALSE(::IsWindowVisible(*dlg));
    boxes.VerifyAndClear();
    dlg->CloseDialog(0);
    ui.PumpPending();
    dlg = nullptr;
  }
  // Nothing pending: no question.
  Open();
  Click(*dlg, IDCANCEL);
  EXPECT_FALSE(::IsWindowVisible(*dlg));
}

TEST_F(GroupTest, SaveWritesTheGroupsAndAFailedWriteKeepsTheChangePending) {
  Open();
  Click(*dlg, IDOK);  // nothing pending: no box at all
  EXPECT_TRUE(boxes.Records().empty());
  AddGroup("华东", 0, {"1", "10"});

  // A file that cannot be replaced (a folder stands in its place).
  ASSERT_TRUE(::DeleteFileA(path.c_str()));
  // The folder blocks the path itself, so the write fails without any change to access rights.
  ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
  boxes.Expect("保存失败", IDOK, "提示");
  Click(*dlg, IDOK);
  boxes.VerifyAndClear();
  // The change stays pending after the failure, so the same edit can be saved again without being
  // repeated.
  EXPECT_EQ(CServerGroupDlg::kGroupAdded, dlg->PendingChange());
  ASSERT_TRUE(::RemoveDirectoryA(path.c_str()));

  boxes.Expect("保存成功!", IDOK, "提示");
  Click(*dlg, IDOK);
  boxes.VerifyAndClear();
  EXPECT_EQ(CServerGroupDlg::kNone, dlg->PendingChange());
  EXPECT_TRUE(::IsWindowVisible(*dlg));
  std::ifstream golden(KESTRO_GOLDEN_DIR "/servergroups.xml", std::ios::binary);
  ASSERT_TRUE(golden.good());
  std::stringstream want;
  want << golden.rdbuf();
  // The cut-out element ends at its closing tag, while the expected file may end in line breaks.
  // Those between the elements must still match, as both files are read in binary mode.
  std::string expected = want.str();
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  EXPECT_EQ(expected, GroupsElement());
  // After a successful save the game's manager holds the new groups as well, not just the file.
  EXPECT_EQ((std::map<int, std::string>{{1, "华东"}, {4, "新区"}, {6, "新区"}, {8, "老区"}, {10, "华东"}}),
            app->GetConfigManager()->GetServerGroups());
}

TEST_F(GroupTest, AnUnsavedGroupSurvivesCancelAndIsSavedLater) {
  Open();
  AddGroup("华东", 1, {"2", "11"});
  boxes.Expect("您新增加的分组尚未保存，确定不保存？", IDYES, "警告");
  Click(*dlg, IDCANCEL);
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  // The same editor is shown again, so its working copy returns: answering Yes skipped the save
  // but did not undo the edit.
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  EXPECT_EQ("华东", ComboItems(*dlg, IDC_SERVERGROUP_ENTRIES).back());
  EXPECT_EQ(CServerGroupDlg::kGroupAdded, dlg->PendingChange());
  boxes.Expect("保存成功!", IDOK, "提示");
  Click(*dlg, IDOK);
  // A separate manager reads the file from disk, so the check cannot be satisfied by groups that
  // exist only in memory.
  ConfigManager reread(5, nullptr);
  ASSERT_TRUE(reread.Load(path));
  // A zone missing from the map would give an empty string here and fail the comparison.
  EXPECT_EQ("华东", reread.GetServerGroups()[2]);
  EXPECT_EQ("华东", reread.GetServerGroups()[11]);
}

}  // namespace
