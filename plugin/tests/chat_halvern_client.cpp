// Chat windows end to end: questions accepted from the panel open chat
// windows; the player's lines, the account answer and the player's leaving
// come from the queue server stand-in through the relay; the GM's lines and
// the end of a conversation reach it. The lines the GM sent go to
// "sent.hex" for the script, which finds them byte for byte at the simulator.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PanelHalvernSession.h"
#include "PluginTestSupport.h"
#include "QueueViews.h"
#include "../res/resource.h"
#include "dialogharness.h"

using namespace quorveltest;

namespace {

const int kFaceCount = 50;


std::string History(HWND chat) {
  HWND history = ::GetDlgItem(chat, IDC_CHAT_HISTORY);
  // The rich edit counts characters: room for two bytes each.
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(history)) * 2 + 2, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextA(history, &text[0], static_cast<int>(text.size()))));
  return text;
}

// The colour of the history's text `part` (its first occurrence); -1 when
// it is not there.
long ColourOf(HWND chat, const std::string& part) {
  HWND history = ::GetDlgItem(chat, IDC_CHAT_HISTORY);
  FINDTEXTEXA find{};
  find.chrg.cpMin = 0;
  find.chrg.cpMax = -1;
  find.lpstrText = part.c_str();
  if (::SendMessageA(history, EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&find)) < 0) return -1;
  ::SendMessageA(history, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&find.chrgText));
  CHARFORMAT2A format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  ::SendMessageA(history, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return static_cast<long>(format.crTextColor);
}

// The list images an entry shows over 1.5 s (it blinks between 0 and 1).
std::set<int> ImagesShown(HWND list, int item) {
  std::set<int> images;
  PumpUntil(
      [&] {
        LVITEMA entry{};
        entry.mask = LVIF_IMAGE;
        entry.iItem = item;
        if (ListView_GetItem(list, &entry)) images.insert(entry.iImage);
        return false;
      },
      1500);
  return images;
}

