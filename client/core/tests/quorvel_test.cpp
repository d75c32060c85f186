// The bridge to the customer-service plug-in with a recording stand-in for
// the plug-in's interface: binding, the order of the calls, the processor on
// the command connection, the user-info and rights texts, and the show that
// a GM-attribute reply posts to a window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "FakeGame.h"
#include "KestroCmdex.h"
#include "QuorvelManager.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// Records every call of the bridge; its sends go through the host's sender.
class RecordingPlugin : public CGMFunctionInterface {
 public:
  void SetNetSender(CNetSendInterface* s) override {
    calls.push_back("SetNetSender");
    sender = s;
  }
  int OnNetCommand(const Cmd::t_NullCmd* command, int length) override {
    // Kept apart from calls, so received commands do not disturb the checks on the order of calls.
    // The bytes are copied, since the command need not outlive this call.
    commands.emplace_back(reinterpret_cast<const char*>(command), static_cast<std::size_t>(length));
    return 0;
  }
  void SetUserInfo(const char* text) override {
    calls.push_back("SetUserInfo");
    // Copied into a string, so the test can read the text after the bridge has released its own.
    userInfo = text;
  }
  void SetRightAndServerMap(const char* xml) override {
    calls.push_back("SetRightAndServerMap");
    rights = xml;
  }
  const char* GetText() override {
    // Recorded only so that a test can show that the bridge does not call it.
    calls.push_back("GetText");
    return "";
  }
  int ShowMainPanel() override {
    calls.push_back("ShowMainPanel");
    return 0;
  }
  void CloseMainPanel() override { calls.push_back("CloseMainPanel"); }

  std::vector<std::string> calls;
  std::vector<std::string> commands;
  std::string userInfo, rights;
  // Set when the bridge binds. Tests send through it as the plug-in would.
  CNetSendInterface* sender = nullptr;
};

// The command connection that records raw frames too.
class RawClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  // Goes to raw and not to sent, so a test can tell a frame passed on as it is from a message that
  // the client framed.
  bool SendRaw(const void* bytes, std::size_t length) override {
    raw.emplace_back(static_cast<const char*>(bytes), length);
    return true;
  }
  std::vector<std::string> raw;
};

class RawGame : public FakeGame {
 public:
  explicit RawGame(int id) : FakeGame(id), rawCommand(id) {}
  // Client 1 is the command connection. Returning rawCommand for it puts the recording client
  // where the bridge looks for the connection; other ids get the chat client.
  CGmNetClient* GetClient(int clientId) override { return clientId == 1 ? &rawCommand : &chat; }
  RawClient rawCommand;
};

class QuorvelBridgeTest : public ::testing::Test {
 protected:
  // The third argument is the source of the plug-in's interface. It counts how often the manager
  // asks and gives null while available is false. It uses members of this fixture, so manager is
  // declared last and destroyed first.
  QuorvelBridgeTest() : game(7), manager(7, &game, [this]() -> CGMFunctionInterface* {
    ++sourceCalls;
    return available ? &plugin : nullptr;
  }) {}

  // Hands the reply to the rights object on the calling thread. The GM name set here comes back in
  // the user-info text.
  void Attr(const std::string& xml) {
    t_Return_Attr_Gm reply;
    CopyTextToField(reply.gmName, sizeof reply.gmName, "客服小李");
    CopyTextToField(reply.content, sizeof reply.content, xml);
    game.priv.OnGmAttrReply(MakeCmd(reply));
  }
  void AddZone(DWORD id, const std::string& desc) {
    ElementObject::Zone zone;
    zone.zone.id = id;
    // Copies at most the size of the field and adds no zero, so a long description fills it to the
    // last byte.
    std::memcpy(zone.desc, desc.data(), desc.size() < sizeof zone.desc ? desc.size() : sizeof zone.desc);
    game.config.GetElementObject()->AddZone(zone);
  }
  // One received command of the command connection, on another thread as
  // the dispatch thread does it.
  void Receive(BYTE cmd, BYTE para) {
    Cmd::t_NullCmd c(cmd, para);
    // Joined at once, so what the handlers recorded can be read as soon as Receive returns.
    std::thread([&] { game.rawCommand.Dispatch(MakeCmd(c)); }).join();
  }

  RecordingPlugin plugin;
  RawGame game;
  int sourceCalls = 0;
  bool available = true;
  CQuorvelManager manager;
};

