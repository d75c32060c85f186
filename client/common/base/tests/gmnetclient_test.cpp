// The command client's registry and dispatch rule on synthetic commands.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GmNetClient.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

#pragma pack(push, 1)
// Packed to one byte, so the memory is the command as sent: a 6-byte header and 4 bytes of value
// make 10.
struct t_Fixed : Cmd::t_NullCmd {
  DWORD value;
  t_Fixed() : Cmd::t_NullCmd(129, 125), value(0) {}
};
// The 6-byte header and 36 bytes of padding put the name at 42; its 32 bytes end the command at
// 74.
struct t_UserOnline : Cmd::t_NullCmd {  // 128/11: gmName at 42
  BYTE pad[36];
  char gmName[32];
  t_UserOnline() : Cmd::t_NullCmd(128, 11), pad(), gmName() {}
};
#pragma pack(pop)
static_assert(sizeof(t_Fixed) == 10, "layout");
static_assert(sizeof(t_UserOnline) == 74, "layout");

// A smaller `length` makes a truncated command. It must not exceed sizeof(T), since that many
// bytes are read from `cmd`.
template <class T>
CmdPtr Make(const T& cmd, size_t length = sizeof(T)) {
  return CmdPtr::Copy(&cmd, length);
}

// Reads the log through a second stream while the log keeps its file open. Write flushes after
// each text, so everything logged before this call is found.
std::string TextLog() {
  std::ifstream f(TxtLogBase::Instance().GetPath().c_str(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Records what would go on the wire.
class RecordingClient : public CGmNetClient {
 public:
  using CGmNetClient::CGmNetClient;
  using CGmNetClient::SendCmd;
  // The typed SendCmd template ends up in this override. The bytes are copied, so a test can
  // compare them after the command structure is gone.
  bool SendCmd(const void* bytes, std::size_t length) override {
    sent.emplace_back(static_cast<const char*>(bytes), length);
    return true;
  }
  std::vector<std::string> sent;
};

// Counts the commands it is offered; `consume` decides whether they go on to the handlers.
struct CountingResponse : CmdResponseInterface {
  bool consume = false;
  int seen = 0;
  bool OnResponse(const CmdPtr&) override {
    ++seen;
    return consume;
  }
};

TEST(GmNetClient, KeyAndHandlerChoice) {
  EXPECT_EQ(CGmNetClient::KeyOf(129, 125), 129125);
  EXPECT_EQ(CGmNetClient::KeyOf(2, 14), 2014);
  CGmNetClient client(7);
  int a = 0, b = 0;
  EXPECT_TRUE(client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr& c) {
    // As cannot give null here, because the handler was registered with the full size of t_Fixed.
    // Adding instead of assigning makes a second call show up as 10.
    a += static_cast<int>(c.As<t_Fixed>()->value);
    return true;
  }));
  client.RegisterHandler(2014, sizeof(Cmd::t_NullCmd), [&](const CmdPtr&) { return ++b, true; });
  t_Fixed f;
  f.value = 5;
  client.Dispatch(Make(f));
  Cmd::t_NullCmd s(2, 14);
  client.Dispatch(Make(s));
  Cmd::t_NullCmd none(2, 15);
  client.Dispatch(Make(none));  // no handler: dropped
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 1);
  // A second handler replaces the first.
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return a = -1, true; });
  client.Dispatch(Make(f));
  EXPECT_EQ(a, -1);
  EXPECT_TRUE(client.UnregisterHandler(2014));
  // The first call erased the key, so the second finds nothing to remove.
  EXPECT_FALSE(client.UnregisterHandler(2014));
  client.ClearHandlers();
  EXPECT_FALSE(client.HasHandler(129125));
  client.Dispatch(Make(f));
  EXPECT_EQ(a, -1);
}

TEST(GmNetClient, ResponsesComeFirstAndMayConsume) {
  CGmNetClient client(7);
  CountingResponse bridge, taker;
  taker.consume = true;
  EXPECT_FALSE(client.AddResponse(nullptr));
  EXPECT_FALSE(client.RemoveResponse(nullptr));
  EXPECT_TRUE(client.AddResponse(&bridge));
  // The same object is held once only, so one removal is enough to take it out.
  EXPECT_FALSE(client.AddResponse(&bridge));
  int handled = 0;
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++handled, true; });
  t_Fixed f;
  client.Dispatch(Make(f));
  EXPECT_EQ(bridge.seen, 1);
  EXPECT_EQ(handled, 1);  // the bridge never consumes
  client.AddResponse(&taker);
  client.Dispatch(Make(f));
  EXPECT_EQ(taker.seen, 1);
  EXPECT_EQ(handled, 1);  // consumed: the handler map is not asked
  EXPECT_TRUE(client.RemoveResponse(&taker));
  EXPECT_FALSE(client.RemoveResponse(&taker));
  // With the taker gone the command reaches the handler again, which makes two.
  client.Dispatch(Make(f));
  EXPECT_EQ(handled, 2);
}

