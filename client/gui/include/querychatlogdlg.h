// CQueryRChatLogDlg: the query form of the two logs the relay keeps in one
// table (template 219): the GMs' conversations with players (kind 1, "R聊日志
// 查询", the default) and the guides sent to players (kind 2, "玩家向导日志
// 查询"). Time range (the pickers' whole value, seconds included), country,
// server, player and GM name make the condition; the answer goes to the query
// manager's worksheet, the form shows no rows.
//
// The main window opens a new conversation form per click; the guide form is
// one for the process (OpenGuideForm): every click shows it and moves it to
// the current game, whose id and title it takes while its lists keep the
// entries of the game it was made for. Either form deletes itself when its
// window is destroyed; the guide form's slot is emptied as soon as that
// happens (not when the object is freed, which may wait for another
// dialog's box), so that the next click makes a new one.
//
// User-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <string>

#include "QueryCondition.h"
#include "modlessdlg.h"
#include "resource.h"

class CQueryRChatLogDlg : public CModlessDlg<CQueryRChatLogDlg> {
 public:
  enum { IDD = IDD_QUERYRCHAT };
  enum Kind { kConversations = 1, kGuides = 2 };

  explicit CQueryRChatLogDlg(int gameId);
  ~CQueryRChatLogDlg() override;

  // Before the form is shown.
  void SetLogKind(int kind) { m_kind = kind; }
  // The game id and the title; the lists stay.
  void SetGameId(int gameId);

  // The process's guide form, made with `gameId` when there is none (of
  // class D, a CQueryRChatLogDlg), shown and moved to `gameId`; null when
  // its window cannot be created.
  template <class D = CQueryRChatLogDlg>
  static CQueryRChatLogDlg* OpenGuideForm(int gameId) {
    return ShowGuideForm(s_guideForm == nullptr ? new D(gameId) : nullptr, gameId);
  }
  // The process's guide form, or null.
  static CQueryRChatLogDlg* GuideForm() { return s_guideForm; }

  BEGIN_MSG_MAP(CQueryRChatLogDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnQuery)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CModlessDlg<CQueryRChatLogDlg>)
  END_MSG_MAP()

  int GetGameId() const { return m_gameId; }
  int GetLogKind() const { return m_kind; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQuery(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  // The condition record of kind C that the fields make now.
  template <class C>
  C FormCondition() const;
  // OpenGuideForm's work: `made` (owned here; null: the slot's form) shown.
  static CQueryRChatLogDlg* ShowGuideForm(CQueryRChatLogDlg* made, int gameId);

  static CQueryRChatLogDlg* s_guideForm;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  std::string m_baseTitle;
  int m_kind = kConversations;
};
