/*
 * Shows the state of a game's servers as a scrolling grid, with a caption for each zone and its
 * servers below. An update of the server table runs a callback that posts a message to the dialog,
 * whose Refresh is there to bring the view up to date. The view rebuilds m_items from the zones
 * and the table, Layout gives every item a rectangle, and painting, hit testing and tooltips then
 * read these items under m_lock. Rectangles are kept in content coordinates, so each of those
 * readers applies the scroll offset itself. The dialog subscribes to the server list when it is
 * shown and cancels when it is hidden or destroyed.
 */
#include "serverstatedlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "modlessdlg.h"

namespace {

struct TypeEntry {
  WORD type;
  const char* name;
};
const TypeEntry kTypeNames[] = {{0, "未知服务器类型"},
                                {1, "服务器管理器"},
                                {10, "登陆服务器"},
                                {11, "档案服务器"},
                                {12, "计费服务器"},
                                {20, "Session服务器"},
                                {21, "场景服务器"},
                                {22, "网关服务器"},
                                {23, "小游戏服务器"},
                                {31, "排队服务器"},
                                {32, "OrvaneQuillet登陆服务器"},
                                {33, "OrvaneQuillet网关服务器"},
                                {34, "OrvaneQuillet会话服务器"}};
// Returned for a type that is not in the table, as opposed to type 0, which has its own text
// there.
const char kUnknownType[] = "未知类型";

// Memory drawing surface of a size, selected into a context compatible with `dc`.
class OffscreenBuffer {
 public:
  // The bitmap is made from dc and not from the new memory context, because a fresh memory context
  // holds a monochrome bitmap and a compatible one would be monochrome too.
  OffscreenBuffer(HDC dc, int width, int height)
      : m_dc(::CreateCompatibleDC(dc)), m_bitmap(::CreateCompatibleBitmap(dc, width, height)) {
    // m_old is set only when both objects exist and the selection worked, so it serves as the
    // success flag for ok() and for the destructor.
    if (m_dc != nullptr && m_bitmap != nullptr) m_old = ::SelectObject(m_dc, m_bitmap);
  }
  ~OffscreenBuffer() {
    // The bitmap must be selected out first, since GDI does not delete a bitmap properly while a
    // context still holds it.
    if (m_old != nullptr) ::SelectObject(m_dc, m_old);
    if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
    if (m_dc != nullptr) ::DeleteDC(m_dc);
  }
  OffscreenBuffer(const OffscreenBuffer&) = delete;
  OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;
  bool ok() const { return m_old != nullptr; }
  HDC dc() const { return m_dc; }

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old = nullptr;
};

// Stretches `picture` into the rectangle of `dc`.
void DrawPicture(HDC dc, const CImage& picture, int x, int y, int width, int height) {
  // A picture that failed to load is simply not drawn; the caller still writes the text of the
  // cell.
  if (picture.IsNull()) return;
  HDC source = ::CreateCompatibleDC(dc);
  if (source == nullptr) return;
  HGDIOBJ old = ::SelectObject(source, static_cast<HBITMAP>(picture));
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchBlt(dc, x, y, width, height, source, 0, 0, picture.GetWidth(), picture.GetHeight(), SRCCOPY);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

std::string Field(const char* field, std::size_t size) { return TextFromField(field, size); }

}  // namespace

// ---- view ----

CServerStateView::CServerStateView() {
  // The paths are relative to the working directory of the process. A failed load leaves the image
  // null, which HasPictures reports and DrawPicture tolerates.
  m_normal.Load(".\\res\\Server.JPG");
  m_abnormal.Load(".\\res\\ServerBad.JPG");
}

const char* CServerStateView::TypeName(WORD type) {
  for (const TypeEntry& e : kTypeNames)
    if (e.type == type) return e.name;
  return kUnknownType;
}

bool CServerStateView::HasPictures(bool* normal, bool* abnormal) const {
  *normal = !m_normal.IsNull();
  *abnormal = !m_abnormal.IsNull();
  return *normal && *abnormal;
}

// The view works without a tooltip window, so the other methods test m_tip.m_hWnd before they use
// it. Clearing handled lets the default processing of the message go on.
LRESULT CServerStateView::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (m_tip.Create(m_hWnd, TTS_BALLOON | TTS_ALWAYSTIP | TTS_NOPREFIX) != nullptr) {
    // Setting a maximum width is also what makes a tooltip break lines at the newlines that
    // GetTipText puts in.
    m_tip.SetMaxTipWidth(200);
    m_tip.SetTipTextColor(RGB(255, 0, 0));
    m_tip.Activate(TRUE);
  }
  handled = FALSE;
  return 0;
}