TEST(GmNetClient, ShortCommandsAreDroppedAndLogged) {
  CGmNetClient client(7);
  int handled = 0;
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++handled, true; });
  t_Fixed f;
  // Three ways to be too short: 9 bytes hold a header, so the log can name the key, but miss the
  // registered 10; 3 bytes do not even hold the header; the empty CmdPtr has no bytes at all.
  client.Dispatch(Make(f, 9));
  client.Dispatch(Make(f, 3));
  client.Dispatch(CmdPtr());
  EXPECT_EQ(handled, 0);
  std::string log = TextLog();
  EXPECT_NE(log.find("short cmd 129125 dropped: 9 bytes, needs 10."), std::string::npos);
  EXPECT_NE(log.find("short cmd dropped: 3 bytes."), std::string::npos);
  EXPECT_NE(log.find("get a empty cmd."), std::string::npos);
  // Longer than the smallest length is fine (variable-length commands).
  client.Dispatch(Make(f, sizeof f));
  // Ten real bytes followed by 30 zeros: the registered length is a minimum, not an exact size.
  std::vector<BYTE> longer(40, 0);
  std::memcpy(longer.data(), &f, sizeof f);
  client.Dispatch(CmdPtr::Copy(longer.data(), longer.size()));
  EXPECT_EQ(handled, 2);
}

TEST(GmNetClient, ThrowingHandlerIsLoggedAndDispatchGoesOn) {
  CGmNetClient client(7);
  // An int is thrown on purpose: catching std::exception alone would not stop it, and it would
  // leave Dispatch and end the test.
  client.RegisterHandler(129125, sizeof(t_Fixed), [](const CmdPtr&) -> bool { throw 1; });
  int next = 0;
  client.RegisterHandler(2014, 6, [&](const CmdPtr&) { return ++next, true; });
  t_Fixed f;
  client.Dispatch(Make(f));
  EXPECT_NE(TextLog().find("get a unregistered cmd."), std::string::npos);
  // The next command still reaches its handler.
  client.Dispatch(Make(Cmd::t_NullCmd(2, 14)));
  EXPECT_EQ(next, 1);
}

TEST(GmNetClient, UserOnlineFilter) {
  // The plain literals must compile to GBK bytes. As UTF-8, the third row would hold the same
  // bytes as the first and yet expect the opposite result.
  struct Row {
    int game;
    const char* ours;
    const char* inCmd;
    bool dropped;
  } rows[] = {
      {7, "管理员", "管理员", false},
      {7, "管理员", "别人", true},
      {7, "管理员", "\xE7\xAE\xA1\xE7\x90\x86\xE5\x91\x98", true},  // UTF-8 text to a GBK game
      {10019, "管理员", "\xE7\xAE\xA1\xE7\x90\x86\xE5\x91\x98", false},
      {10019, "管理员", "管理员", true},
  };
  for (const Row& r : rows) {
    CGmNetClient client(r.game);
    std::string ours = r.ours;
    client.SetGmNameSource([ours] { return ours; });
    int handled = 0;
    client.RegisterHandler(128011, sizeof(t_UserOnline), [&](const CmdPtr&) { return ++handled, true; });
    t_UserOnline u;
    // The names take at most 9 bytes of the 31 that fit, so the ANSI cut never touches the UTF-8
    // rows.
    CopyTextToField(u.gmName, sizeof u.gmName, r.inCmd);
    CmdPtr cmd = Make(u);
    // The rule is checked twice, by asking the filter directly and by whether a dispatched command
    // arrives at the handler.
    EXPECT_EQ(client.IsFiltered(cmd), r.dropped) << r.game << " " << r.inCmd;
    client.Dispatch(cmd);
    EXPECT_EQ(handled, r.dropped ? 0 : 1) << r.game << " " << r.inCmd;
  }
  // Other commands pass; a user-online answer too short to name a GM does not.
  CGmNetClient client(7);
  t_Fixed f;
  EXPECT_FALSE(client.IsFiltered(Make(f)));
  t_UserOnline u;
  // The name starts at 42, so 50 bytes bring only 8 of its 32.
  EXPECT_TRUE(client.IsFiltered(Make(u, 50)));
}

