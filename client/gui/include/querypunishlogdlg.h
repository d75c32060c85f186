// CQueryPunishLogDlg: the punishment log query of one game (template 246),
// new per use of "querypunish". The form makes a PunishCondition: times,
// country, server, player, GM (or "自动" for automatic punishments only),
// late minutes and the checked kinds, one query per checked kind. OK sends
// it into the spreadsheet (sheet "处罚日志"); the count button only counts
// the matching punishments and shows the sum of the answers on itself.
//
// Threads: the window on the user-interface thread. The query manager calls
// the count callback on the command client's dispatch thread: it posts the
// count to the window through the shared sink, and the window adds it up.
// The dialog withdraws its callback when it goes, so a late answer never
// reaches a deleted dialog.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>

#include "QueryCondition.h"
#include "checkbox.h"
#include "comboboxwrapper.h"
#include "dialogsink.h"
#include "modlessdlg.h"
#include "resource.h"

class CQueryPunishLogDlg : public CModlessDlg<CQueryPunishLogDlg> {
 public:
  enum { IDD = IDD_QUERYPUNISH };
  // Posted by the count callback: wParam the row count of one answer.
  static const UINT WM_PUNISH_COUNT = WM_APP + 0x3D0;
  static const int kMaxMinutes = 8;

  explicit CQueryPunishLogDlg(int gameId);
  ~CQueryPunishLogDlg() override;

  BEGIN_MSG_MAP(CQueryPunishLogDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_PUNISH_COUNT, OnCountMessage)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_QPUNISH_COUNT, OnCountButton)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CQueryPunishLogDlg>)
  END_MSG_MAP()

  // Builds the condition in `mode` (0 into the spreadsheet, 2 count) and
  // sends one query per checked kind, or one for any kind.
  void RunQuery(int mode);
  // The condition of the form in `mode`, kind -1.
  PunishCondition ReadCondition(int mode);
  // One answer's row count (user-interface thread): adds it to the total
  // and shows it.
  void OnCount(int rows);
  int GetTotal() const { return m_total; }
  int GetGameId() const { return m_gameId; }
  CCheckComboCtrl& Kinds() { return m_kinds; }
  // The kind code of a kind list item; -1 when there is none.
  int KindOf(int item) const;

 private:
  struct CountSink : DialogSink<CQueryPunishLogDlg> {};

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCountMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnCountButton(WORD, WORD, HWND, BOOL&);
  std::string FieldText(int id) const;

  const int m_gameId;
  std::string m_baseTitle;
  CComboBox m_countries;
  CComboBox m_servers;
  CComboBoxWrapper m_minutes;
  CCheckComboCtrl m_kinds;
  std::map<int, int> m_kindCodes;  // kind list item -> kind code
  int m_total = 0;
  std::shared_ptr<CountSink> m_sink;
};