LRESULT CServerStateView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (m_tip.m_hWnd != nullptr) ::DestroyWindow(m_tip.m_hWnd);
  m_tip.m_hWnd = nullptr;
  // The registered areas vanish with the tooltip window, so the count restarts at zero and a new
  // window is not asked to delete areas it never had.
  m_tipCount = 0;
  handled = FALSE;
  return 0;
}

// Returns a copy, so the caller can go through it without holding the lock while Refresh replaces
// the items.
std::vector<CServerStateView::CItemRect> CServerStateView::Items() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_items;
}

// Builds the flat list in the order Layout depends on: for each zone in use one caption item with
// a blank server record, then one item for each of its servers. If either source is missing, the
// list ends up empty.
void CServerStateView::Refresh() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.clear();
    if (m_elements != nullptr && m_servers != nullptr) {
      for (const Cmd::KestroEx::stZoneObject& zone : m_elements->GetZones()) {
        if (zone.isUse == 0) continue;
        CItemRect item{};
        item.zone = zone;
        item.server = Cmd::Info::t_serverInfo();
        m_items.push_back(item);
        for (const Cmd::Info::t_serverInfo& record : m_servers->GetServers(zone.zone.id)) {
          item.server = record;
          m_items.push_back(item);
        }
      }
    }
  }
  // Called after the lock is released, because Layout takes m_lock itself and a std::mutex must
  // not be locked twice by one thread.
  Layout();
}

// Spreads the items over columns without separating a zone from its servers. With room for 3
// columns and 12 items the target length is 4; once 5 items stand in the first column, the next
// caption opens a new one. A zone with many servers makes its column longer than that, so the
// result can differ from the computed number of columns.
void CServerStateView::Layout() {
  RECT client{};
  if (m_hWnd != nullptr) GetClientRect(&client);
  const int width = client.right - client.left;
  // At least one column, even for a width of zero when there is no window, which also keeps the
  // division below valid.
  const int columns = width / kCellWidth >= 2 ? width / kCellWidth : 1;
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const int count = static_cast<int>(m_items.size());
    const int columnLength = count / columns >= 2 ? count / columns : 1;
    empty = m_items.empty();
    if (!empty) {
      int x = 0, y = 0, counter = 0, bottom = 0;
      for (CItemRect& item : m_items) {
        // Only a caption may start a new column. The counter restarts at 0 with that caption
        // already placed, so later columns take one item more before they can end.
        if (counter > columnLength && !item.IsServer()) {
          x += kCellWidth;
          y = 0;
          counter = 0;
        } else {
          ++counter;
        }
        item.rect = RECT{x, y, x + kCellWidth, y + kCellHeight};
        y += kCellHeight;
        bottom = std::max(bottom, y);
      }
      // x is still the left edge of the last column, and bottom is the lowest edge of all columns,
      // not just of the last one.
      m_content = SIZE{x + kCellWidth, bottom};
    }
  }
  if (m_hWnd == nullptr) return;
  UpdateTipAreas();
  // Without items the scroll range stays as it was.
  if (!empty) UpdateScrollBars();
  Invalidate(FALSE);
}