TEST_F(QuorvelBridgeTest, NullInterfaceMakesNoCallAndTheNextShowAsksAgain) {
  available = false;
  manager.Show(true);
  EXPECT_EQ(1, sourceCalls);
  EXPECT_FALSE(manager.IsShown());
  // With no plug-in bound, a received command must not reach the plug-in.
  Receive(132, 3);
  manager.Show(false);  // unbound: nothing
  EXPECT_TRUE(plugin.calls.empty());
  EXPECT_TRUE(plugin.commands.empty());

  available = true;
  manager.Show(true);
  // The failed attempt is not kept: the second show asks the source again and then binds in full,
  // with the sender set before any text and the panel opened last.
  EXPECT_EQ(2, sourceCalls);
  EXPECT_EQ((std::vector<std::string>{"SetNetSender", "SetUserInfo", "SetRightAndServerMap", "ShowMainPanel"}),
            plugin.calls);
}

TEST_F(QuorvelBridgeTest, TwoShowsBindOnceAndRegisterTheProcessorOnce) {
  int handled = 0;
  // An ordinary handler for the same command as the plug-in gets, to show that both see it.
  game.rawCommand.RegisterHandler(CGmNetClient::KeyOf(132, 3), sizeof(Cmd::t_NullCmd), [&](const CmdPtr&) {
    ++handled;
    return true;
  });
  manager.Show(true);
  manager.Show(true);
  EXPECT_EQ(1, sourceCalls);
  // The second show skips the source and SetNetSender but sends both texts again, so the plug-in
  // gets current data each time.
  EXPECT_EQ((std::vector<std::string>{"SetNetSender", "SetUserInfo", "SetRightAndServerMap", "ShowMainPanel",
                                      "SetUserInfo", "SetRightAndServerMap", "ShowMainPanel"}),
            plugin.calls);
  Receive(132, 3);
  ASSERT_EQ(1u, plugin.commands.size()) << "offered once: the processor is registered once";
  EXPECT_EQ(6u, plugin.commands[0].size());
  EXPECT_EQ(1, handled) << "the processor never consumes";

  // The plug-in's frames reach the command connection unchanged.
  const char frame[] = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_NE(nullptr, plugin.sender);
  // The frame consists mostly of zero bytes, so the length has to travel with it; a copy made as a
  // C string would end after the first byte.
  EXPECT_EQ(1, plugin.sender->Send(frame, sizeof frame));
  ASSERT_EQ(1u, game.rawCommand.raw.size());
  EXPECT_EQ(std::string(frame, sizeof frame), game.rawCommand.raw[0]);
  EXPECT_TRUE(game.rawCommand.sent.empty()) << "no framing of its own";
}

TEST_F(QuorvelBridgeTest, AfterACloseTheHandlersStillGetEveryCommand) {
  int handled = 0;
  game.rawCommand.RegisterHandler(CGmNetClient::KeyOf(132, 7), sizeof(Cmd::t_NullCmd), [&](const CmdPtr&) {
    ++handled;
    return true;
  });
  manager.Show(true);
  Receive(132, 7);
  manager.Show(false);
  EXPECT_EQ("CloseMainPanel", plugin.calls.back());
  EXPECT_FALSE(manager.IsShown());
  Receive(132, 7);
  Receive(132, 7);
  // Of three commands, the plug-in saw just the one that came while it was shown; the handler saw
  // all three.
  EXPECT_EQ(1u, plugin.commands.size());
  EXPECT_EQ(3, handled);
  for (const std::string& call : plugin.calls) EXPECT_NE("GetText", call);
}

