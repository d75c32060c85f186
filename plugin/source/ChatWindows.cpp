/*
 * Keeps one chat window per player account and passes queue commands to the right one. Open
 * creates a window, lets it take the question and stores it in m_windows, which owns it from then
 * on. Later commands carry the player's name and go through FindByName, while Close and Activate
 * use the account id. A window placed by automatic accept holds a slot number, and TileChatWindow
 * looks for the lowest free one when several are allowed.
 */
#include "ChatWindows.h"

#include "GbkText.h"

ChatTile TileChatWindow(int maxOrders, const std::vector<int>& taken, const RECT& screen, int width, int height) {
  ChatTile tile{-1, false, false, RECT{0, 0, width, height}};
  const auto lowestFree = [&taken](int limit) {
    for (int s = 0; s < limit; ++s) {
      bool used = false;
      for (int t : taken) used = used || t == s;
      if (!used) return s;
    }
    return limit;
  };
  const int sw = screen.right - screen.left;
  const int sh = screen.bottom - screen.top;
  if (maxOrders <= 0) return tile;
  if (maxOrders == 1) {
    tile.slot = 0;
    return tile;
  }
  tile.move = true;
  if (maxOrders == 2) {
    tile.slot = lowestFree(2);
    // Centres the pair side by side at the window's own size: on a screen 1000 wide, windows 300
    // wide start at x 200 and 500.
    const int x = (sw - 2 * width) / 2 + tile.slot * width;
    const int y = (sh - height) / 2;
    tile.rect = RECT{x, y, x + width, y + height};
    return tile;
  }
  tile.resize = true;
  tile.slot = lowestFree(maxOrders);
  // Two rows of equal cells cover the screen. Five orders on 1200 by 800 give (5 + 1) / 2 = 3
  // columns and cells of 400 by 400; slot 4 is column 1 of the lower row, at 400, 400.
  const int columns = (maxOrders + 1) / 2;
  const int x = (tile.slot % columns) * (sw / columns);
  const int y = tile.slot >= columns ? sh / 2 : 0;
  tile.rect = RECT{x, y, x + sw / columns, y + sh / 2};
  return tile;
}

CChatWindows::CChatWindows(IChatPanel* panel, IChatClock* clock) : m_panel(panel), m_clock(clock) {}

CChatWindows::~CChatWindows() { DestroyAll(); }

void CChatWindows::DestroyAll() { m_windows.clear(); }

CChatDlg* CChatWindows::Open(const Cmd::Queue::t_ReturnQueueEx_Kestro& command, bool autoAccept, int maxOrders,
                             const RECT& screen) {
  const DWORD accid = command.queue_obj[0].accid;
  if (m_windows.count(accid) != 0) return nullptr;
  // Read before the window is created and shown, because that can take the focus away from where
  // the user is typing.
  HWND focus = ::GetFocus();
  std::unique_ptr<CChatDlg> chat(new CChatDlg(m_panel, m_clock));
  if (!chat->CreateWindowed()) return nullptr;
  chat->Accept(command);
  chat->ShowWindow(SW_SHOW);
  if (autoAccept) {
    // The new window is not in m_windows yet, so its own slot is not counted. Windows with slot -1
    // block no slot.
    std::vector<int> taken;
    for (const auto& entry : m_windows) taken.push_back(entry.second->GetSlot());
    RECT r{};
    chat->GetWindowRect(&r);
    const ChatTile tile = TileChatWindow(maxOrders, taken, screen, r.right - r.left, r.bottom - r.top);
    chat->SetSlot(tile.slot);
    if (tile.move) chat->MoveWindow(tile.rect);
    if (focus != nullptr && ::IsWindow(focus)) ::SetFocus(focus);
  }
  CChatDlg* shown = chat.get();
  m_windows[accid] = std::move(chat);
  return shown;
}

CChatDlg* CChatWindows::Find(DWORD accid) const {
  const auto it = m_windows.find(accid);
  return it == m_windows.end() ? nullptr : it->second.get();
}

CChatDlg* CChatWindows::FindByName(const std::string& playerName) const {
  for (const auto& entry : m_windows)
    if (entry.second->GetPlayerName() == playerName) return entry.second.get();
  return nullptr;
}

bool CChatWindows::PlayerText(const Cmd::Queue::t_Private_Kestro& command) {
  CChatDlg* chat = FindByName(FieldText(command.userName));
  if (chat == nullptr) return false;
  chat->ReceivePlayerLine(FieldText(command.content));
  return true;
}

bool CChatWindows::PlayerLeft(const Cmd::Queue::t_GoodByeGm_Kestro& command) {
  CChatDlg* chat = FindByName(FieldText(command.userName));
  if (chat == nullptr) return false;
  chat->PlayerLeft();
  return true;
}

bool CChatWindows::PlayerAccount(const Cmd::Kestro::t_requestId_Kestro& command) {
  CChatDlg* chat = FindByName(FieldText(command.roleName));
  if (chat == nullptr) return false;
  chat->ShowAccount(FieldText(command.account));
  return true;
}

bool CChatWindows::Close(DWORD accid) {
  const auto it = m_windows.find(accid);
  if (it == m_windows.end()) return false;
  // Ownership leaves the map before the window closes, so the unique_ptr does not delete it as
  // well and a lookup made during closing no longer finds it.
  CChatDlg* chat = it->second.release();
  m_windows.erase(it);
  chat->CloseAndDelete();
  return true;
}

bool CChatWindows::Activate(DWORD accid) {
  CChatDlg* chat = Find(accid);
  if (chat == nullptr) return false;
  chat->ShowWindow(SW_RESTORE);
  chat->SetActiveWindow();
  chat->SetForegroundWindow();
  chat->SetFocus();
  return true;
}

int CChatWindows::CountTiled() const {
  int count = 0;
  for (const auto& entry : m_windows) count += entry.second->GetSlot() != -1 ? 1 : 0;
  return count;
}