POINT CServerStateView::ScrollOffset() const {
  if (m_hWnd == nullptr) return POINT{0, 0};
  return POINT{::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT)};
}

void CServerStateView::UpdateScrollBars() {
  RECT client{};
  GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  // The range includes its maximum, so a content height of 600 means positions 0 to 599. The mask
  // leaves out the position, so the bar keeps the one it has as far as the new range allows.
  info.nMax = m_content.cx > 0 ? m_content.cx - 1 : 0;
  info.nPage = static_cast<UINT>(client.right);
  ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
  info.nMax = m_content.cy > 0 ? m_content.cy - 1 : 0;
  info.nPage = static_cast<UINT>(client.bottom);
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// Registers one tooltip area per item, with ids from 0 to m_tipCount - 1. Areas are in client
// coordinates, so this must run again after each new layout and each scroll step.
void CServerStateView::UpdateTipAreas() {
  if (m_tip.m_hWnd == nullptr) return;
  TOOLINFOA info{};
  // This size leaves out the trailing reserved field of the structure, which older tooltip
  // controls reject.
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = m_hWnd;
  for (int i = 0; i < m_tipCount; ++i) {
    info.uId = static_cast<UINT_PTR>(i);
    ::SendMessage(m_tip.m_hWnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  }
  const POINT offset = ScrollOffset();
  std::lock_guard<std::mutex> lock(m_lock);
  m_tipCount = 0;
  for (const CItemRect& item : m_items) {
    // No flag for subclassing is set, so the tooltip learns of the mouse only through the messages
    // that OnMouse relays.
    info.uFlags = 0;
    info.uId = static_cast<UINT_PTR>(m_tipCount);
    info.rect = item.rect;
    ::OffsetRect(&info.rect, -offset.x, -offset.y);
    // The text is not stored with the area; the tooltip asks for it when needed, and OnGetDispInfo
    // answers.
    info.lpszText = LPSTR_TEXTCALLBACKA;
    // Stopping at the first failure keeps the ids contiguous, so the next call deletes exactly
    // those that were added.
    if (::SendMessage(m_tip.m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) == 0) break;
    ++m_tipCount;
  }
}

LRESULT CServerStateView::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
  Layout();
  return 0;
}

LRESULT CServerStateView::OnScroll(UINT message, WPARAM wParam, LPARAM, BOOL&) {
  const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // GetScrollInfo supplies the track position in full, whereas the message parameter carries only
  // 16 bits of it.
  info.fMask = SIF_ALL;
  ::GetScrollInfo(m_hWnd, bar, &info);
  int pos = info.nPos;
  const int line = bar == SB_VERT ? kCellHeight : kCellWidth;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    case SB_TOP: pos = info.nMin; break;
    case SB_BOTTOM: pos = info.nMax; break;
    default: return 0;
  }
  // The highest position puts the end of the content at the window edge: with a maximum of 599 and
  // a page of 200 it is 400. If everything fits, the outer max yields the minimum and the position
  // stays there.
  const int last = std::max(info.nMin, info.nMax - static_cast<int>(info.nPage) + 1);
  pos = std::min(std::max(pos, info.nMin), last);
  // No movement, no repaint; this is the usual case for a step beyond either end.
  if (pos == info.nPos) return 0;
  ::SetScrollPos(m_hWnd, bar, pos, TRUE);
  UpdateTipAreas();
  Invalidate(FALSE);
  return 0;
}

