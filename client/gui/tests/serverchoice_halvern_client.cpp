// The chat server choice against the real relay server (relay_e2e.sh starts
// it with the simulator and the databases): after a confirmation with zone
// 5:1 ticked, a chat line injected for 5:1 reaches the game's chat observers
// and one for the unticked 5:2 does not; after unticking 5:1 its lines stop.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "serverchosedlg.h"

namespace {

using namespace kestro::testing;

struct NullOwner : CServerChoiceOwner {
  void SetChosenChannels(const std::vector<int>&) override {}
  void SetChosenServers(const ChosenServers& s) override { servers = s; }
  void ShowOwner() override {}
  ChosenServers servers;
};

// The chat lines that reached the observer (dispatch thread), by content.
struct Lines {
  std::mutex lock;
  std::vector<std::string> contents;  // guarded by lock
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> l(lock);
    for (const std::string& c : contents)
      if (c.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(lock);
    contents.clear();
  }
};

TEST(ServerChoiceHalvern, TickedZonesCarryChatAndUntickedOnesDoNot) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameAppManager& m = GameAppManager::Instance();
  GameApp* app = m.GetGameApp(5);

  Lines lines;
  ChatManager* chat = app->GetChatManager();
  const int observer = chat->AddObserver(
      [&lines](const ChatRecord& r) {
        std::lock_guard<std::mutex> l(lines.lock);
        lines.contents.push_back(r.content);
        return true;
      },
      false);
  chat->SetNotify(observer, true);

  NullOwner owner;
  auto* dlg = new CServerChoseDlg(5);
  dlg->m_deleteState = 0;  // the test deletes it
  dlg->SetOwner(&owner);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HTREEITEM one = FindTreeItem(*dlg, IDC_SERVERCHOSE_SERVERS, "five/电信(未分组)/Y一区");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(FindTreeItem(*dlg, IDC_SERVERCHOSE_SERVERS, "five/网通(未分组)/E二区"), nullptr);
  ASSERT_TRUE(ClickTreeCheckBox(*dlg, IDC_SERVERCHOSE_SERVERS, one));
  ASSERT_TRUE(Click(*dlg, IDOK));
  ASSERT_TRUE(dlg->IsSubscribed(1));
  ASSERT_EQ(1u, owner.servers.count(1));

  // Until the ticked zone's line arrives: the relay's link to the simulator
  // may still be coming up.
  Simulator sim(script.dir);
  bool arrived = false;
  for (int round = 0; round < 15 && !arrived; ++round) {
    ASSERT_TRUE(sim.Send(ui, "chat 5:1 1 e2e-ticked\nchat 5:2 1 e2e-unticked\n"));
    arrived = ui.PumpUntil([&] { return lines.Has("e2e-ticked"); }, 2000);
  }
  ASSERT_TRUE(arrived) << "no chat line of the ticked zone";
  // The simulator's lines come in order: an unticked line would be in first.
  ASSERT_TRUE(sim.Send(ui, "chat 5:1 1 e2e-marker\n"));
  ASSERT_TRUE(ui.PumpUntil([&] { return lines.Has("e2e-marker"); }, 10000));
  EXPECT_FALSE(lines.Has("e2e-unticked"));

  ::ShowWindow(*dlg, SW_SHOW);
  ASSERT_TRUE(ClickTreeCheckBox(*dlg, IDC_SERVERCHOSE_SERVERS, one));
  ASSERT_TRUE(Click(*dlg, IDOK));
  EXPECT_FALSE(dlg->IsSubscribed(1));
  // Zone 5:2 taken here, past the dialog: its line marks the end. The relay
  // reads the chat connection's next command only once the last is handled.
  ASSERT_TRUE(chat->AddZone(app->GetGmName(), (5u << 16) | 2u));
  ASSERT_NO_FATAL_FAILURE(RoundTripOn(ui, *app->GetClient(2), 5));
  lines.Clear();
  ASSERT_TRUE(sim.Send(ui, "chat 5:1 1 e2e-after\nchat 5:2 1 e2e-marker2\n"));
  ASSERT_TRUE(ui.PumpUntil([&] { return lines.Has("e2e-marker2"); }, 10000));
  EXPECT_FALSE(lines.Has("e2e-after"));
  chat->RemoveZone(app->GetGmName(), (5u << 16) | 2u);

  chat->SetNotify(observer, false);
  chat->RemoveObserver(observer, false);
  dlg->CloseDialog(0);
  delete dlg;
  m.Shutdown();
}

}  // namespace
