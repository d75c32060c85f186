/*
 * Lets the user tick servers in a tree and channels in a list, then hands both choices to the
 * owner window and keeps the matching subscriptions up to date. Confirming runs ApplyChoice, which
 * first calls CollectChoice; that walks the tree, and VisitTreeItem passes each item it is given
 * to Visit together with the add and remove calls of one manager. Visit compares the tick with
 * m_subscribed and sends only the difference. The report and blog variants reuse this path with
 * another manager and hand over their results in their own ApplyChoice. Confirming hides the
 * window instead of destroying it, so m_subscribed is still there for the next confirmation.
 */
#include "serverchosedlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "servergroupdlg.h"

namespace {

// Tree item data is an unsigned, pointer-sized value; the step through INT32 keeps the sign of its
// low 32 bits, so 0xFFFFFFFF reads back as -1 and the tests for negative data in Visit work.
int ItemData(CTreeViewCtrl& tree, HTREEITEM item) {
  return static_cast<int>(static_cast<INT32>(tree.GetItemData(item)));
}

}  // namespace

CServerChoseDlg::CServerChoseDlg(int gameId) : m_gameId(gameId), m_serverTree(gameId) {}

CServerChoseDlg::~CServerChoseDlg() { m_images.Destroy(); }

LRESULT CServerChoseDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  HINSTANCE res = _Module.GetResourceInstance();
  if (HICON icon = ::LoadIcon(res, MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  m_channels = GetDlgItem(IDC_SERVERCHOSE_CHANNELS);
  if (m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) {
    // LR_SHARED leaves the icon with the system, so it is not destroyed here. It becomes image 0,
    // the index InitChoiceList gives to the channel rows.
    HICON channel = static_cast<HICON>(
        ::LoadImage(res, MAKEINTRESOURCE(IDI_SERVERCHOSE_CHANNEL), IMAGE_ICON, 16, 16, LR_SHARED));
    if (channel != nullptr) m_images.AddIcon(channel);
    m_channels.SetImageList(m_images, LVSIL_NORMAL);
    m_channels.SetImageList(m_images, LVSIL_SMALL);
  }
  m_channels.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                                      LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  HWND tree = GetDlgItem(IDC_SERVERCHOSE_SERVERS);
  // The tree has to be attached before InitChoiceList, because the blog dialog's version resizes
  // it. The caption comes last since that version also replaces the window text that GameCaption
  // reads.
  AttachCheckTree(m_serverTree, tree);
  InitChoiceList();
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return TRUE;
}

// Lists the named channels with their key as item data and appends the "全选" row. That row must
// stay last, as OnChannelItemChanged recognises it by position. With three channels of which the
// second has no name, the channels take rows 0 and 1 and "全选" takes row 2.
void CServerChoseDlg::InitChoiceList() {
  m_channels.InsertColumn(0, "频道", LVCFMT_LEFT, 300);
  m_channels.SetColumnWidth(0, 300);
  GameApp* app = GetGameApp(m_gameId);
  int row = 0;
  if (app != nullptr) {
    for (const auto& channel : app->GetConfigManager()->GetElementObject()->GetData().GetChannels()) {
      if (channel.second.name.empty()) continue;
      const int at = m_channels.InsertItem(row, channel.second.name.c_str(), 0);
      // A failed insert leaves row unchanged, so the next channel takes the same position and no
      // gap arises.
      if (at < 0) continue;
      m_channels.SetItemData(at, static_cast<DWORD_PTR>(channel.first));
      row = at + 1;
    }
  }
  LVITEM all{};
  all.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  all.iItem = row;
  all.pszText = const_cast<LPSTR>("全选");
  all.iImage = I_IMAGENONE;
  // CollectChoice does not leave this row out: when it is ticked, its data 0 is added to the
  // chosen channels.
  all.lParam = 0;
  m_channels.InsertItem(&all);
}

// Copies the tick of the last row to all rows above it. The ListView_SetCheckState calls raise
// this notification again for those rows, but they fail the test against last, so there is no
// recursion. Changing a single channel does not touch the last row.
LRESULT CServerChoseDlg::OnChannelItemChanged(int, LPNMHDR hdr, BOOL&) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
  const int last = m_channels.GetItemCount() - 1;
  // The tick is kept in the state image bits, 0x1000 for clear and 0x2000 for ticked. Ticking
  // gives 0x3000 after the XOR and passes, while a mere selection or focus change leaves these
  // bits equal and is ignored.
  if (change->iItem != last || last < 0 || (change->uChanged & LVIF_STATE) == 0 ||
      ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) == 0)
    return 0;
  const BOOL checked = ListView_GetCheckState(m_channels, last);
  for (int row = 0; row < last; ++row) ListView_SetCheckState(m_channels, row, checked);
  return 0;
}

