// The windows of other features that a live monitor opens: the automatic
// punishment settings (owned by the monitor, closed with it by deleting its part)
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
#include "modlessdlg.h"

// A dialog a monitor owns; deleting this closes its window and lets the
// dialog go once no handler of it runs.
class MonitorOwnedDlg {
 public:
  virtual ~MonitorOwnedDlg() = default;
  // Creates the window when there is none and shows it; false when it
  // cannot be shown.
  virtual bool Show() = 0;
};

// The part for a modeless dialog D(gameId): kept here (delete state 0) and
// released, not deleted, when the part goes.
template <class D>
class OwnedMonitorDlg : public MonitorOwnedDlg {
 public:
  explicit OwnedMonitorDlg(int gameId) : m_dlg(new D(gameId)) { m_dlg->m_deleteState = 0; }
  bool Show() override { return m_dlg->ShowDlg(true, nullptr); }

 private:
  OwnedModeless<D> m_dlg;
};

struct MonitorParts {
  std::function<std::unique_ptr<MonitorOwnedDlg>(int gameId)> autoPunishSettings;
  // A talk or guide window for the player.
  std::function<void(int gameId, const std::string& player)> talk;
  std::function<void(int gameId, const std::string& player)> guide;
};

// The process's factories (empty until the features register).
MonitorParts& GetMonitorParts();
