// CPunishDlg: punishes players of one game (template 290): one player from
// the form, or a batch list built by hand, from the lines a monitor selected
// or from an imported text file (one name a line). The reasons are kept as
// the game's punishment templates. PunishManager builds and sends the
// command (128/4; CReportPunishDlg sends the report form 128/31) and writes
// the operation log; a success is told to the notify window with message
// 1525 (low word the kind, high word the low 16 bits of the duration in
// seconds) and hides the dialog.
//
// Every showing starts in single mode with an empty batch. A batch run sends
// only rows with a punishment kind and a duration that is not negative; the
// rows not sent, or whose send failed, stay in the list.
//
// Threads: user-interface thread only; the sends are synchronous calls into
// the client core.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ChatRecord.h"
#include "editwrapper.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"
#include "staticwrapper.h"
#include "templatepeers.h"

class CPunishDlg : public CModlessDlg<CPunishDlg> {
 public:
  enum { IDD = IDD_PUNISH };
  // Sent to the notify window after a punishment went out.
  static const UINT WM_PUNISHED = 1525;
  // ReadDuration's answers besides seconds.
  static const int kOutOfRange = -1;
  static const int kInvalidNumber = -2;
  // Bytes read of an imported file at most.
  static const std::size_t kImportLimit = 40959;
  // Asks for the file to import; false when the GM cancelled.
  using FileChooser = std::function<bool(HWND owner, std::string* path)>;

  explicit CPunishDlg(int gameId);
  ~CPunishDlg() override;

  // The main window's dialog of the process (created with `gameId` when
  // there is none), shown and switched to `gameId`; null when its window
  // cannot be created.
  static CPunishDlg* Open(int gameId);
  static CPunishDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CPunishDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    COMMAND_ID_HANDLER(IDOK, OnPunish)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    COMMAND_RANGE_HANDLER(IDC_PUNISH_MUTE, IDC_PUNISH_UNBAN, OnKind)
    COMMAND_RANGE_HANDLER(3000, 3010, OnKind)
    COMMAND_RANGE_HANDLER(IDC_PUNISH_UNIT_FIRST, IDC_PUNISH_DAYS, OnUnit)
    COMMAND_HANDLER(IDC_PUNISH_PRESET, CBN_SELCHANGE, OnPreset)
    COMMAND_HANDLER(IDC_PUNISH_NUMBER, EN_CHANGE, OnNumberChange)
    COMMAND_ID_HANDLER(IDC_PUNISH_RECENT, OnRecent)
    COMMAND_ID_HANDLER(IDC_PUNISH_ADD, OnAdd)
    COMMAND_ID_HANDLER(IDC_PUNISH_REMOVE, OnRemove)
    COMMAND_ID_HANDLER(IDC_PUNISH_RESET, OnReset)
    COMMAND_ID_HANDLER(IDC_PUNISH_IMPORT, OnImport)
    COMMAND_ID_HANDLER(IDC_PUNISH_HOTKEYS, OnHotKeys)
    COMMAND_ID_HANDLER(IDC_PUNISH_CLEARREASON, OnClearReason)
    COMMAND_ID_HANDLER(IDC_PUNISH_SAVETEMPLATE, OnSaveTemplate)
    COMMAND_ID_HANDLER(IDC_PUNISH_DELTEMPLATE, OnDeleteTemplate)
    NOTIFY_HANDLER(IDC_PUNISH_TEMPLATES, NM_CLICK, OnTemplateClick)
    MESSAGE_HANDLER(WM_TEMPLATES_CHANGED, OnTemplatesChanged)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CPunishDlg>)
  END_MSG_MAP()

  // Title: the game's name, "：" and the template's caption.
  void SetGameId(int gameId);
  int GetGameId() const { return m_gameId; }
  // Not owned; null: no window is told.
  void SetNotifyWnd(HWND wnd) { m_notifyWnd = wnd; }
  // A monitor's line: the current record; its chat text and player shown.
  void SetPlayer(const ChatRecord& record);
  // The first of several lines: the current record, its player and reason
  // shown, the chat text "主动处罚玩家.".
  void SetPlayerFromChat(const ChatRecord& record);
  // A monitor's selected lines, each checked against the form and added.
  void AddBatchRecords(const std::vector<ChatRecord>& records);
  // Sends one record; true when it went out (then OnPunished).
  virtual bool SendPunish(const ChatRecord& record);
  void OnPunished(const ChatRecord& record);

  // The form's kind (-1 when none is checked) and duration: the duration is
  // seconds, kOutOfRange or kInvalidNumber; liftings and warnings read 0.
  void ReadKindAndDuration(int* kind, int* duration);
  int ReadDuration();
  // Shows the first failure of the form; false then.
  bool CheckForm();
  // Checks the form and writes kind, duration, reason, chat text and player
  // into the record; false (record unchanged) when something is missing.
  bool FillRecord(ChatRecord& record);
  // The form's kind, duration and reason into every batch record when two
  // or more rows are listed and the form reads a kind and a duration.
  void ApplyFormToBatch();

  // Tests: the import's file dialog.
  void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
  const std::vector<ChatRecord>& BatchRecords() const { return m_batch; }
  const ChatRecord& CurrentRecord() const { return m_current; }
  bool IsBatchMode() const { return m_batchMode; }

 protected:
  int m_gameId;

 private:
  static CPunishDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM show, LPARAM, BOOL& handled);
  LRESULT OnPunish(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  LRESULT OnKind(WORD, WORD id, HWND, BOOL&);
  LRESULT OnUnit(WORD, WORD id, HWND, BOOL&);
  LRESULT OnPreset(WORD, WORD, HWND, BOOL&);
  LRESULT OnNumberChange(WORD, WORD, HWND, BOOL&);
  LRESULT OnRecent(WORD, WORD, HWND, BOOL&);
  LRESULT OnAdd(WORD, WORD, HWND, BOOL&);
  LRESULT OnRemove(WORD, WORD, HWND, BOOL&);
  LRESULT OnReset(WORD, WORD, HWND, BOOL&);
  LRESULT OnImport(WORD, WORD, HWND, BOOL&);
  LRESULT OnHotKeys(WORD, WORD, HWND, BOOL&);
  LRESULT OnClearReason(WORD, WORD, HWND, BOOL&);
  LRESULT OnSaveTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnTemplateClick(int, LPNMHDR hdr, BOOL&);
  // The punishment templates changed in another window: the rows follow.
  LRESULT OnTemplatesChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

  void PunishOne();
  void RunBatch();
  void SetCaption();
  void FillTemplates();
  void SetBatchMode(bool batch);
  void AppendBatch(const ChatRecord& record);
  void RebuildBatchRows();
  void ClearBatch();
  std::string FieldText(int id, std::size_t maxBytes) const;
  // The names of the chosen file (false when the GM cancelled).
  bool ReadImportNames(std::vector<std::string>* names);

  std::string m_baseTitle;
  std::vector<ChatRecord> m_batch;  // in the batch list's row order
  ChatRecord m_current;
  CListCtrlWrapper m_batchList;
  CListCtrlWrapper m_templates;
  HWND m_notifyWnd = nullptr;  // not owned
  CStaticWrapper m_modeLabel;
  CEditWrapper m_chatText;
  CEditWrapper m_reason;
  bool m_batchMode = false;
  FileChooser m_chooseFile;
};

// The same dialog for lines of the report monitor: sends the report form
// with the line's informer and report time.
class CReportPunishDlg : public CPunishDlg {
 public:
  explicit CReportPunishDlg(int gameId) : CPunishDlg(gameId) {}
  bool SendPunish(const ChatRecord& record) override;
};
