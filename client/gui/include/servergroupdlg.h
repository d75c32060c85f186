// CServerGroupDlg: the server group editor (template 277). The GM sorts the
// zones of one game into named groups on a working copy, which is written to
// the game's configuration file (ConfigManager::SaveServerGroups) only on
// save. The process holds at most two: the main window's and the one of the
// server choice dialogs; each keeps the game of its first request, and
// cancel only hides it, so an unsaved change stays until it is saved.
//
// Threads: user-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>

#include "atlwtl/controls.h"
#include "atlwtl/sortlistview.h"
#include "modlessdlg.h"
#include "resource.h"

class CServerGroupDlg : public CModlessDlg<CServerGroupDlg> {
 public:
  enum { IDD = IDD_SERVERGROUP };
  // The height of the new-group panel, pixels.
  static const int kPanelHeight = 223;
  // The kind of the last unsaved change.
  enum Pending { kNone = 0, kGroupDeleted = 1, kServerUngrouped = 2, kGroupAdded = 3 };

  explicit CServerGroupDlg(int gameId);
  ~CServerGroupDlg() override;  // withdraws it from the process's slots

  BEGIN_MSG_MAP(CServerGroupDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnSave)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_TONEW, OnAddToNewGroup)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_UNGROUP, OnUngroupServer)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_DELETE, OnDeleteGroup)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_PANEL, OnNewGroupPanel)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_ADDGROUP, OnAddNewGroup)
    COMMAND_ID_HANDLER(IDC_SERVERGROUP_CLEARNEW, OnClearNewGroup)
    COMMAND_HANDLER(IDC_SERVERGROUP_ENTRIES, CBN_SELCHANGE, OnGroupChanged)
    CHAIN_MSG_MAP(CModlessDlg<CServerGroupDlg>)
  END_MSG_MAP()

  int GetGameId() const { return m_gameId; }
  const std::map<int, std::string>& WorkingCopy() const { return m_groups; }
  int PendingChange() const { return m_pending; }
  bool PanelOpen() const { return m_panelOpen; }

  // The editor that the main window's "servergroup" command shows: created
  // with `gameId` on the first call, the same one (with its first game)
  // afterwards. It deletes itself with its window; from then on (its slot
  // emptied at once) the next call makes a new one.
  static CServerGroupDlg* MainWindowEditor(int gameId);
  // The one editor of the server choice dialogs, alike.
  static CServerGroupDlg* ChoiceDialogEditor(int gameId);

 private:
  // The editor of `slot` (not owned), made with `gameId` when there is none.
  static CServerGroupDlg* EditorInSlot(CServerGroupDlg*& slot, int gameId);
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSave(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnAddToNewGroup(WORD, WORD, HWND, BOOL&);
  LRESULT OnUngroupServer(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteGroup(WORD, WORD, HWND, BOOL&);
  LRESULT OnNewGroupPanel(WORD, WORD, HWND, BOOL&);
  LRESULT OnAddNewGroup(WORD, WORD, HWND, BOOL&);
  LRESULT OnClearNewGroup(WORD, WORD, HWND, BOOL&);
  LRESULT OnGroupChanged(WORD, WORD, HWND, BOOL&);

  // Refills list 1255 for the combo's current entry.
  void FillServers();
  // Makes the window `delta` pixels higher (negative: lower).
  void Grow(int delta);
  // An information box with the caption "提示".
  void Inform(const char* text, UINT icon = 0);
  static void InitList(CListViewCtrl& list);
  static void InsertRowAtTop(CListViewCtrl& list, const std::string& zone, const std::string& name);

  const int m_gameId;
  std::map<int, std::string> m_groups;  // the working copy: zone number -> group name
  int m_pending = kNone;
  bool m_panelOpen = false;
  CComboBox m_entries;
  CSortListViewCtrl m_servers;  // 1255
  CListViewCtrl m_newGroup;     // 1254
};
