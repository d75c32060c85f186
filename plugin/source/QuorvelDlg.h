// The main panel (template 103): the customer-service GM's control window.
// Clocks, working state, one list entry per player in conversation, manual
// and automatic accept, blinking entries, the hot key Ctrl+F1.
//
// User-interface thread only. The dispatch thread reaches the panel through
// the window messages of PanelMessages.h (commands are sent, so lParam is
// valid only during the message). Created and ended by the interface object:
// the close button only hides the panel while the quit flag is clear;
// EndForGood destroys and deletes it, after a message box or modal dialog of
// the panel has returned when one is open.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatDlg.h"
#include "FaceWnd.h"
#include "KestroCommand.h"
#include "QueueViews.h"
#include "mfcstyle/afxwin.h"

class CChatLogDlg;
class CControlSettingDlg;
class CPrecedeDlg;

// Where a new chat window goes when automatic accept is on. `maxOrders` n,
// `taken` the tile slots of the existing chat windows, `screen` the screen
// size and `size` the new window's. Slot -1 (not tiled) and `moved` false
// leave the window where it is; `resized` false keeps its size.
struct ChatTile {
  int slot = -1;
  bool moved = false;
  bool resized = false;
  RECT rect{0, 0, 0, 0};
};
ChatTile ComputeChatTile(int maxOrders, const std::map<DWORD, int>& taken, SIZE screen, SIZE size);

class CQuorvelDlg : public CDialog, public IChatPanel {
 public:
  // Timers of the panel window.
  enum : UINT_PTR { kClockTimer = 1, kBlinkTimer = 2, kAutoAcceptTimer = 4 };
  // Position of the first list entry and the gap between entries.
  static constexpr int kFirstEntryX = 3;
  static constexpr int kEntryGap = 5;
  // The smallest window size while dragging.
  static constexpr int kMinWidth = 150;
  static constexpr int kMinHeight = 294;

  CQuorvelDlg();
  ~CQuorvelDlg() override;

  BOOL OnInitDialog() override;
  // Enables the buttons by the current GM's privileges, writes the state line
  // and starts or stops automatic accept.
  void ApplyRights();

  // The account's entry blinks (flag 1 in the blink map).
  bool IsBlinking(DWORD accid) const override;
  // Flag 1 becomes 0; the next blink tick shows the icon and forgets the id.
  void StopBlink(DWORD accid) override;

  bool IsQuitting() const { return m_quit; }
  void SetQuit(bool quit) { m_quit = quit; }
  // Ends the panel for good (quit flag set): destroys the window and deletes
  // this object, at once or, while one of the panel's message boxes or modal
  // dialogs is open, once it has returned (the panel is hidden meanwhile).
  // The caller gives up ownership.
  void EndForGood();

  // Window messages of the dispatch (PanelMessages.h).
  LRESULT OnServerTime(WPARAM, LPARAM);
  LRESULT OnQuestionList(WPARAM, LPARAM);
  LRESULT OnQuestionTaken(WPARAM, LPARAM);
  LRESULT OnOpenChat(WPARAM, LPARAM);
  LRESULT OnPlayerText(WPARAM, LPARAM);
  LRESULT OnPlayerLeft(WPARAM, LPARAM);
  LRESULT OnCloseChat(WPARAM, LPARAM);
  LRESULT OnStateChanged(WPARAM, LPARAM);
  LRESULT OnVipPlayer(WPARAM, LPARAM);
  LRESULT OnPlayerAccount(WPARAM, LPARAM);
  LRESULT OnForcedLogoff(WPARAM, LPARAM);
  LRESULT OnQuestReply(WPARAM, LPARAM);

  // Buttons and notifications.
  void OnPretreat();
  void OnManualAccept();
  void OnTotalLimit();
  void OnStatistics();
  void OnControlSettings();
  void OnListDoubleClick(NMHDR* header, LRESULT* result);

  void OnClose();
  void OnDestroy();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnSizing(UINT edge, LPRECT rect);
  void OnPaint();
  void OnCancel() override;
  void OnOK() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override;

