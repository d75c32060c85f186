// The chat window with one player about one queued question (template 130).
// Created, fed and closed by the main panel; user-interface thread only.
//
// The panel owns the object. A window that ends its own conversation asks
// the panel to close it with WM_CLOSE_CHAT from inside its button handler;
// the panel then calls CloseAndDelete, which destroys the window and deletes
// the object only once that handler has returned.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "QueueViews.h"
#include "mfcstyle/afxwin.h"

// A GM's line with the blanks at both ends removed (space, tab, CR, LF, form
// feed); face codes (0x0B and one byte) and double-byte characters stay whole.
std::string TrimChatText(const std::string& text);

// What a chat window asks of its panel (the panel outlives its windows).
class IChatPanel {
 public:
  virtual bool IsBlinking(DWORD accid) const = 0;
  virtual void StopBlink(DWORD accid) = 0;

 protected:
  ~IChatPanel() = default;
};

// Calendar time and the processor clock; tests replace them.
class IChatClock {
 public:
  virtual std::time_t Now() { return std::time(nullptr); }
  virtual long ProcessorMs() { return static_cast<long>(::GetTickCount()); }

 protected:
  ~IChatClock() = default;
};

class CChatDlg : public CDialog {
 public:
  enum LineKind { kQuestion = 0, kPlayer = 1, kGm = 2 };
  static const int kInputLimit = 220;      // bytes of the GM's input, codes included
  static const long kReplyTimeoutMs = 240000;
  static const unsigned kLateReplySeconds = 900;

  // `panel` and `clock` are not owned; null `clock` is the system clock.
  explicit CChatDlg(IChatPanel* panel, IChatClock* clock = nullptr);
  ~CChatDlg() override;

  // Creates the window from template 130 (desktop as parent, hidden).
  BOOL CreateWindowed();
  // Starts the conversation from the queue's assignment (132/3).
  void Accept(const Cmd::Queue::t_ReturnQueueEx_Kestro& command);
  // Appends a line to the history and the work log.
  void AddLine(const std::string& name, const std::string& text, int kind);
  // A player's line: caption flashing, the line, and the reply timer when
  // the window waits for the player after the GM's first reply.
  void ReceivePlayerLine(const std::string& text);
  // The player left: the conversation ends and "玩家退出!" is shown.
  void PlayerLeft();
  // Appends " 帐号:<account>" to the player line once.
  void ShowAccount(const std::string& account);
  // Destroys the window and deletes this object once the window's current
  // messages have returned (at once when none is running).
  void CloseAndDelete();

  void SetSlot(int slot) {
    if (slot != -1) m_slot = slot;
  }
  int GetSlot() const { return m_slot; }
  void SetEnded(bool ended) { m_ended = ended; }
  bool IsEnded() const { return m_ended; }
  bool IsAwaitingReply() const { return m_replied && m_replyStart == -1 && !m_timedOut; }
  void StartReplyTimer();
  bool IsTimedOut() const { return m_timedOut; }
  bool IsAccountShown() const { return m_accountShown; }
  const std::string& GetPlayerName() const { return m_playerName; }
  DWORD GetAccountId() const { return m_accid; }
  DWORD GetQueueId() const { return m_queueId; }
  const std::string& GetWorkLogPath() const { return m_workLogPath; }

  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter belongs to the input box
  void OnSend();
  void OnEnd();
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnActivate(UINT state, HWND other, BOOL minimized);
  // Posted by Accept when the work log cannot be opened: shows its box.
  static const UINT kWorkLogFailed = WM_APP + 1;
  LRESULT OnWorkLogFailed(WPARAM, LPARAM);

  // The elapsed-time text: "%02d:%02d:%02d".
  static std::string FormatElapsed(long long seconds);
  // A name as it may stand in a file name: characters that file names do
  // not allow become "_" (double-byte characters are kept whole).
  static std::string FileNamePart(const std::string& name);

 private:
  void OnInputUpdate();
  void OnQuickReply();
  void OnLink();
  void OnFaces();
  void LoadQuickReplies();
  void OpenWorkLog();
  void ApplyLayout(int cx, int cy);
  void SendPrivate(const std::string& text);

  int m_slot;
  long m_replyStart;  // processor ms, -1 while idle
  DWORD m_askTime;
  bool m_accountShown;
  FILE* m_workLog;  // owned; null when it could not be opened
  bool m_timedOut;
  bool m_ended;
  DWORD m_queueId;
  GameZone_t m_zone;
  bool m_replied;
  std::string m_playerName;
  DWORD m_accid;
  std::int64_t m_startTime;
  HICON m_icon;  // shared resource icon

  IChatPanel* m_panel;  // not owned
  IChatClock* m_clock;  // not owned
  bool m_cutting;  // the input is being rewritten by the 220-byte cut
  std::string m_workLogPath;
  CRichEditCtrl m_history;
  CRichEditCtrl m_input;
  CComboBox m_quickReplies;
  CComboBox m_links;
  struct Anchor {
    int id;
    RECT margins;  // left, top, right, bottom distances to the client edges
    int horizontal, vertical;  // 0 keep the near edge, 1 keep the far edge, 2 stretch
  };
  Anchor m_anchors[16];
  int m_anchorCount;

  DECLARE_MESSAGE_MAP()
};