LRESULT CServerStateView::OnMouse(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (m_tip.m_hWnd != nullptr) {
    MSG msg{m_hWnd, message, wParam, lParam, static_cast<DWORD>(::GetMessageTime()), {}};
    ::GetCursorPos(&msg.pt);
    ::SendMessage(m_tip.m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  handled = FALSE;
  return 0;
}

LRESULT CServerStateView::OnGetDispInfo(int, LPNMHDR header, BOOL& handled) {
  // Requests from another tooltip are passed on, since only the view's own one shows items.
  if (m_tip.m_hWnd == nullptr || header->hwndFrom != m_tip.m_hWnd) {
    handled = FALSE;
    return 0;
  }
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  const std::string text = GetTipText(cursor);
  // The tooltip reads the text after this handler has returned, so it has to live in a member and
  // not in the local string. m_tipText needs room for the length GetTipText allows plus the
  // terminator.
  std::memcpy(m_tipText, text.c_str(), text.size() + 1);
  auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
  info->lpszText = m_tipText;
  info->hinst = nullptr;
  return 0;
}

// Returns the index of the item under a client point, or -1. PtInRect leaves out the right and
// bottom edges, so a point on the border of two cells belongs to one of them.
int CServerStateView::HitTest(POINT client) const {
  const POINT offset = ScrollOffset();
  POINT content{client.x + offset.x, client.y + offset.y};
  std::lock_guard<std::mutex> lock(m_lock);
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (::PtInRect(&m_items[i].rect, content)) return static_cast<int>(i);
  return -1;
}

std::string CServerStateView::GetTipText(POINT client) const {
  const int hit = HitTest(client);
  if (hit < 0) return std::string();
  CItemRect item;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock was released after HitTest, so a refresh may have shortened the list meanwhile and
    // the index has to be checked again. The item is copied so that the formatting below runs
    // without the lock.
    if (static_cast<std::size_t>(hit) >= m_items.size()) return std::string();
    item = m_items[static_cast<std::size_t>(hit)];
  }
  char text[kMaxTipBytes + 256];
  if (item.IsServer()) {
    const Cmd::Info::t_serverInfo& s = item.server;
    std::snprintf(text, sizeof text, "服务器名：%s\nID：%d\n类型：%s\nIP：%s\n端口：%d",
                  Field(s.name, sizeof s.name).c_str(), s.id, TypeName(s.type), Field(s.ip, sizeof s.ip).c_str(),
                  s.port);
  } else {
    const Cmd::KestroEx::stZoneObject& z = item.zone;
    std::snprintf(text, sizeof text, "区名：%s\n描述：%s\n区号：%d", Field(z.name, sizeof z.name).c_str(),
                  Field(z.desc, sizeof z.desc).c_str(), z.zone.zone);
  }
  std::string tip(text);
  // snprintf already cuts at the buffer size; this second cut brings the text down to the limit
  // OnGetDispInfo relies on.
  tip.resize(FitAnsi(tip.data(), tip.size(), kMaxTipBytes));
  return tip;
}

LRESULT CServerStateView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (dc != nullptr) DoPaint(dc, paint.rcPaint);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

// Draws the invalid area off screen and copies it over in one go, which avoids flicker. The
// background is filled here too, so the callers of Invalidate need not ask for erasing.
void CServerStateView::DoPaint(HDC dc, const RECT& area) {
  if (m_servers == nullptr || m_elements == nullptr) return;
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  OffscreenBuffer buffer(dc, width, height);
  if (!buffer.ok()) return;
  HDC mem = buffer.dc();
  RECT all{0, 0, width, height};
  ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_WINDOW));
  HFONT font = reinterpret_cast<HFONT>(::SendMessage(GetParent(), WM_GETFONT, 0, 0));
  // WM_GETFONT answers null when the parent uses the system font, so the standard GUI font takes
  // its place.
  if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = ::SelectObject(mem, font);
  ::SetBkMode(mem, TRANSPARENT);
  const POINT offset = ScrollOffset();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const CItemRect& item : m_items) {
      // Moves from content to buffer coordinates: a cell at 300 with a scroll position of 100 and
      // an invalid area starting at 50 is drawn at 150.
      RECT cell = item.rect;
      ::OffsetRect(&cell, -offset.x - area.left, -offset.y - area.top);
      RECT visible{};
      if (!::IntersectRect(&visible, &cell, &all)) continue;
      std::string text;
      if (item.IsServer()) {
        const bool abnormal = item.server.state != 0;
        // One pixel less in each direction leaves a thin line of background between neighbouring
        // pictures.
        DrawPicture(mem, abnormal ? m_abnormal : m_normal, cell.left, cell.top, kCellWidth - 1, kCellHeight - 1);
        char id[16];
        // The zero precision matters for id 0, which prints no digit at all and gives "#"; id 12
        // gives "12#".
        std::snprintf(id, sizeof id, "%.d#", item.server.id);
        text = id;
        ::SetTextColor(mem, abnormal ? kAbnormalColor : kNormalColor);
      } else {
        text = Field(item.zone.name, sizeof item.zone.name);
        ::SetTextColor(mem, kZoneColor);
      }
      ::TextOutA(mem, cell.left, cell.top, text.c_str(), static_cast<int>(text.size()));
    }
  }
  ::SelectObject(mem, oldFont);
  ::BitBlt(dc, area.left, area.top, width, height, mem, 0, 0, SRCCOPY);
}

