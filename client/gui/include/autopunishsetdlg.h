// CAutoPunishSetDlg: the automatic punishment settings of one game (template
// 231). Two switches, the sensitive filter (the automatic chat filter, whose
// words are edited here) and the automatic punishment (whose rules the page
// res\autopunishset.htm edits, one rule per line: "kind window minLength
// minutes reason [player]"). The switch states live in the game's
// PunishManager and ChatAutoFilterManager; the dialog reads them when it
// opens and changes its captions by its own actions only.
//
// The automatic chat monitor owns one per monitor (RegisterAutoPunishSettings
// gives the monitors the factory); closing only hides it, the monitor lets
// it go when it closes.
//
// User-interface thread only; the page's callbacks run on it, inside the
// page's call to window.external.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <string>

#include "Utility.h"
#include "atlwtl/dialogimpl.h"
#include "editwrapper.h"
#include "iewrapper.h"
#include "modlessdlg.h"
#include "monitorparts.h"
#include "resource.h"

class CAutoPunishSetDlg : public CModlessDlg<CAutoPunishSetDlg, CAxDialogImpl<CAutoPunishSetDlg>> {
 public:
  enum { IDD = IDD_AUTOPUNISHSET };
  using Base = CModlessDlg<CAutoPunishSetDlg, CAxDialogImpl<CAutoPunishSetDlg>>;
  // The page, in the folder "res" of the program's directory.
  static const char kPage[];
  // The most bytes of the sensitive words.
  static const int kMaxWords = 4096;

  explicit CAutoPunishSetDlg(int gameId);
  ~CAutoPunishSetDlg() override;

  BEGIN_MSG_MAP(CAutoPunishSetDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_WEBCTRL_EVENT, OnPageEvent)
    MESSAGE_HANDLER(WM_CLOSE, OnCloseBox)
    COMMAND_ID_HANDLER(IDC_AUTOPUNISH_CLOSE, OnHide)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    COMMAND_ID_HANDLER(IDC_AUTOPUNISH_SWITCH, OnAutoPunish)
    COMMAND_ID_HANDLER(IDC_AUTOPUNISH_FILTER, OnSensitiveFilter)
    COMMAND_ID_HANDLER(IDC_AUTOPUNISH_SAVEWORDS, OnSaveWords)
    CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  int GetGameId() const { return m_gameId; }

  // The page's host; tests put a recording page in place of the browser's.
  CWebCtrlWrapper m_webCtrl;

 protected:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPageEvent(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseBox(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  LRESULT OnAutoPunish(WORD, WORD, HWND, BOOL&);
  LRESULT OnSensitiveFilter(WORD, WORD, HWND, BOOL&);
  LRESULT OnSaveWords(WORD, WORD, HWND, BOOL&);

 private:
  // The word edit's text (at most kMaxWords - 1 bytes).
  std::string ReadWords();
  // The rule text of the page; "" when it gives none.
  std::string PageRules();

  const int m_gameId;
  CEditWrapper m_words;
  PrivilegeMap m_privileges;
};

// Gives the automatic chat monitors their settings factory: one dialog per
// monitor, released with it.
void RegisterAutoPunishSettings(MonitorParts& parts);
