/*
 * Fills a tree control with one game's servers, sorted under network and group nodes, and reads
 * back which of them are checked. Refresh registers a zone-list listener and then asks for a
 * reload. The listener does not touch the tree itself: it posts WM_SERVERTREE_REBUILD to the
 * window, and Rebuild, hooked up through m_rebuild, clears the items and calls Fill. The window
 * handle sits in a Listener shared with that callback, so a late call finds either a live window
 * or null.
 */
#include "servertree.h"


#include <map>
#include <mutex>

#include "GameApp.h"
#include "GameAppManager.h"
#include "PinyinInitials.h"

// What the listener function reaches: the tree's control while it lives.
struct CServerTree::Listener {
  std::mutex lock;
  HWND tree = nullptr;  // not owned; null once the tree is gone
};

namespace {

// The tree that is each game's zone-list listener now.
std::mutex g_listenersLock;
// Keyed by game id, so a later Refresh from another tree of the same game replaces the entry.
std::map<int, CServerTree*> g_listeners;  // guarded by g_listenersLock; not owned

// strnlen bounds the read: a field filled to its last byte has no terminating zero.
bool Contains(const char* text, std::size_t size, const char* part) {
  return std::string(text, strnlen(text, size)).find(part) != std::string::npos;
}

}  // namespace

CServerTree::CServerTree(int gameId) : m_gameId(gameId), m_listener(std::make_shared<Listener>()) {
  m_tree.m_rebuild = [this] { Rebuild(); };
}

// The handle is cleared first, under its lock, so a callback running now finishes its post and
// later ones post nothing. The game's listener is withdrawn only if this tree still holds the
// entry; otherwise a newer tree of the same game would lose its updates.
CServerTree::~CServerTree() {
  {
    std::lock_guard<std::mutex> lock(m_listener->lock);
    m_listener->tree = nullptr;
  }
  bool wasListener = false;
  {
    std::lock_guard<std::mutex> lock(g_listenersLock);
    auto it = g_listeners.find(m_gameId);
    if (it != g_listeners.end() && it->second == this) {
      g_listeners.erase(it);
      wasListener = true;
    }
  }
  GameApp* app = GetGameApp(m_gameId);
  if (wasListener && app != nullptr) app->GetConfigManager()->AddZoneListener(nullptr);
}

// Returns 0 for a null handle or a failed subclassing. The handle is published to the listener
// only after subclassing, so a rebuild message cannot reach a window that does not know it.
int CServerTree::Attach(HWND tree) {
  if (tree == nullptr || !m_tree.SubclassWindow(tree)) return 0;
  {
    std::lock_guard<std::mutex> lock(m_listener->lock);
    m_listener->tree = tree;
  }
  Fill();
  return 1;
}

void CServerTree::Refresh() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_listenersLock);
    g_listeners[m_gameId] = this;
  }
  std::shared_ptr<Listener> listener = m_listener;
  // The callback captures the shared Listener and not this, so it may outlive the tree. Holding
  // the lock across the post makes the destructor wait for it.
  app->GetConfigManager()->AddZoneListener([listener](ElementObject&) {
    std::lock_guard<std::mutex> lock(listener->lock);
    if (listener->tree != nullptr) ::PostMessage(listener->tree, CServerTreeCtrl::WM_SERVERTREE_REBUILD, 0, 0);
  });
  app->GetConfigManager()->ReloadZoneList();
}

void CServerTree::OnZoneList() {
  std::lock_guard<std::mutex> lock(m_listener->lock);
  if (m_listener->tree != nullptr) ::PostMessage(m_listener->tree, CServerTreeCtrl::WM_SERVERTREE_REBUILD, 0, 0);
}

void CServerTree::Rebuild() {
  if (!m_tree.IsWindow()) return;
  // Check marks and expanded nodes go with the items; read the checked servers before a rebuild.
  m_tree.DeleteAllItems();
  Fill();
}