TEST(GmNetClient, HandlerMayRegisterWhileItRuns) {
  CGmNetClient client(7);
  int later = 0;
  // The lock is recursive, so registering from this same thread would succeed even if Dispatch
  // held it; only a second thread can show that it is free.
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) {
    // Another thread needs the lock meanwhile: it must not wait for us.
    auto other = std::async(std::launch::async, [&] {
      return client.RegisterHandler(2014, 6, [&](const CmdPtr&) { return ++later, true; });
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The handler removes its own key while it runs. Waiting for the running call to end would
    // block forever here.
    client.UnregisterHandler(129125);
    return true;
  });
  t_Fixed f;
  client.Dispatch(Make(f));
  // This handler was added from the other thread during the first dispatch and must be in force
  // for the next command.
  client.Dispatch(Make(Cmd::t_NullCmd(2, 14)));
  EXPECT_EQ(later, 1);
  EXPECT_FALSE(client.HasHandler(129125));
}

// A response that hands the command to another thread and waits for it, the
// way the plug-in bridge hands commands to its window.
TEST(GmNetClient, ResponseMayWaitForAThreadThatTakesTheLock) {
  CGmNetClient client(7);
  struct Bridge : CmdResponseInterface {
    CGmNetClient* client;
    bool OnResponse(const CmdPtr&) override {
      auto ui = std::async(std::launch::async, [this] {
        // Lives on the helper thread's stack, so it has to be removed again before the lambda
        // returns.
        CountingResponse other;
        bool added = client->AddResponse(&other);
        client->RemoveResponse(&other);
        return added;
      });
      // The outcome is kept in members and checked after Dispatch. get() is called only once the
      // result is ready, so it cannot block beyond the five seconds.
      ready = ui.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      added = ready && ui.get();
      return false;  // the handlers still run
    }
    bool ready = false;
    bool added = false;
  } bridge;
  // Has to be set before the response is added, since OnResponse uses the pointer without a check.
  bridge.client = &client;
  client.AddResponse(&bridge);
  int handled = 0;
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++handled, true; });
  t_Fixed f;
  client.Dispatch(Make(f));
  EXPECT_TRUE(bridge.ready) << "the other thread waited for the lock";
  EXPECT_TRUE(bridge.added);
  EXPECT_EQ(handled, 1);
  // The client does not own its responses, and the bridge is destroyed before the client because
  // it was declared later.
  client.RemoveResponse(&bridge);
}

// A dialog's response (or its handler) removed on the user-interface thread
// while the dispatch thread is inside it: removal returns only after the
// callback, which meanwhile sends to a window of the waiting thread; the
// object is deleted after that.
TEST(GmNetClient, RemovalWaitsForTheRunningCallbackThenTheObjectMayGo) {
  // The window belongs to this thread, so a message sent to it from another thread is answered
  // only while this thread handles sent messages.
  HWND ui = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ui, nullptr);
  // Both events reset themselves when a wait succeeds, so the second round of the loop starts with
  // them unset.
  HANDLE entered = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE release = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  struct Dialog final : CmdResponseInterface {
    HANDLE entered, release;
    HWND ui;
    // A plain int is enough: the test reads it after removal has returned, when no other thread is
    // inside Run.
    int finished = 0;
    bool OnResponse(const CmdPtr&) override { return Run(); }
    bool Run() {
      ::SetEvent(entered);
      ::WaitForSingleObject(release, 5000);
      ::SendMessageA(ui, WM_NULL, 0, 0);  // answered only by the waiting thread
      ++finished;                         // the object is still in use here
      return true;
    }
  };
  // The same sequence runs for a response and for a handler, since each has its own removal call.
  for (bool viaHandler : {false, true}) {
    SCOPED_TRACE(viaHandler ? "handler" : "response");
    CGmNetClient client(7);
    Dialog* dlg = new Dialog;
    dlg->entered = entered;
    dlg->release = release;
    dlg->ui = ui;
    if (viaHandler)
      client.RegisterHandler(129125, sizeof(t_Fixed), [dlg](const CmdPtr&) { return dlg->Run(); });
    else
      client.AddResponse(dlg);
    std::thread dispatch([&] { client.Dispatch(Make(t_Fixed())); });
    // Removal may start only when the callback is running; otherwise it could come first and there
    // would be nothing to wait for.
    ASSERT_EQ(::WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);
    std::atomic<bool> removed{false};
    // This thread is about to block in the removal, so another one must let the callback go. The
    // 200 ms give the removal time to begin, and the flag shows that it has not returned early.
    std::thread releaser([&] {
      ::Sleep(200);
      EXPECT_FALSE(removed.load());  // still waiting for the callback
      ::SetEvent(release);
    });
    EXPECT_TRUE(viaHandler ? client.UnregisterHandler(129125) : client.RemoveResponse(dlg));
    removed = true;
    EXPECT_EQ(dlg->finished, 1);
    // Deleted before the dispatch thread is joined: that thread may still be on its way out of
    // Dispatch but must not touch the object any more.
    delete dlg;
    releaser.join();
    dispatch.join();
  }
  ::CloseHandle(entered);
  ::CloseHandle(release);
  ::DestroyWindow(ui);
}

