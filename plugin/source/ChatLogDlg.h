// The workload statistics dialog (template 147): questions handled in a
// time range from the relay's question log (132/22, answered by 132/23),
// the chat lines of one question (132/24, 132/25), totals, copy, export
// and sorting. User-interface thread; the main panel passes the answers to
// OnReply while they are valid. Modeless; closing only hides it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "QueueCommand.h"
#include "mfcstyle/afxwin.h"

class CChatLogDlg : public CDialog {
 public:
  using RowRecord = std::array<std::string, 7>;

  CChatLogDlg();

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { ShowWindow(SW_HIDE); }

  // A queue command that reached the main panel; only 132/23 and 132/25 of
  // the current serial number are used.
  void OnReply(const Cmd::t_NullCmd* command);

  void OnQuery();
  void OnExport();
  void OnCopy();
  void OnQuestionOpen(NMHDR* header, LRESULT* result);
  void OnQuestionClick(NMHDR* header, LRESULT* result);
  void OnChatClick(NMHDR* header, LRESULT* result);
  void OnListRightClick(NMHDR* header, LRESULT* result);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnFilterChecked(UINT id);

  DWORD SerialNo() const { return m_serial; }

 private:
  void AddQuestions(const Cmd::Queue::t_ReplyQuestQueue* reply);
  void AddChatLines(const Cmd::Queue::t_ReplyQuestChatInfo* reply);
  void ShowTotals();
  // The local time of the date picker `dateId` plus the time of day of
  // `timeId`, as Unix seconds.
  DWORD PickedTime(int dateId, int timeId) const;
  void ShowRowText(const CListCtrl& list, int column);

  CListCtrl m_questions;
  CListCtrl m_chats;
  DWORD m_serial = 0;
  std::map<DWORD, DWORD> m_questTimes;   // question id -> quest_time
  std::map<DWORD, RowRecord> m_records;  // question id -> texts for sorting
  int m_inTime = 0;                      // answered within 600 seconds
  int m_sortColumn = 0;
  bool m_sortAscending = true;

  DECLARE_MESSAGE_MAP()
};

// The file the question list is exported to.
extern const char kChatLogExportFile[];