bool CServerChoseDlg::IsSubscribed(int zone) const { return m_subscribed.count(zone) != 0; }

// Handles one tree item according to its data: kCountryData marks a country below a server, a
// value of zero or more is a zone number, and other negative values are ignored. The texts of
// ticked items are gathered under their zone number, so server 5 with two ticked countries ends up
// with three texts in m_chosenServers[5] but is subscribed once.
void CServerChoseDlg::Visit(HTREEITEM item, const ZoneCall& add, const ZoneCall& remove) {
  CTreeViewCtrl& tree = m_serverTree.Tree();
  const bool checked = tree.GetCheckState(item) != FALSE;
  const HTREEITEM parent = tree.GetParentItem(item);
  const int data = ItemData(tree, item);
  // Subscribes the zone unless this dialog holds it; marks it only when the
  // command went out, so that a later untick never drops a subscription
  // (or a chat-manager reference) that this dialog does not hold.
  auto subscribe = [&](int zone) {
    if (IsSubscribed(zone)) return;
    // The id is stored with the zone number, so the later removal names the same id that was
    // added.
    const DWORD id = GameZoneByNumber(m_gameId, zone).id;
    if (add(GameGmName(m_gameId), id)) m_subscribed[zone] = id;
  };
  if (data == CServerTree::kCountryData) {
    // A country counts only while its server is ticked too. Unticking a country never
    // unsubscribes, because the subscription belongs to the server's own item.
    if (!checked || parent == nullptr) return;
    const int server = ItemData(tree, parent);
    if (server < 0 || !tree.GetCheckState(parent)) return;
    m_chosenServers[server].push_back(tree.GetItemText(item));
    subscribe(server);
  } else if (data >= 0) {
    if (checked) {
      m_chosenServers[data].push_back(tree.GetItemText(item));
      subscribe(data);
    } else {
      auto it = m_subscribed.find(data);
      if (it == m_subscribed.end()) return;
      remove(GameGmName(m_gameId), it->second);
      m_subscribed.erase(it);
    }
  }
}

// Without a chat manager the item is skipped altogether, so it is missing from m_chosenServers as
// well as from the subscriptions.
void CServerChoseDlg::VisitTreeItem(HTREEITEM item) {
  GameApp* app = GetGameApp(m_gameId);
  ChatManager* chat = app != nullptr ? app->GetChatManager() : nullptr;
  if (chat == nullptr) return;
  Visit(
      item, [chat](const std::string& gm, DWORD zone) { return chat->AddZone(gm, zone); },
      [chat](const std::string& gm, DWORD zone) { return chat->RemoveZone(gm, zone); });
}

void CServerChoseForReportDlg::VisitTreeItem(HTREEITEM item) {
  GameApp* app = GetGameApp(m_gameId);
  ReportManager* reports = app != nullptr ? app->GetReportManager() : nullptr;
  if (reports == nullptr) return;
  Visit(
      item, [reports](const std::string& gm, DWORD zone) { return reports->AddZone(gm, zone); },
      [reports](const std::string& gm, DWORD zone) { return reports->RemoveZone(gm, zone); });
}

void CServerChoseForBlogDlg::VisitTreeItem(HTREEITEM item) {
  GameApp* app = GetGameApp(m_gameId);
  ReportBlogManager* blogs = app != nullptr ? app->GetReportBlogManager() : nullptr;
  if (blogs == nullptr) return;
  Visit(
      item, [blogs](const std::string& gm, DWORD zone) { return blogs->AddZone(gm, zone); },
      [blogs](const std::string& gm, DWORD zone) { return blogs->RemoveZone(gm, zone); });
}

