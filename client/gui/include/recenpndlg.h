// CRecenPnDlg: a player's punishments of the last six days up to the end of
// today (template 292). One per process, created on first use with the game
// of the punishment dialog that opened it; Cancel hides it.
//
// Threads: the window on the user-interface thread. The query manager calls
// the row callback on the command client's dispatch thread: it queues the
// record in the shared sink and posts to the window, which inserts the rows.
// The dialog withdraws its callback when it is deleted, when that is still
// the one set.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ChatRecord.h"
#include "QueryCondition.h"
#include "atlwtl/dialogresize.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

class CRecenPnDlg : public CModlessDlg<CRecenPnDlg>, public CDialogResize<CRecenPnDlg> {
 public:
  enum { IDD = IDD_RECENTPUNISH };
  // Posted by the row callback: records wait in the sink.
  static const UINT WM_RECENT_ROWS = WM_APP + 0x3C1;
  static const int kDays = 6;

  explicit CRecenPnDlg(int gameId);
  ~CRecenPnDlg() override;

  // The process's dialog, created with `gameId` when there is none; shown.
  static CRecenPnDlg* Open(int gameId);
  // The process's dialog, or null.
  static CRecenPnDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CRecenPnDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_RECENT_ROWS, OnRows)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    CHAIN_MSG_MAP(CDialogResize<CRecenPnDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CRecenPnDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CRecenPnDlg)
    DLGRESIZE_CONTROL(IDC_RECENTPUNISH_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  END_DLGRESIZE_MAP()

  // Clears the list and asks for the punishments of players whose name
  // contains `player`.
  void QueryRecent(const std::string& player);
  // The condition QueryRecent sends at `now`.
  PunishCondition RecentCondition(const std::string& player, time_t now) const;
  // The row callback's work (dispatch thread): queues the record.
  void OnRecentRow(const ChatRecord& record);
  int GetGameId() const { return m_gameId; }

 private:
  struct RowSink {
    std::mutex lock;
    CRecenPnDlg* dlg = nullptr;  // not owned; null once the dialog is gone; guarded by lock
    HWND wnd = nullptr;          // not owned; guarded by lock
    std::deque<ChatRecord> rows;  // guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRows(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  void InsertRow(const ChatRecord& record);

  static CRecenPnDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  CListCtrlWrapper m_list;
  HIMAGELIST m_images = nullptr;  // owned; the list shares it
  std::shared_ptr<RowSink> m_sink;
};