// ---- dialog ----

CServerStateDlg* CServerStateDlg::s_instance = nullptr;

CServerStateDlg::~CServerStateDlg() {
  if (s_instance == this) s_instance = nullptr;
}

// Makes dlg the shared instance and lets it delete itself in OnFinalMessage, so it must come from
// new and the caller must not delete it.
void CServerStateDlg::Adopt(CServerStateDlg* dlg) {
  dlg->m_ownsItself = true;
  s_instance = dlg;
}

int CServerStateDlg::GameIdOf(GameApp* app) { return app->GetGameId(); }

// Shows the adopted dialog for app, or returns null if none was adopted or the window cannot be
// made. The game id is set before ShowWindow: a hidden window then subscribes for the right game
// in OnShowWindow, while a visible one switches its subscription in SetGameId.
CServerStateDlg* CServerStateDlg::ShowInstance(GameApp* app) {
  if (app == nullptr || s_instance == nullptr) return nullptr;
  const int gameId = app->GetGameId();
  CServerStateDlg* dlg = s_instance;
  dlg->m_app = app;
  // With no window yet, this call only gives the view its sources; the callback follows in the
  // second call, once there is a handle to post to.
  dlg->Attach(app);
  if (dlg->m_hWnd == nullptr) {
    if (dlg->Create(nullptr) == nullptr || dlg->m_hWnd == nullptr) return nullptr;  // a later use tries again
    AddModelessWindow(dlg->m_hWnd);
    dlg->Attach(app);  // the callback posts to the window that now exists
  }
  dlg->SetGameId(gameId);
  dlg->ShowWindow(SW_SHOWNORMAL);
  dlg->UpdateWindow();
  dlg->Refresh();
  return dlg;
}

// Prefers the app passed to ShowInstance and looks one up only if its game id differs.
GameApp* CServerStateDlg::AppOf(int gameId) const {
  return m_app != nullptr && m_app->GetGameId() == gameId ? m_app : GetGameApp(gameId);
}

void CServerStateDlg::Attach(GameApp* app) {
  // The callback is taken away from the former app first, or updates of its table would go on
  // refreshing this window.
  if (m_callbackApp != nullptr && m_callbackApp != app) {
    m_callbackApp->GetServerManager()->GetServerTable().SetOnUpdate(nullptr);
    m_callbackApp = nullptr;
  }
  ServerTable& table = app->GetServerManager()->GetServerTable();
  m_view.SetSources(app->GetConfigManager()->GetElementObject(), &table);
  if (m_hWnd == nullptr) return;
  const HWND wnd = m_hWnd;
  // The callback captures the window handle and not the dialog, and it posts instead of calling,
  // so the refresh runs on the window's own thread whichever thread updates the table.
  table.SetOnUpdate([wnd] { ::PostMessage(wnd, WM_SERVERSTATE_REFRESH, 0, 0); });
  m_callbackApp = app;
}

