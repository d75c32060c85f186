// The main panel's chat windows, one per player account id, and the rule
// that tiles the windows of automatic accept. The panel owns one
// CChatWindows and hands it the queue's traffic. User-interface thread.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatDlg.h"
#include "QueueViews.h"

// Where a new chat window goes under automatic accept with at most
// `maxOrders` windows: its slot (-1: none) and, when `move`, its rectangle
// (`resize` when its size changes too). `taken` holds the slots of the
// windows that exist; `screen` is the desktop's client area.
struct ChatTile {
  int slot;
  bool move;
  bool resize;
  RECT rect;
};
ChatTile TileChatWindow(int maxOrders, const std::vector<int>& taken, const RECT& screen, int width, int height);

class CChatWindows {
 public:
  // `panel` and `clock` are not owned and outlive this (null clock: the
  // system clock).
  explicit CChatWindows(IChatPanel* panel, IChatClock* clock = nullptr);
  ~CChatWindows();  // deletes every window; nothing is sent
  CChatWindows(const CChatWindows&) = delete;
  CChatWindows& operator=(const CChatWindows&) = delete;

  // Opens, accepts and shows the window of the question (132/3), tiled when
  // automatic accept is on; the focus goes back where it was. Null when the
  // player has a window already or it could not be created.
  CChatDlg* Open(const Cmd::Queue::t_ReturnQueueEx_Kestro& command, bool autoAccept, int maxOrders,
                 const RECT& screen);
  // A player's line (132/7) to the first window of that player name; false
  // without one (the line is dropped).
  bool PlayerText(const Cmd::Queue::t_Private_Kestro& command);
  // The player left (132/5): "玩家退出!" and the conversation ended.
  bool PlayerLeft(const Cmd::Queue::t_GoodByeGm_Kestro& command);
  // The player's account (128/13), appended once to the first window in
  // account-id order whose player name is the role name.
  bool PlayerAccount(const Cmd::Kestro::t_requestId_Kestro& command);
  // Destroys and deletes the window of `accid` (WM_CLOSE_CHAT; the window
  // object goes once its own handlers have returned). False without one.
  bool Close(DWORD accid);
  // Restores, activates and focuses the window of `accid` (list double click).
  bool Activate(DWORD accid);
  // Deletes every window (the panel's end).
  void DestroyAll();

  // Windows placed by automatic tiling (slot set).
  int CountTiled() const;
  CChatDlg* Find(DWORD accid) const;
  CChatDlg* FindByName(const std::string& playerName) const;
  std::size_t Size() const { return m_windows.size(); }

 private:
  IChatPanel* m_panel;  // not owned
  IChatClock* m_clock;  // not owned
  std::map<DWORD, std::unique_ptr<CChatDlg>> m_windows;
};