std::string Hex(const Cmd::Queue::t_Private_Kestro& line) {
  static const char digits[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(&line);
  std::string s;
  for (std::size_t i = 0; i < sizeof line; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

Cmd::Queue::t_Private_Kestro PrivateLine(const std::string& player, const std::string& gm, const std::string& text) {
  Cmd::Queue::t_Private_Kestro line;
  std::strncpy(line.userName, player.c_str(), sizeof line.userName - 1);
  std::strncpy(line.gmName, gm.c_str(), sizeof line.gmName - 1);
  std::strncpy(line.content, text.c_str(), sizeof line.content - 1);
  return line;
}

// The face pictures the plug-in loads when it starts, from the build.
void CopyFaces(const std::string& dir) {
  ::CreateDirectoryA((dir + "\\res").c_str(), nullptr);
  ::CreateDirectoryA((dir + "\\res\\emote").c_str(), nullptr);
  const std::string from = WinePath(KESTRO_EMOTE_DIR);
  for (int n = 1; n <= kFaceCount; ++n) {
    const std::string name = "\\" + std::to_string(n) + ".jpg";
    ::CopyFileA((from + name).c_str(), (dir + "\\res\\emote" + name).c_str(), FALSE);
  }
}

// The work logs (.cht) of the player's conversations, read whole.
std::string WorkLogs(const std::string& dir, const std::string& player) {
  WIN32_FIND_DATAA found{};
  std::string text;
  HANDLE find = ::FindFirstFileA((dir + "\\worklog\\*.cht").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return text;
  do {
    const std::string name = found.cFileName;
    if (name.find(player) != std::string::npos) text += ReadFile(dir + "\\worklog\\" + name);
  } while (::FindNextFileA(find, &found));
  ::FindClose(find);
  return text;
}

TEST(QuorvelChatHalvern, ChatWindowsTalkWithTheQueueThroughTheRelay) {
  PanelHalvernSession session;
  std::string error;
  ASSERT_TRUE(session.Open(error, CopyFaces)) << error;
  const std::string dir = session.Dir();
  const std::string gm = session.GmName();
  HWND panel = session.Panel();
  HWND list = ::GetDlgItem(panel, IDC_CHAT_LIST);
  std::vector<Cmd::Queue::t_Private_Kestro> sent;

  // An accepted question opens a chat window titled with the player, who is
  // greeted twice; the account answer is appended once.
  Press(panel, IDC_MANUAL_ACCEPT);
  HWND chat = WaitForWindow("玩家甲");
  ASSERT_NE(chat, nullptr) << "no chat window";
  EXPECT_TRUE(::IsWindowVisible(chat));
  EXPECT_EQ(1, ListView_GetItemCount(list));
  EXPECT_EQ(0u, ItemText(chat, IDC_CHAT_PLAYER).find("玩家甲 服务器:")) << ItemText(chat, IDC_CHAT_PLAYER);
  EXPECT_NE(std::string::npos, History(chat).find("充值没到账"));
  const std::string account = " 帐号:acc_玩家甲";
  EXPECT_TRUE(PumpUntil([&] { return ItemText(chat, IDC_CHAT_PLAYER).find(account) != std::string::npos; }, 10000))
      << ItemText(chat, IDC_CHAT_PLAYER);
  const std::string player = ItemText(chat, IDC_CHAT_PLAYER);
  EXPECT_EQ(player.size() - account.size(), player.find(account)) << player;
  EXPECT_TRUE(PumpUntil([&] { return Received(dir, "132/7 len=330") == 2; }, 10000)) << "no greetings";

  // The player's line shows in blue and the list entry blinks.
  Ask(dir, "control", "queue say 5:1 " + Utf8(gm) + " 玩家甲 我的元宝还没到");
  ASSERT_TRUE(PumpUntil([&] { return History(chat).find("我的元宝还没到") != std::string::npos; }, 10000))
      << History(chat);
  EXPECT_EQ(static_cast<long>(RGB(0, 0, 255)), ColourOf(chat, "我的元宝还没到"));
  EXPECT_EQ((std::set<int>{0, 1}), ImagesShown(list, 0));

  // The GM's line with a face picked from the picker goes out as 132/7 with
  // the face's code.
  HWND input = ::GetDlgItem(chat, IDC_CHAT_INPUT);
  ::SetWindowTextA(input, "请稍等");
  ::SendMessageA(input, EM_SETSEL, -1, -1);
  Press(chat, IDC_CHAT_FACES);
  HWND picker = ::FindWindowA("QuorvelFacePicker", nullptr);
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(::IsWindowVisible(picker));
  const LPARAM face5 = MAKELPARAM(5 + 5 * 28 + 4, 5 + 4);
  ::SendMessageA(picker, WM_MOUSEMOVE, 0, face5);
  ::SendMessageA(picker, WM_LBUTTONDOWN, MK_LBUTTON, face5);
  EXPECT_FALSE(::IsWindowVisible(picker));
  Press(chat, IDC_CHAT_SEND);
  sent.push_back(PrivateLine("玩家甲", gm, "请稍等\x0B\x25"));
  EXPECT_EQ("", ItemText(chat, IDC_CHAT_INPUT));
  EXPECT_NE(std::string::npos, History(chat).find("请稍等"));

  // A normal end, confirmed: the closing line and 132/4; the window goes.
  Press(chat, IDC_CHAT_END);
  sent.push_back(PrivateLine("玩家甲", gm, "您所提交的问题GM已经处理完毕,祝您游戏愉快!"));
  EXPECT_EQ(std::vector<std::string>{"确定要结束本次对话吗？"}, TakeBoxes());
  EXPECT_TRUE(PumpUntil([] { return kestro::testing::FindOwnWindow("玩家甲") == nullptr; }, 5000));
  EXPECT_EQ(0, ListView_GetItemCount(list));
  EXPECT_TRUE(PumpUntil([&] { return Received(dir, "132/4 len=") == 1; }, 10000)) << "no end at the queue";

  // The work log holds the conversation.
  const std::string log = WorkLogs(dir, "玩家甲");
  for (const char* part : {"问题", "充值没到账", "我的元宝还没到", "请稍等\x0B\x25"})
    EXPECT_NE(std::string::npos, log.find(part)) << part << " not in the work log:\n" << log;

  // The player leaving: "玩家退出!", and the window closes without commands.
  Press(panel, IDC_MANUAL_ACCEPT);
  chat = WaitForWindow("玩家乙");
  ASSERT_NE(chat, nullptr) << "no second chat window";
  EXPECT_TRUE(PumpUntil([&] { return Received(dir, "132/7 len=330") == 6; }, 10000));
  Ask(dir, "control", "queue left " + Utf8(gm) + " 2 玩家乙");
  ASSERT_TRUE(PumpUntil([&] { return History(chat).find("玩家退出!") != std::string::npos; }, 10000))
      << History(chat);
  Press(chat, IDC_CHAT_END);
  EXPECT_EQ(nullptr, kestro::testing::FindOwnWindow("玩家乙"));
  EXPECT_EQ(0, ListView_GetItemCount(list));
  EXPECT_TRUE(TakeBoxes().empty()) << "a box on leaving";
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(1, Received(dir, "132/4 len="));
  EXPECT_EQ(6, Received(dir, "132/7 len=330"));

  std::ofstream hex(dir + "\\sent.hex");
  for (const auto& line : sent) hex << Hex(line) << "\n";
  hex.close();
  session.Close();
}

}  // namespace
