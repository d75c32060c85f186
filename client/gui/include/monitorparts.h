// The windows of other features that a live monitor opens: the punishment
// dialog, the automatic punishment settings (owned by the monitor, closed
// with it by deleting them) and the talk and guide windows (on their own). Each feature registers its factory once at
// start-up in GetMonitorParts(); a factory left empty leaves its command
// without effect.
//
// User-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChatRecord.h"

// A dialog a monitor owns; deleting it closes its window.
class MonitorOwnedDlg {
 public:
  virtual ~MonitorOwnedDlg() = default;
  // Creates the window when there is none and shows it; false when it
  // cannot be shown.
  virtual bool Show() = 0;
};

// The punishment dialog as a monitor drives it.
class MonitorPunishDlg : public MonitorOwnedDlg {
 public:
  // The window that receives the mark rows message after a punishment.
  virtual void SetNotifyWnd(HWND wnd) = 0;
  // One selected line.
  virtual void SetPlayer(const ChatRecord& record) = 0;
  // The first of several selected lines, then all of them.
  virtual void SetPlayerFromChat(const ChatRecord& record) = 0;
  virtual void AddBatchRecords(const std::vector<ChatRecord>& records) = 0;
};

struct MonitorParts {
  std::function<std::unique_ptr<MonitorPunishDlg>(int gameId)> punish;
  std::function<std::unique_ptr<MonitorOwnedDlg>(int gameId)> autoPunishSettings;
  // A talk or guide window for the player.
  std::function<void(int gameId, const std::string& player)> talk;
  std::function<void(int gameId, const std::string& player)> guide;
};

// The process's factories (empty until the features register).
MonitorParts& GetMonitorParts();
