/*
 * Keeps one process-wide list of windows, each with its game and kind, and posts
 * WM_TEMPLATES_CHANGED to the other windows of the same game and kind when one reports a change.
 * Nothing here locks the list, so calls must come from one thread.
 */
#include "templatepeers.h"

#include "TxtLog.h"

std::vector<TemplatePeers::Peer>& TemplatePeers::Peers() {
  static std::vector<Peer> peers;
  return peers;
}

void TemplatePeers::Add(HWND wnd, int gameId, int kind) {
  for (const Peer& p : Peers())
    if (p.wnd == wnd) return;
  Peers().push_back(Peer{wnd, gameId, kind});
}

void TemplatePeers::Remove(HWND wnd) {
  auto& peers = Peers();
  for (auto it = peers.begin(); it != peers.end();) {
    if (it->wnd == wnd)
      it = peers.erase(it);
    else
      ++it;
  }
}

void TemplatePeers::NotifyOthers(HWND changed, int gameId, int kind) {
  // Posting rather than sending keeps a receiver from changing the list during this loop.
  for (const Peer& p : Peers())
    if (p.wnd != changed && p.gameId == gameId && p.kind == kind && !::PostMessageA(p.wnd, WM_TEMPLATES_CHANGED, 0, 0))
      TxtLogBase::Logf(6, "templates: cannot tell a window of list %d of game %d (%lu)\n", kind, gameId,
                       static_cast<unsigned long>(::GetLastError()));
}

std::size_t TemplatePeers::Count() { return Peers().size(); }