void CServerTree::Fill() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr || !m_tree.IsWindow()) return;
  ConfigManager* config = app->GetConfigManager();
  const std::string gameName = GameAppManager::Instance().GetGameName(m_gameId);
  const std::map<int, std::string> countries = config->GetCountries();
  const std::map<int, std::string> groups = config->GetServerGroups();
  // A copy taken under the store's zone lock.
  const std::vector<ElementObject::Zone> zones = config->GetElementObject()->GetZones();

  // One repaint after the fill instead of one per item.
  m_tree.SetRedraw(FALSE);
  HTREEITEM root = m_tree.InsertItem(gameName.c_str(), TVI_ROOT, TVI_LAST);
  // Redraw must be switched back on here too, or the tree would stop painting.
  if (root == nullptr) {
    m_tree.SetRedraw(TRUE);
    return;
  }
  // Nodes that are not servers carry a marker in the item data, the place where a server node
  // keeps its zone number.
  m_tree.SetItemData(root, static_cast<DWORD_PTR>(kRootData));
  const bool official = m_gameId == 10019;
  HTREEITEM networks[2] = {m_tree.InsertItem(official ? "官方" : "电信(未分组)", root, TVI_LAST),
                           m_tree.InsertItem(official ? "渠道" : "网通(未分组)", root, TVI_LAST)};
  for (HTREEITEM n : networks)
    if (n != nullptr) m_tree.SetItemData(n, static_cast<DWORD_PTR>(kRootData));
  std::map<std::string, HTREEITEM> groupNodes;
  for (const auto& g : groups) {
    // Several zones can share a group name, and they share one node. A node that failed to insert
    // is stored as null, and its servers fall back to a network node.
    if (groupNodes.count(g.second) != 0) continue;
    HTREEITEM node = m_tree.InsertItem(g.second.c_str(), root, TVI_LAST);
    if (node != nullptr) m_tree.SetItemData(node, static_cast<DWORD_PTR>(kRootData));
    groupNodes[g.second] = node;
  }
  const bool editionFilter = m_gameId == 20;
  const bool sovakEdition = gameName.find("Sovak") != std::string::npos;
  for (const ElementObject::Zone& zone : zones) {
    if (zone.isUse == 0) continue;
    // For game 20 a zone is listed only when its name and the game's name agree: both contain
    // "Sovak" or neither does.
    if (editionFilter && Contains(zone.name, sizeof zone.name, "Sovak") != sovakEdition) continue;
    const std::string name(zone.name, strnlen(zone.name, sizeof zone.name));
    std::string text;
    GetPinyinInitials(name.substr(0, 2), text);
    text += name;
    const int number = zone.zone.zone;
    // Type 1 goes under the second network node and every other type under the first, unless the
    // zone has a usable group node.
    HTREEITEM parent = networks[zone.type == 1 ? 1 : 0];
    auto group = groups.find(number);
    if (group != groups.end() && groupNodes[group->second] != nullptr) parent = groupNodes[group->second];
    HTREEITEM server = m_tree.InsertItem(text.c_str(), parent, TVI_LAST);
    if (server == nullptr) continue;
    m_tree.SetItemData(server, static_cast<DWORD_PTR>(number));
    for (const auto& c : countries) {
      HTREEITEM country = m_tree.InsertItem(c.second.c_str(), server, TVI_LAST);
      if (country != nullptr) m_tree.SetItemData(country, static_cast<DWORD_PTR>(kCountryData));
    }
  }
  m_tree.SelectItem(root);
  m_tree.Expand(root);
  m_tree.SetRedraw(TRUE);
  m_tree.Invalidate();
}

// Walks the start node and everything below it, parents first, but not its siblings. The visitor
// gets unchecked nodes as well and has to do the filtering.
void CServerTree::GetCheckedServers(HTREEITEM start, const Visitor& visitor) {
  if (start == nullptr) return;
  visitor(start);
  for (HTREEITEM child = m_tree.GetChildItem(start); child != nullptr; child = m_tree.GetNextSiblingItem(child))
    GetCheckedServers(child, visitor);
}

bool CServerTree::IsCheckedServer(HTREEITEM item, int* zone) {
  // Narrowing to 32 bits brings back the sign of a negative value: -1 stored in a 64-bit DWORD_PTR
  // reads as -1 again and fails the test. On false, *zone is left untouched.
  const int data = static_cast<int>(static_cast<INT32>(m_tree.GetItemData(item)));
  if (data <= 0 || !m_tree.GetCheckState(item)) return false;
  *zone = data;
  return true;
}

// The visitor keeps this tree and the vector by pointer, so both must outlive it. It appends and
// does not clear earlier results.
CServerTree::Visitor CServerTree::CollectingVisitor(std::vector<int>* zones) {
  return [this, zones](HTREEITEM item) {
    int zone = 0;
    if (IsCheckedServer(item, &zone)) zones->push_back(zone);
  };
}