// Both results are cleared first because they are filled by appending; a second confirmation would
// otherwise double every entry. m_subscribed is kept on purpose: with zones 3 and 5 held and 5 and
// 7 now ticked, 7 is added, 5 is left alone, and 3 is removed when the walk hands over its
// unticked item.
void CServerChoseDlg::CollectChoice() {
  m_chosenServers.clear();
  m_serverTree.GetCheckedServers(m_serverTree.Tree().GetRootItem(), [this](HTREEITEM item) { VisitTreeItem(item); });
  m_chosenChannels.clear();
  const int rows = m_channels.GetItemCount();
  for (int row = 0; row < rows; ++row)
    if (ListView_GetCheckState(m_channels, row))
      m_chosenChannels.push_back(static_cast<int>(static_cast<INT32>(m_channels.GetItemData(row))));
}

void CServerChoseDlg::ApplyChoice() {
  CollectChoice();
  // Without an owner the subscriptions have still been updated by CollectChoice; only the handover
  // is left out. The owner gets its data before ShowOwner.
  if (m_owner != nullptr) {
    m_owner->SetChosenChannels(m_chosenChannels);
    m_owner->SetChosenServers(m_chosenServers);
    m_owner->ShowOwner();
    if (GameApp* app = GetGameApp(m_gameId)) {
      ChatFilterManager* filter = m_owner->IsAutomaticMonitor() ? app->GetChatAutoFilterManager()
                                                                : app->GetChatFilterManager();
      if (filter != nullptr) filter->AddChannels(m_chosenChannels);
    }
  }
  ShowWindow(SW_HIDE);
}

// Differs from the base version in leaving the chat filters alone, since the channels here go to
// the owner only.
void CServerChoseForReportDlg::ApplyChoice() {
  CollectChoice();
  if (m_owner != nullptr) {
    m_owner->SetChosenChannels(m_chosenChannels);
    m_owner->SetChosenServers(m_chosenServers);
    m_owner->ShowOwner();
  }
  ShowWindow(SW_HIDE);
}

// Offers servers only: the channel list gets no rows, so m_chosenChannels stays empty, and the
// tree takes over the space. A client area of 400 by 300 gives a tree at 10, 30 that is 380 wide
// and 242 high.
void CServerChoseForBlogDlg::InitChoiceList() {
  m_channels.ShowWindow(SW_HIDE);
  RECT client{};
  GetClientRect(&client);
  client.left += 10;
  client.top += 30;
  client.right -= 10;
  client.bottom -= 28;
  m_serverTree.Tree().SetWindowPos(nullptr, client.left, client.top, client.right - client.left,
                                   client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowText("服务器选择");
  CWindow(GetDlgItem(IDC_SERVERCHOSE_CHANNELLABEL)).ShowWindow(SW_HIDE);
}

void CServerChoseForBlogDlg::ApplyChoice() {
  CollectChoice();
  if (m_owner != nullptr) {
    m_owner->SetChosenServers(m_chosenServers);
    m_owner->ShowOwner();
  }
  ShowWindow(SW_HIDE);
}

LRESULT CServerChoseDlg::OnConfirm(WORD, WORD, HWND, BOOL&) {
  ApplyChoice();
  return 0;
}

LRESULT CServerChoseDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  // An owner that never opened lets go; this dialog then goes with its window.
  if (m_owner != nullptr && m_owner->DropIfUnused()) DestroyWindow();
  return 0;
}

LRESULT CServerChoseDlg::OnCloseAll(UINT, WPARAM, LPARAM, BOOL&) {
  // The answer does not matter here, unlike in OnHide, because the dialog closes either way.
  if (m_owner != nullptr) m_owner->DropIfUnused();
  CloseDialog(0);
  return 0;
}

LRESULT CServerChoseDlg::OnReload(WORD, WORD, HWND, BOOL&) {
  m_serverTree.Refresh();
  return 0;
}

LRESULT CServerChoseDlg::OnServerGroups(WORD, WORD, HWND, BOOL&) {
  if (CServerGroupDlg* editor = CServerGroupDlg::ChoiceDialogEditor(m_gameId)) editor->ShowDlg(true, nullptr);
  return 0;
}