LRESULT CServerStateDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  RECT client{};
  GetClientRect(&client);
  m_view.Create(m_hWnd, client, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_CLIPSIBLINGS);
  // The plain title is kept because every caption is built from it; reading the window text again
  // in SetGameId would pile one game prefix on another.
  m_title = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_title).c_str());
  OpenWithIcon(m_hWnd);
  return TRUE;
}

void CServerStateDlg::SetGameId(int gameId) {
  const bool visible = m_hWnd != nullptr && IsWindowVisible();
  const int previous = m_gameId;
  m_gameId = gameId;
  // A hidden window only stores the id, since OnShowWindow subscribes when it appears. An
  // unchanged id keeps the running subscription and the table with it.
  if (visible && previous != gameId) {
    // The subscription follows the game while the window stays visible.
    Unsubscribe();
    Subscribe(AppOf(gameId));
  }
  if (m_hWnd != nullptr) SetWindowText(GameCaption(m_gameId, "：", m_title).c_str());
}

void CServerStateDlg::Subscribe(GameApp* app) {
  if (app == nullptr) return;
  // The table is emptied before the request goes out, so records of an earlier subscription do not
  // mix with the new ones.
  app->GetServerManager()->GetServerTable().Clear();
  Cmd::Kestro::t_GetServerListInfoGM request;
  request.zone.id = 0;
  if (NetClient* client = app->GetClient(1)) client->SendCmd(&request, sizeof request);
  // Remembering the app lets Unsubscribe reach the one that was asked, even after m_gameId has
  // changed.
  m_subscribedApp = app;
}

void CServerStateDlg::Unsubscribe() {
  if (m_subscribedApp == nullptr) return;
  Cmd::Kestro::t_CancelServerListInfoGM cancel;
  cancel.zone.id = 0;
  if (NetClient* client = m_subscribedApp->GetClient(1)) client->SendCmd(&cancel, sizeof cancel);
  m_subscribedApp = nullptr;
}

LRESULT CServerStateDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  // Tying the subscription to visibility covers every way of hiding, so OnClose and OnCancel need
  // no cancelling of their own.
  if (wParam != 0) {
    Subscribe(AppOf(m_gameId));
    m_view.Refresh();  // the cleared table: the view starts empty
  } else {
    Unsubscribe();
  }
  handled = FALSE;
  return 0;
}

LRESULT CServerStateDlg::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (m_hWnd != nullptr && IsWindowVisible() && m_view.m_hWnd != nullptr) {
    RECT client{};
    GetClientRect(&client);
    m_view.MoveWindow(&client);
  }
  handled = FALSE;
  return 0;
}

LRESULT CServerStateDlg::OnRefreshRequest(UINT, WPARAM, LPARAM, BOOL&) {
  Refresh();
  return 0;
}

LRESULT CServerStateDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CServerStateDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CServerStateDlg::OnCloseAll(UINT, WPARAM, LPARAM, BOOL&) {
  ::DestroyWindow(m_hWnd);
  return 0;
}

LRESULT CServerStateDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Going: the next "serverstate" makes a new dialog.
  if (s_instance == this) s_instance = nullptr;
  // Does nothing if the window was already hidden, because m_subscribedApp is null by then.
  Unsubscribe();
  if (m_callbackApp != nullptr) {
    m_callbackApp->GetServerManager()->GetServerTable().SetOnUpdate(nullptr);
    m_callbackApp = nullptr;
  }
  handled = FALSE;
  return 0;
}

// ATL calls this as the last step for the window, after its final message, which is why the object
// can be deleted here and not in OnDestroy. No member may be used after the delete.
void CServerStateDlg::OnFinalMessage(HWND wnd) {
  RemoveModelessWindow(wnd);
  if (m_ownsItself) delete this;
}
