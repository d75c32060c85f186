// The windows of other features that a live monitor opens: the automatic
// punishment settings (owned by the monitor, closed with it by deleting it)
// and the talk and guide windows (on their own). Each feature registers its factory once at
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

struct MonitorParts {
  std::function<std::unique_ptr<MonitorOwnedDlg>(int gameId)> autoPunishSettings;
  // A talk or guide window for the player.
  std::function<void(int gameId, const std::string& player)> talk;
  std::function<void(int gameId, const std::string& player)> guide;
};

// The process's factories (empty until the features register).
MonitorParts& GetMonitorParts();