// A response that removes itself and the next one while it runs: no wait on
// itself, and the removed one is no longer offered the command.
TEST(GmNetClient, ResponseRemovingItselfAndAnotherDoesNotBlock) {
  CGmNetClient client(7);
  struct Remover : CmdResponseInterface {
    CGmNetClient* client = nullptr;
    CmdResponseInterface* other = nullptr;
    bool OnResponse(const CmdPtr&) override {
      client->RemoveResponse(other);
      client->RemoveResponse(this);
      return false;
    }
  };
  // Members of one struct lie in memory in the order of their declaration, which fixes the address
  // order that the responses are offered in.
  struct {
    Remover remover;  // lower address: offered first
    CountingResponse later;
  } set;
  set.remover.client = &client;
  set.remover.other = &set.later;
  // Added in the opposite order, so the result depends on the addresses and not on which was added
  // first.
  client.AddResponse(&set.later);
  client.AddResponse(&set.remover);
  // Runs on its own thread so that a removal waiting for itself shows as a timeout.
  auto done = std::async(std::launch::async, [&] { client.Dispatch(Make(t_Fixed())); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Zero shows that a response removed during a dispatch is skipped in that same dispatch,
  // although it was registered when the dispatch began.
  EXPECT_EQ(set.later.seen, 0);
  EXPECT_FALSE(client.RemoveResponse(&set.remover));
  EXPECT_FALSE(client.RemoveResponse(&set.later));
}

TEST(GmNetClient, HandlerReplacedWhileCommandsFlow) {
  CGmNetClient client(7);
  std::atomic<int> first{0}, second{0};
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++first, true; });
  const int kCommands = 20000;
  std::atomic<bool> replaced{false};
  std::atomic<int> afterReplace{0};
  std::thread dispatch([&] {
    t_Fixed f;
    for (int i = 0; i < kCommands; ++i) {
      // Read before the dispatch: if the flag was already set, the swap is surely complete and
      // this command must reach the second handler.
      bool was = replaced.load();
      client.Dispatch(Make(f));
      if (was) ++afterReplace;
    }
  });
  while (first.load() < 100) std::this_thread::yield();
  // At least 100 commands have gone through by now, so the dispatch thread is under way. These
  // replacements still count into `first`, which keeps the total comparable.
  for (int i = 0; i < 50; ++i)
    client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++first, true; });
  client.RegisterHandler(129125, sizeof(t_Fixed), [&](const CmdPtr&) { return ++second, true; });
  replaced = true;
  dispatch.join();
  // Every command reached exactly one handler; those after the swap the new one.
  EXPECT_EQ(first + second, kCommands);
  // At least, not equal: a command can reach the new handler after the swap but before the flag is
  // set or seen. If the commands ran out before the swap, both counts are 0 and the check still
  // holds.
  EXPECT_GE(second.load(), afterReplace.load());
}

TEST(GmNetClient, TypedSendPassesTheStructureSize) {
  RecordingClient client(7);
  t_Fixed f;
  // Four different bytes make their order visible: the value is expected low byte first, as 04 03
  // 02 01.
  f.value = 0x01020304;
  EXPECT_TRUE(client.SendCmd(f));
  t_UserOnline u;
  EXPECT_TRUE(client.SendCmd(u));
  ASSERT_EQ(client.sent.size(), 2u);
  // 129 is 0x81 and 125 is 0x7D, followed by the other four header bytes. The explicit length 10
  // is needed because the text contains zeros.
  EXPECT_EQ(client.sent[0], std::string("\x81\x7D\0\0\0\0\x04\x03\x02\x01", 10));
  EXPECT_EQ(client.sent[1].size(), 74u);
  // The base class sends nothing.
  CGmNetClient base(7);
  // The typed template calls the virtual SendCmd, so on the base class it returns that function's
  // failure.
  EXPECT_FALSE(base.SendCmd(f));
  EXPECT_FALSE(base.SendRaw("x", 1));
  EXPECT_FALSE(base.Connect("127.0.0.1", 9904));
}

}  // namespace
