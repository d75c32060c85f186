// CServerTree: the servers (zones) of one game in a dialog's tree view with
// check boxes, under the root (the game's name), the two network nodes and
// one node per server group; the game's countries under every server. Item
// data: -1 root, network and group nodes; the zone number (0..65535) for a
// server; -2 for a country.
//
// Threads: construction, Attach, Refresh, the fill and GetCheckedServers on
// the user-interface thread. OnZoneList is the game's zone-list listener and
// runs on the command client's dispatch thread: it only posts a rebuild
// request to the tree control, which the user-interface thread carries out.
// A tree destroyed while it is the game's listener withdraws it first, and a
// request already on its way finds no tree.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atlwtl/msgmap.h"
#include "treeviewwrapper.h"

class ElementObject;

// The tree control: the toolkit's check-box tree plus the rebuild request.
class CServerTreeCtrl : public CTreeViewWrapper {
 public:
  // Posted by the zone-list listener; both parameters 0.
  static const UINT WM_SERVERTREE_REBUILD = WM_APP + 0x3A1;

  BEGIN_MSG_MAP(CServerTreeCtrl)
    MESSAGE_HANDLER(WM_SERVERTREE_REBUILD, OnRebuild)
    CHAIN_MSG_MAP(CTreeViewWrapper)
  END_MSG_MAP()

  std::function<void()> m_rebuild;  // set by the owning CServerTree

 private:
  LRESULT OnRebuild(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_rebuild) m_rebuild();
    return 0;
  }
};

class CServerTree {
 public:
  using Visitor = std::function<void(HTREEITEM item)>;

  static const int kRootData = -1;
  static const int kCountryData = -2;

  explicit CServerTree(int gameId);
  ~CServerTree();
  CServerTree(const CServerTree&) = delete;
  CServerTree& operator=(const CServerTree&) = delete;

  // Subclasses the dialog's tree control and fills it; 0 when the control
  // cannot be subclassed (left empty), else 1.
  int Attach(HWND tree);
  // Makes this tree the game's zone-list listener, then asks the server for
  // the zone list again.
  void Refresh();
  // The listener (dispatch thread): posts the rebuild to the control.
  void OnZoneList();
  // Pre-order walk of the subtree of `start`: the item, then each child's
  // subtree in child order.
  void GetCheckedServers(HTREEITEM start, const Visitor& visitor);
  // A visitor that appends the zone number of every ticked item whose data
  // is above 0 to `zones` (not owned; must outlive the walk).
  Visitor CollectingVisitor(std::vector<int>* zones);
  // Whether `item` is ticked and a server with a zone number above 0.
  bool IsCheckedServer(HTREEITEM item, int* zone);

  CServerTreeCtrl& Tree() { return m_tree; }
  int GetGameId() const { return m_gameId; }

  // Deletes every item and fills the tree from the zone list as it stands.
  void Rebuild();

 private:
  struct Listener;

  void Fill();

  const int m_gameId;
  CServerTreeCtrl m_tree;
  // Shared with the listener function held by the game's configuration;
  // cleared (under its lock) when the tree goes.
  std::shared_ptr<Listener> m_listener;
};
