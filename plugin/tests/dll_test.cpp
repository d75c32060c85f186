// Quorvel.dll as a host uses it: imported by name and found with
// GetProcAddress, the sender and the panel bound through the interface,
// commands handed over on a second thread, message boxes answered through
// the library's own hook.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "GMFunctionInterface.h"
#include "PluginTestSupport.h"

using namespace quorveltest;

namespace {

std::vector<std::string> g_boxes;
DWORD g_boxThread = 0;

int AnswerBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  g_boxThread = ::GetCurrentThreadId();
  return IDOK;
}

HWND FindPanel() { return ::FindWindowA(nullptr, "GM在线答疑控制面板  cs_lisa"); }

std::string ItemText(HWND dlg, int id) {
  char text[256] = {0};
  ::GetDlgItemTextA(dlg, id, text, sizeof(text));
  return text;
}

}  // namespace

TEST(QuorvelDll, ExportedFunctionByImportAndByName) {
  HMODULE dll = ::GetModuleHandleA("Quorvel.dll");
  ASSERT_NE(dll, nullptr);
  typedef CGMFunctionInterface* (*GetFn)();
  GetFn byName = reinterpret_cast<GetFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "GetGMQuorvel")));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName(), GetGMQuorvel());
  EXPECT_NE(GetGMQuorvel(), nullptr);
  EXPECT_STREQ(GetGMQuorvel()->GetText(), "");
}

TEST(QuorvelDll, HostSessionShowsThePanelRoutesCommandsAndClosesIt) {
  CGMFunctionInterface* q = GetGMQuorvel();
  ASSERT_TRUE(SetLibraryBoxHook(AnswerBox)) << "Quorvel.dll without its test seam";
  RecordingSender sender;
  q->SetNetSender(&sender);

  // The null command is answered before anything else is set.
  const Bytes ping = Command(0, 1, 6);
  RunOnOtherThread([&] { q->OnNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(ping.data()), 6); });
  EXPECT_EQ(sender.Frames(), std::vector<Bytes>{Frame(Command(0, 0, 6))});

  q->SetUserInfo("3 1 1 4 1001\tcs_lisa\t客服一组");
  q->SetRightAndServerMap("<root><right>AO_opPretreat|AO_opStatistic|</right>"
                          "<ServerMap><Server id=\"65537\">一区</Server></ServerMap></root>");
  EXPECT_EQ(q->ShowMainPanel(), 0);
  HWND panel = FindPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(::IsWindowVisible(panel));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, 1008)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, 1009)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, 1061)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, 1060)));
  EXPECT_EQ(ItemText(panel, 1064), "当前状态:工作  正在自动接入");
  EXPECT_EQ(ItemText(panel, 1003), "正在更新时间,稍等...");

  // The close button hides; the next show shows the same window.
  ::SendMessage(panel, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(panel));
  q->SetUserInfo("3 0 0 4 1001\tcs_lisa\t客服一组");
  q->ShowMainPanel();
  EXPECT_EQ(FindPanel(), panel);
  EXPECT_TRUE(::IsWindowVisible(panel));
  EXPECT_EQ(ItemText(panel, 1064), "当前状态:休息  停止自动接入");

  // A forced log-off: the box on this thread, answered by the hook.
  Bytes offline = Command(133, 2, 47);
  offline[6] = 1;
  PutText(offline, 7, 32, "cs_lisa");
  PutU32(offline, 39, 4);
  RunOnOtherThread([&] { q->OnNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(offline.data()), 47); });
  EXPECT_EQ(g_boxes, std::vector<std::string>{"已经有相同GM登陆了,你被迫下线"});
  EXPECT_EQ(g_boxThread, ::GetCurrentThreadId());

  q->CloseMainPanel();
  EXPECT_FALSE(::IsWindow(panel));
  q->CloseMainPanel();  // nothing the second time
  SetLibraryBoxHook(nullptr);
}