 private:
  // A control's rectangle in client coordinates and how it follows a resize.
  struct Anchor {
    int id;
    RECT rect;
    bool bottom;  // keeps its distance to the bottom edge
    bool stretch;  // keeps its right margin (and, for the list, the free height)
  };

  void RecordLayout();
  void ApplyLayout();
  // The list 1005: taller by the scroll-bar arrow height, clipped so that no
  // horizontal scroll bar shows.
  void ClipList(int width, int height);

  // A message box owned by the panel (empty caption, OK) or a modal dialog,
  // counted so that EndForGood waits for it.
  int Box(const std::string& text);
  INT_PTR RunModal(CDialog& dialog);
  void ModalReturned();

  // The queue's request for one question (132/2).
  void RequestQuestion(int type);
  // The first half of WM_OPEN_CHAT: the list entry and its blink flag; false
  // when the player already has one.
  bool AddQuestion(const Cmd::Queue::t_ReturnQueueEx_Kestro& command);
  // Where list entry `index` stands: (3, 0) for the first, else 5 px below
  // the entry before it.
  POINT EntryPosition(int index) const;
  int FindEntry(DWORD accid) const;
  void DeleteEntry(DWORD accid);
  // Chat windows with a tile slot.
  int CountTiledChats() const;
  // Places a new chat window (automatic accept on) and returns its slot.
  int PlaceChatWindow(HWND window);

  // ---- chat windows ----
  // Second half of WM_OPEN_CHAT: creates the player's chat window from
  // template 130 with the desktop as parent, initialises and shows it; null
  // when there is none. The caller places it and enters it in m_chats.
  CChatDlg* CreateChatWindow(const Cmd::Queue::t_ReturnQueueEx_Kestro& command);
  HWND ChatWindowHandle(CChatDlg* chat) const;
  // Passes a player's line to the first chat window of that player's name.
  void PassPlayerLine(const Cmd::Queue::t_Private_Kestro& command);
  // "玩家退出!" for the player's chat window, its conversation ended first.
  void PassPlayerLeft(const Cmd::Queue::t_GoodByeGm_Kestro& command);
  // " 帐号:" and the account in the first chat window of the role name.
  void PassPlayerAccount(const Cmd::Kestro::t_requestId_Kestro& command);
  // Restores, activates and focuses the account's chat window.
  void ActivateChatWindow(DWORD accid);
  // Destroys and deletes one chat window (already removed from m_chats); the
  // object goes once the window's own handlers have returned, so a window
  // whose button asked to be closed is not deleted under its handler.
  void DeleteChatWindow(CChatDlg* chat);

  // The queue tools, each created on its button's first press and kept,
  // hidden when closed, until the panel's window goes. Letting one go
  // destroys its window; the object goes once its own messages (a box or a
  // modal dialog it shows) have returned.
  void DestroyQueueTools();
  CWndPtr<CPrecedeDlg> m_precede;
  CWndPtr<CChatLogDlg> m_chatLog;
  CWndPtr<CControlSettingDlg> m_settings;

  std::map<DWORD, BYTE> m_blink;  // account id -> 1 while its entry blinks
  std::map<DWORD, CChatDlg*> m_chats;  // account id -> chat window (owned; deleted by CloseAndDelete)
  CWndPtr<CFaceWnd> m_picker;  // the emoticon picker of the process while the panel lives
  std::map<DWORD, int> m_tileSlots;  // account id -> tile slot of its chat window, -1 none
  bool m_quit;
  CListCtrl m_list;
  CImageList m_images;

  std::vector<Anchor> m_layout;
  int m_listExtra;       // added height of the list (scroll-bar arrow)
  ATOM m_hotKey;         // global atom of the GM name; 0 without hot key
  bool m_hotKeyRegistered;
  int m_modalDepth;      // message boxes and modal dialogs now open
  bool m_deleteSelf;     // EndForGood: delete this object with its window

  DECLARE_MESSAGE_MAP()
};
