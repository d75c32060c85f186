// Puts a chat window with faces in its history (or, built with
// CHATSHOW_PICKER, the emoticon picker above its button) on the display for
// screenshot.sh. Runs in a folder that holds res\emote:
//   quorvel_chat_show.exe <most milliseconds> [<file whose existence ends it>]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ChatDlg.h"
#include "FaceCodeTable.h"
#include "FaceWnd.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "QuorvelApp.h"
#include "RichEditPicConvert.h"
#include "User.h"
#include "resource.h"
#include "windowshow.h"

int main(int argc, char** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  if (!theApp.EnsureStarted()) return 1;
  SetGmName("客服小李");
  GetCurrentUser().m_id = 1001;
  GetServerMap()[0x00050001] = "五区一服";
  const quorveltest::Bytes question = quorveltest::ReturnQueue("客服小李", 31, "玩家甲");
  CChatDlg chat(nullptr);
  if (!chat.CreateWindowed()) {
    std::fprintf(stderr, "the chat window is not created\n");
    return 1;
  }
  chat.Accept(*reinterpret_cast<const Cmd::Queue::t_ReturnQueueEx_Kestro*>(question.data()));
  chat.ShowAccount("acc01");
  chat.AddLine("玩家甲", "好的，谢谢\x0B\x20\x0B\x25", CChatDlg::kPlayer);
  chat.AddLine("客服小李", "不客气\x0B\x21，祝您游戏愉快", CChatDlg::kGm);
  GetPicConvert().TextToRichEdit("请问还有别的问题吗\x0B\x2A", 220, ::GetDlgItem(chat.m_hWnd, IDC_CHAT_INPUT), 0, -1);
  ::SetWindowPos(chat.m_hWnd, HWND_TOP, 40, 260, 0, 0, SWP_NOSIZE);
#ifdef CHATSHOW_PICKER
  chat.ShowWindow(SW_SHOW);
  CFaceWnd picker;
  if (!picker.CreatePicker(chat.m_hWnd)) return 1;
  picker.FillEntries(CFaceCodeTable::Instance());
  picker.SetTarget(::GetDlgItem(chat.m_hWnd, IDC_CHAT_INPUT));
  picker.ShowAbove(::GetDlgItem(chat.m_hWnd, IDC_CHAT_FACES));
  ::SendMessage(picker.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5 + 2 * 28 + 5, 5 + 28 + 5));
  kestro::testing::ShowUntilDone(picker.m_hWnd, ms, doneFile);
#else
  kestro::testing::ShowUntilDone(chat.m_hWnd, ms, doneFile);
#endif
  return 0;
}
