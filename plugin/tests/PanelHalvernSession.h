// The panel through the bridge against the real relay server, MariaDB and the
// queue server stand-in, as relay_e2e.sh runs them: a test host that logs on
// through GameApp and opens the plug-in's panel as the main window's
// `quorvel` command does. It asks the script through files in the work
// folder: "control" (a line for the simulator, answered in "control.out")
// and "sql" (answered in "sql.out"). User-interface thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "GameAppManager.h"

namespace quorveltest {

// Pumps until `done` or `ms` milliseconds.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
// Writes `text` to the request file `name` and waits for "<name>.out".
std::string Ask(const std::string& dir, const std::string& name, const std::string& text);
// The simulator's received commands whose lines contain `part`.
int Received(const std::string& dir, const std::string& part);
// GBK text as UTF-8 (the simulator's control texts).
std::string Utf8(const std::string& gbk);
std::string ItemText(HWND dlg, int id);
// The button's click as its dialog receives it.
void Press(HWND dlg, int id);
// The top-level window with this title once it shows (10 s); null when not.
HWND WaitForWindow(const char* title);
// The texts of the plug-in's message boxes since the last call (each
// answered OK).
std::vector<std::string> TakeBoxes();

class PanelHalvernSession {
 public:
  // Logs on as kestro_admin, opens the panel and waits for the queue's
  // time; false with `error` set when a step fails. `setup`, when set, runs
  // once the work folder is current, before the plug-in starts.
  bool Open(std::string& error, const std::function<void(const std::string& dir)>& setup = nullptr);
  // Closes the panel and logs off.
  void Close();

  const std::string& Dir() const { return m_dir; }
  const std::string& GmName() const { return m_gm; }  // GBK, as the relay gives it
  const std::string& Title() const { return m_title; }
  HWND Panel() const { return m_panel; }
  CQuorvelManager* Bridge() const { return m_bridge; }  // not owned

 private:
  std::string m_dir;
  std::string m_gm;
  std::string m_title;
  HWND m_host = nullptr;   // owned; destroyed by Close
  HWND m_panel = nullptr;  // the plug-in's
  CQuorvelManager* m_bridge = nullptr;  // not owned
};

}  // namespace quorveltest
