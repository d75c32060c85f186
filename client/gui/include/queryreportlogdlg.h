// The report log queries on template 245: CQueryReportLogDlg (player reports
// and their punishments, 129/157) and CQueryReportBlogLogDlg (blog and avatar
// reports, 129/159). The time range, server, kind or state and the two names
// make the log's condition. With a target (a monitor that opened it) the
// target's list is emptied and its handler takes the replies; without one
// the query manager writes them to the spreadsheet. OK runs and hides,
// cancel and close hide: the owner (or the close-all message) destroys it.
//
// User-interface thread only; the handlers the targets give run on the
// command connection's dispatch thread.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "GmNetClient.h"
#include "QueryCondition.h"
#include "comboboxwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

// What a monitor offers the query dialog that feeds it.
class CReportLogTarget {
 public:
  virtual ~CReportLogTarget() = default;
  // Empties the list the results go to (user-interface thread).
  virtual void ClearList() = 0;
  // The handler of the query's replies (dispatch thread).
  virtual CmdHandler LogReplyHandler() = 0;
};

// Lets reply handlers reach their owner until it withdraws: a wrapped
// handler runs under the guard's lock and does nothing once withdrawn, and
// Withdraw waits for one that runs. The owner's handlers must not wait for
// the user-interface thread. Any thread.
class ReplyGuard {
 public:
  template <class F>
  CmdHandler Wrap(F handler) {
    std::shared_ptr<State> state = m_state;
    return [state, handler](const CmdPtr& cmd) {
      std::lock_guard<std::mutex> lock(state->lock);
      return state->open ? handler(cmd) : true;
    };
  }
  void Withdraw() {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->open = false;
  }

 private:
  struct State {
    std::mutex lock;
    bool open = true;  // lock
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

class CQueryReportLogDlg : public CModlessDlg<CQueryReportLogDlg> {
 public:
  enum { IDD = IDD_QUERYREPORT };

  explicit CQueryReportLogDlg(int gameId);
  ~CQueryReportLogDlg() override;

  BEGIN_MSG_MAP(CQueryReportLogDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CLOSE, OnCloseBox)
    COMMAND_ID_HANDLER(IDOK, OnRun)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CQueryReportLogDlg>)
  END_MSG_MAP()

  // Fills the kind or state combo 1037.
  virtual void FillKinds();
  // Builds the condition and queries (seconds from the pickers).
  virtual void RunQuery(DWORD start, DWORD end);

  // Stores the game; with a window also its zones and the title.
  void SetGameId(int gameId);
  int GetGameId() const { return m_gameId; }
  // The monitor fed by the queries (not owned; null: the spreadsheet). A
  // target withdraws itself with SetTarget(nullptr) before it goes.
  void SetTarget(CReportLogTarget* target) { m_target = target; }
  CReportLogTarget* GetTarget() const { return m_target; }
  void SetAvatar(bool avatar) { m_avatar = avatar; }
  bool IsAvatar() const { return m_avatar; }

  // Shows the dialog of `slot` (created on first use, the blog report log
  // with `blog`; the slot is emptied when the dialog is released) for the
  // game; null when it cannot be shown.
  static CQueryReportLogDlg* ShowInSlot(CQueryReportLogDlg*& slot, int gameId, bool blog);
  // The main window's dialogs of the two logs (no target).
  static CQueryReportLogDlg* ShowForMainWindow(int gameId, bool blog);

 protected:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseBox(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRun(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);

  // The text of a control, at most 254 characters.
  std::string FieldText(int id) const;
  // The game's zones in use into 1036.
  void FillServers();
  // The fields both logs take: game, times and server.
  void FillCondition(Condition& condition, DWORD start, DWORD end) const;
  // Empties the target's list and queries with its handler, or without one.
  void SendQuery(Condition& condition, bool blog);

  int m_gameId;
  std::string m_baseTitle;
  CReportLogTarget* m_target = nullptr;  // not owned
  bool m_avatar = false;
  CComboBoxWrapper m_servers;
  CComboBoxWrapper m_kinds;
};

class CQueryReportBlogLogDlg : public CQueryReportLogDlg {
 public:
  explicit CQueryReportBlogLogDlg(int gameId) : CQueryReportLogDlg(gameId) {}

  void FillKinds() override;
  void RunQuery(DWORD start, DWORD end) override;
};
