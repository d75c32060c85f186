// CPunishKeySetDlg: binds keys to ready-made punishments (template 291). A
// bound key enters the game's KeyCmdManager (and so the accelerator table)
// and is stored on the server (129/133); deleting it removes both (129/135).
// One per process, created on first use with the game of the punishment
// dialog that opened it; Cancel hides it.
//
// Threads: user-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>

#include "ChatRecord.h"
#include "comboboxwrapper.h"
#include "editwrapper.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

// Sizes every column of a report list view to the larger of its contents
// and its title.
void SizeColumnsToContents(HWND list);

class CPunishKeySetDlg : public CModlessDlg<CPunishKeySetDlg> {
 public:
  enum { IDD = IDD_PUNISHKEYSET };

  explicit CPunishKeySetDlg(int gameId);
  ~CPunishKeySetDlg() override;

  // The process's dialog, created with `gameId` when there is none; shown.
  static CPunishKeySetDlg* Open(int gameId);
  static CPunishKeySetDlg* Instance() { return s_instance; }

  // The names of the modifiers and the key of a hot-key code (low byte the
  // virtual key, 0x100 Shift, 0x200 Ctrl, 0x400 Alt, 0x800 extended) as the
  // system names them, joined by " + " in the order Ctrl, Shift, Alt, key.
  static std::string KeyText(WORD keyCode);

  BEGIN_MSG_MAP(CPunishKeySetDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDC_PUNISHKEY_BIND, OnBind)
    COMMAND_ID_HANDLER(IDC_PUNISHKEY_DELETE, OnDelete)
    COMMAND_ID_HANDLER(IDC_PUNISHKEY_NOACTION, OnNoAction)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    COMMAND_HANDLER(IDC_PUNISHKEY_TEMPLATES, CBN_SELCHANGE, OnTemplate)
    CHAIN_MSG_MAP(CModlessDlg<CPunishKeySetDlg>)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  // Reads the kind and the duration; false (after its message) when hours
  // or minutes are not numbers.
  bool ReadKindAndDuration(int* kind, int* duration);

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnBind(WORD, WORD, HWND, BOOL&);
  LRESULT OnDelete(WORD, WORD, HWND, BOOL&);
  LRESULT OnNoAction(WORD, WORD, HWND, BOOL&) { return 0; }
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  LRESULT OnTemplate(WORD, WORD, HWND, BOOL&);

  void AddKeyRow(const std::string& text, const ChatRecord& record);

  static CPunishKeySetDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  std::map<std::string, int> m_keyCodes;  // key text -> key code of the rows
  int m_gameId;
  CWindow m_hotKey;
  CListCtrlWrapper m_keys;
  CComboBoxWrapper m_hours;
  CComboBoxWrapper m_minutes;
  CComboBoxWrapper m_kinds;
  CComboBox m_templates;
  CEditWrapper m_reason;
};
