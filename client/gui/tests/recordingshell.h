// A shell seam for tests: records every notification-icon record, app-bar
// message, tray menu and started program, and answers them (programs are
// started for real). Installed while it lives.
// Any thread may call it (balloons come from several); the test reads it on
// its own thread once the calls are done.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ShellSeam.h"

namespace kestro {
namespace testing {

struct IconCall {
  DWORD message;
  NOTIFYICONDATAA data;
};

class RecordingShell : public ShellSeam {
 public:
  RecordingShell() { m_previous = SetShellSeam(this); }
  ~RecordingShell() override { SetShellSeam(m_previous); }

  BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA* data) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      icons.push_back(IconCall{message, *data});
      // A balloon text made of one letter stays one letter while the shell reads it.
      if (message == NIM_MODIFY && (data->uFlags & NIF_INFO)) {
        const char first = data->szInfo[0];
        ::Sleep(0);
        for (const char* p = data->szInfo; *p; ++p)
          if (*p != first) mixed = true;
      }
    }
    if (duringIconCall) duringIconCall(message, *data);
    return acceptIcons;
  }
  // Runs inside every icon call (no lock of this seam held), as what the
  // shell makes happen while the caller waits for it.
  std::function<void(DWORD message, const NOTIFYICONDATAA& data)> duringIconCall;
  UINT_PTR AppBarMessage(DWORD message, APPBARDATA* data) override {
    std::lock_guard<std::mutex> lock(m_lock);
    bars.push_back(message);
    if (message != ABM_WINDOWPOSCHANGED && message != ABM_ACTIVATE) barRecords.push_back(*data);
    if (message == ABM_GETSTATE) return state;
    return TRUE;
  }
  BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, HWND owner) override {
    menus.push_back(MenuShown{::GetMenuItemCount(menu), ::GetMenuDefaultItem(menu, TRUE, 0),
                              ::GetMenuItemID(menu, 0), POINT{x, y}, owner});
    return TRUE;
  }
  HINSTANCE Execute(const char* file, const char* parameters) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      started.push_back(Started{file, parameters != nullptr ? parameters : "<none>"});
    }
    return ShellSeam::Execute(file, parameters);
  }
  // The texts of the icon records with `flag` (NIF_TIP tooltips, NIF_INFO
  // balloons), in order.
  std::vector<std::string> Texts(UINT flag) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> texts;
    for (const IconCall& c : icons)
      if (c.data.uFlags & flag) texts.push_back(flag == NIF_INFO ? c.data.szInfo : c.data.szTip);
    return texts;
  }
  std::vector<DWORD> BarMessages() {
    std::lock_guard<std::mutex> lock(m_lock);
    return bars;
  }
  void ClearBars() {
    std::lock_guard<std::mutex> lock(m_lock);
    bars.clear();
    barRecords.clear();
  }

  struct Started {
    std::string file, parameters;  // parameters "<none>" when null
    bool operator==(const Started& o) const { return file == o.file && parameters == o.parameters; }
  };
  std::vector<Started> Programs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return started;
  }
  struct MenuShown {
    int items;
    UINT defaultPosition;
    UINT firstId;
    POINT at;
    HWND owner;
  };
  BOOL acceptIcons = TRUE;
  UINT_PTR state = 0;
  bool mixed = false;
  std::vector<IconCall> icons;
  std::vector<DWORD> bars;
  std::vector<APPBARDATA> barRecords;
  std::vector<MenuShown> menus;
  std::vector<Started> started;  // guarded by m_lock

 private:
  std::mutex m_lock;
  ShellSeam* m_previous;
};

}  // namespace testing
}  // namespace kestro
