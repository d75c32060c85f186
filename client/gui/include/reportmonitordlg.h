// CReportMonitorDlg: the chat monitor (template 207) showing the chat lines
// players reported from the chosen zones, newest on top, with its own
// columns, filter (zone and country by server name), observer (the game's
// ReportManager while check box 1061 is ticked), punishment dialog
// (CReportPunishDlg) and settings (report mode). Button 1044 opens the report
// monitors' shared report log query, which empties this monitor's list and
// hands the unhandled reports of its reply to OnUnhandledReports.
//
// Threads as the chat monitor: Enqueue/Accept and OnUnhandledReports on the
// dispatch threads, the worker adds rows, everything else on the
// user-interface thread.
#pragma once

#include "chatmonitordlg.h"
#include "queryreportlogdlg.h"

class CReportMonitorDlg : public CChatMonitorDlg, public CReportLogTarget {
 public:
  static const char* const kReportColumns[6];

  explicit CReportMonitorDlg(int gameId);
  ~CReportMonitorDlg() override;

  bool ChooseZones() override;
  void ClearList() override;
  ChatRecord GetSelectedRecord() override;
  void UnregisterObserver() override;
  void RegisterObserver() override;
  void InitPrivileges() override;
  void InitColumns() override;
  void OnSubscribeToggle() override;
  // Button 1044 (the chat monitor's highlight slot): FetchUnhandled.
  void ToggleHighlight() override { FetchUnhandled(); }
  bool Accept(const ChatRecord& record) override;
  // As the chat monitor's (talk and guide greyed: their buttons are
  // hidden), and the fetch item named as its button.
  void FillMenu(HMENU menu) override;
  void AddRow(ChatRecord& record) override;
  void EnsurePunishDlg() override;
  void OnHotKey(int commandId) override;
  void ApplyShowAll() override;
  void OpenSettings() override;

  // Shows the report monitors' shared report log query, fed to this monitor
  // and set to its game.
  void FetchUnhandled();
  // A 129/158 reply (dispatch thread): the unhandled entries that pass the
  // report filter (or all with show-all) go to Enqueue. Entries are read
  // only as far as the reply holds them whole.
  bool OnUnhandledReports(const CmdPtr& cmd);
  CmdHandler LogReplyHandler() override;

  int GetObserverId() const { return m_observerId; }
  // The report monitors' shared query dialog; null before the first 1044.
  static CQueryReportLogDlg* SharedQueryDlg();

 protected:
  ChatRecord RecordOfRow(int row) override;
  CellMap RowCells(const ChatRecord& record) override;
  // Widens button 1044 to its text, moving the buttons to its right.
  void FitFetchButton();
  // Leaves the shared query dialog and the query manager (once).
  void DetachFromQuery();

  ReplyGuard m_replyGuard;
  RegexCache m_reportRegex;  // dispatch thread (one reply at a time)
};
