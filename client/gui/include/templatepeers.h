// TemplatePeers: the open windows that show a template list, by game and
// list kind, so that after a change every other window on the same list
// refills its rows (WM_TEMPLATES_CHANGED is posted to each) and a row index
// always names the stored entry it shows.
//
// User-interface thread only (no lock): windows join in their
// initialisation and leave when they are destroyed.
#pragma once

#include <windows.h>

#include <vector>

// Posted (both parameters 0) to a window whose template list changed elsewhere.
#define WM_TEMPLATES_CHANGED (WM_APP + 0x3D0)

class TemplatePeers {
 public:
  // `wnd` shows list `kind` of game `gameId` (a window joins once).
  static void Add(HWND wnd, int gameId, int kind);
  static void Remove(HWND wnd);
  // Posts WM_TEMPLATES_CHANGED to every other window on the same list.
  static void NotifyOthers(HWND changed, int gameId, int kind);
  // The windows listed now (for tests).
  static std::size_t Count();

 private:
  struct Peer {
    HWND wnd;  // not owned
    int gameId;
    int kind;
  };
  static std::vector<Peer>& Peers();
};
