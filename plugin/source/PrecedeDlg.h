// The pre-processing panel (template 129): a batch of waiting questions that
// the GM pre-processes, answers with one text or deletes with a fixed
// notice, each action written to the work log.
//
// User-interface thread only: the handlers, the timers and the calls of the
// main panel (FillQuestions, RemoveQuestion, MarkVip), which it makes while
// the command it passes is valid. Modeless; closing only hides it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "QueueViews.h"
#include "mfcstyle/afxwin.h"

class CPrecedeDlg : public CDialog {
 public:
  enum { kWaitingList = 1, kHandledList = 2 };
  // The nine texts of a row, fixed when it is filled; column 7 holds the
  // player's account id.
  using RowRecord = std::array<std::string, 9>;

  CPrecedeDlg();
  ~CPrecedeDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { ShowWindow(SW_HIDE); }
  void OnClose() { ShowWindow(SW_HIDE); }
  void OnDestroy();

  // A 132/9 answer addressed to this GM: fills the waiting list and asks
  // 132/21 for each player.
  void FillQuestions(const Cmd::Queue::t_Gm_Return100Ex* answer);
  // Removes every row of list `which` (kWaitingList or kHandledList) whose
  // queue id is `queueId`.
  void RemoveQuestion(DWORD queueId, int which);
  // The first waiting row of this account gets "VIP★".
  void MarkVip(DWORD accid);

  void OnRefresh();
  void OnPretreat();
  void OnBatchReply();
  void OnBatchDelete();
  void OnOvertimeSet();
  void OnAutoRefresh();
  void OnAutoPretreat();
  void OnQuickReplyChosen();
  void OnReplyFocus();
  void OnReplyBlur();
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnSizing(UINT edge, LPRECT rect);
  HBRUSH OnCtlColor(HDC dc, HWND wnd, UINT message);
  void OnWaitCustomDraw(NMHDR* header, LRESULT* result);
  void OnDoneCustomDraw(NMHDR* header, LRESULT* result);
  void OnWaitColumnClick(NMHDR* header, LRESULT* result);
  void OnDoneColumnClick(NMHDR* header, LRESULT* result);

  // Moves the controls to the window's size.
  void RelayoutControls();

  // The record of a row of list `which`, or null.
  const RowRecord* RecordOf(int which, int row) const;
  bool IsPlaceholderShown() const { return m_placeholder; }
  int RefreshPeriod() const { return m_refreshPeriod; }
  int PretreatPeriod() const { return m_pretreatPeriod; }

 private:
  CListCtrl& ListOf(int which) { return which == kWaitingList ? m_wait : m_done; }
  const CListCtrl& ListOf(int which) const { return which == kWaitingList ? m_wait : m_done; }
  bool IsChosen(int row) const;
  // Runs `act` on each chosen row of the waiting list (every row when none
  // is selected or checked) and removes it.
  template <class Act>
  void ForEachChosen(Act act);
  void RemoveRow(CListCtrl& list, int row);
  void CopyToHandled(int row);
  void SendPlayerMessage(int zone, const std::string& role, const std::string& content);
  void SendDelete(DWORD queueId, BYTE type);
  void CustomDraw(const CListCtrl& list, NMHDR* header, LRESULT* result);
  void SortList(int which, int column);
  void AutoTimer(int boxId, UINT_PTR timerId, const char* title, int& period);

  CListCtrl m_wait;
  CListCtrl m_done;
  CFont m_font;
  std::map<DWORD_PTR, RowRecord> m_records;  // by the rows' item data
  DWORD_PTR m_nextKey = 1;
  int m_refreshPeriod = 60;
  int m_pretreatPeriod = 60;
  bool m_placeholder = false;
  // Layout at start: client size and each control's rectangle.
  SIZE m_startSize{0, 0};
  std::map<int, RECT> m_startRects;

  DECLARE_MESSAGE_MAP()
};

// The text that stands in the empty reply edit.
extern const char kReplyPlaceholder[];
// The notice sent to the players of a batch delete (GBK, under 255 bytes).
extern const char kBatchDeleteNotice[];

// Opens the work log "worklog\<GM>@<time>.pre" for appending (characters
// that a file name cannot hold are replaced in the GM name); shows
// "无法打开预处理日志文件" when it cannot. The previous log is closed.
bool OpenPrecedeWorkLog(const std::string& gmName);
// The path of the open work log, or empty.
std::string PrecedeWorkLogPath();
// Closes the work log (tests; the plug-in keeps it open until it ends).
void ClosePrecedeWorkLog();
// "<time>  <action>  <role>:<question>" CR LF, flushed; nothing without a log.
void WriteWorkLog(const std::string& action, const std::string& role, const std::string& question);

// The zone id of a server column text: the number between its first "(" and
// the next ")"; 0 when there is none.
int ZoneOfServerText(const std::string& text);
// A GM name made fit for a file name.
std::string FileNameSafe(const std::string& name);
