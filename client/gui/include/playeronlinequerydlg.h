// CPlayerOnlineQueryDlg: whether a role is online (and on which server) and
// which account it belongs to (template 222), for one name or for every line
// of an imported text file. The answers are shown for the latest name and
// appended to the result files "OnLineResult_<game>.txt" and
// "AccountResult_<game>.txt" in the "log" folder beside the program. One per
// process, created on first use; Cancel and WM_CLOSE hide it.
//
// Threads: the window on the user-interface thread. The query manager calls
// the two handlers on the command client's dispatch thread: they write the
// result files there (only that thread writes them) and hand the texts to
// the window through the shared sink and a posted message. A destroyed
// dialog withdraws the handlers that are still its own.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dialogsink.h"
#include "modlessdlg.h"
#include "resource.h"

class CPlayerOnlineQueryDlg : public CModlessDlg<CPlayerOnlineQueryDlg> {
 public:
  enum { IDD = IDD_ONLINEQUERY };
  // Posted by the handlers: the texts wait in the sink.
  static constexpr UINT WM_ONLINEQUERY_ANSWER = WM_APP + 0x3D2;
  // Asks for the file to import; false when the GM cancelled.
  using FileChooser = std::function<bool(HWND owner, std::string* path)>;

  explicit CPlayerOnlineQueryDlg(int gameId);
  ~CPlayerOnlineQueryDlg() override;

  // The process's dialog (created with `gameId` when there is none), shown
  // and switched to `gameId`; null when its window cannot be created.
  static CPlayerOnlineQueryDlg* Open(int gameId);
  static CPlayerOnlineQueryDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CPlayerOnlineQueryDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_ONLINEQUERY_ANSWER, OnAnswer)
    COMMAND_ID_HANDLER(IDOK, OnQuery)
    COMMAND_ID_HANDLER(IDC_ONLINEQUERY_IMPORT, OnImport)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    CHAIN_MSG_MAP(CModlessDlg<CPlayerOnlineQueryDlg>)
  END_MSG_MAP()

  // Stores the game (later answers go to its files) and titles the window.
  void SetGameId(int gameId);
  int GetGameId() const;
  // The handlers' work (dispatch thread, the sink's lock held).
  void OnOnlineResult(bool online, const std::string& role, const std::string& server);
  void OnAccountResult(const std::string& role, const std::string& account, DWORD accid);
  // Appends "<local time>\t<text>" and a line end to the result file `name`
  // in the log folder (made when missing); a file that cannot be opened is
  // skipped.
  static void AppendResult(const std::string& name, const std::string& text);
  static std::string OnlineFileName(int gameId);
  static std::string AccountFileName(int gameId);
  // Tests: the import's file dialog.
  void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

 private:
  struct Sink : DialogSink<CPlayerOnlineQueryDlg> {
    int gameId = 0;                   // guarded by lock
    bool hasState = false, hasAccount = false;  // guarded by lock
    std::string state, accid, account;          // the latest answers; guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAnswer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQuery(WORD, WORD, HWND, BOOL&);
  LRESULT OnImport(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  // Makes this dialog the game's online and account handler.
  void RegisterHandlers();
  // The online question, then the account question, for `name`.
  void Ask(const std::string& name);
  void ResetAnswers();
  void WithdrawHandlers();

  static CPlayerOnlineQueryDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  std::string m_baseTitle;
  FileChooser m_chooseFile;
  std::set<int> m_handlerGames;  // the games whose query manager got our handlers
  std::shared_ptr<Sink> m_sink;
};