TEST_F(QuorvelBridgeTest, UserInfoAndRightsTexts) {
  Attr("<root><group_id>3</group_id><group_name>客服一组</group_name><work_state>1</work_state>"
       "<is_auto_work>0</is_auto_work><max_auto_works>4</max_auto_works><AO_opReply/><AO_opPretreat/></root>");
  game.priv.GetGmInfo();
  // 0x00070001 is 7 * 65536 + 1 = 458753, the decimal id in the expected text. The name holds &, <
  // and >, which must be escaped there.
  AddZone(0x00070001, "一区 & <新>");
  AddZone(0x00070002, std::string(100, 'd'));  // no zero byte in the field
  // Ids are printed as signed numbers, so this one appears as -5 and not as 4294967291.
  AddZone(static_cast<DWORD>(-5), "");
  manager.Show(true);
  // The first four numbers are the group id, the work state, the automatic-work flag and the
  // maximum from the reply. The GM name and the group name follow, each after a tab.
  EXPECT_EQ("3 1 0 4 0\t客服小李\t客服一组", plugin.userInfo);
  // The rights come in alphabetical order, not in the order of the reply, and each one ends with a
  // bar.
  EXPECT_EQ("<root><right>AO_opPretreat|AO_opReply|</right><ServerMap>"
            "<Server id=\"458753\">一区 &amp; &lt;新&gt;</Server>"
            "<Server id=\"458754\">" + std::string(100, 'd') + "</Server>"
            "<Server id=\"-5\"></Server></ServerMap></root>",
            plugin.rights);
}

TEST_F(QuorvelBridgeTest, NoRightsNoZonesAndALongGroupName) {
  Attr("<root><group_id>12</group_id><group_name>" + std::string(2000, 'g') + "</group_name></root>");
  manager.Show(true);
  EXPECT_EQ("<root><right></right><ServerMap></ServerMap></root>", plugin.rights);
  // The text is cut at 1023 bytes, in the middle of the group name. Values that the reply lacks
  // appear as 0.
  ASSERT_EQ(1023u, plugin.userInfo.size());
  const std::string head = "12 0 0 0 0\t客服小李\t";
  EXPECT_EQ(head + std::string(1023 - head.size(), 'g'), plugin.userInfo);
}

// A window of this thread that answers the posted show as the main window does.
class ShowWindowFor {
 public:
  explicit ShowWindowFor(CQuorvelManager& manager) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuorvelShowTest";
    ::RegisterClassA(&wc);
    // A message-only window: it is not shown but still receives posted messages, on the thread
    // that created it.
    hwnd = ::CreateWindowA("QuorvelShowTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&manager));
  }
  ~ShowWindowFor() { ::DestroyWindow(hwnd); }
  void Pump() {
    // Empties the queue and returns without waiting, so a test can also show that nothing was
    // posted.
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
  }
  HWND hwnd;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == CQuorvelManager::WM_QUORVEL_SHOW) {
      // The pointer is stored only after the window exists. Messages that arrive during creation
      // are other ones and go to DefWindowProcA, so they do not need it.
      auto* manager = reinterpret_cast<CQuorvelManager*>(::GetWindowLongPtrA(h, GWLP_USERDATA));
      // The message carries the game id in wp and show or hide in lp.
      EXPECT_EQ(static_cast<WPARAM>(manager->GetGameId()), wp);
      manager->Show(lp != 0);
      return 0;
    }
    return ::DefWindowProcA(h, msg, wp, lp);
  }
};

TEST_F(QuorvelBridgeTest, AttributeRepliesReShowOnlyAfterTheCommand) {
  ShowWindowFor window(manager);
  Attr("<root><group_id>1</group_id><work_state>1</work_state></root>");
  window.Pump();
  EXPECT_TRUE(plugin.calls.empty()) << "no handler before the quorvel command";

  // The quorvel command: the handler, then a show.
  game.priv.SetGmAttrHandler(manager.ShowHandlerFor(window.hwnd));
  manager.Show(true);
  manager.Show(false);  // the GM closed it meanwhile
  // Forgets the calls of the first show. The plug-in stays bound, so SetNetSender is missing from
  // the list expected below.
  plugin.calls.clear();

  // 128/29 led to a new reply, handled on the dispatch thread: the show is
  // posted, not run there.
  std::thread([&] {
    Attr("<root><group_id>2</group_id><work_state>0</work_state><AO_opReply/></root>");
  }).join();
  // Still empty before Pump, which proves that the reply only posted a message. The calls then run
  // on the window's thread.
  EXPECT_TRUE(plugin.calls.empty());
  window.Pump();
  EXPECT_EQ((std::vector<std::string>{"SetUserInfo", "SetRightAndServerMap", "ShowMainPanel"}), plugin.calls);
  // The reply has no group name, so the text ends with the tab.
  EXPECT_EQ("2 0 0 0 0\t客服小李\t", plugin.userInfo);
  EXPECT_EQ("<root><right>AO_opReply|</right><ServerMap></ServerMap></root>", plugin.rights);
  EXPECT_TRUE(manager.IsShown());
}

}  // namespace
