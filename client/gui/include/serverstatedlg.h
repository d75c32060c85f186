// The server state dialog CServerStateDlg (template 237, a plain dialog) and
// its scrolling view CServerStateView: every zone in use of one game with the
// servers the information servers report for it, each server a picture with
// its id in green (normal) or red (abnormal) and a tooltip of details. While
// the dialog is visible the game's command connection is subscribed to the
// server list (128/26); hiding it cancels (128/27). One dialog per process,
// created on first use; closing hides it; the close-all message 5801
// destroys it, and it is deleted once the outermost of its messages has
// returned.
//
// Threads: both windows on the user-interface thread. The server table's
// update callback (dispatch thread) only posts a refresh request to the
// dialog. The view's item list is guarded by the view's lock; the server
// table by its own.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <mutex>
#include <string>
#include <vector>

#include "ClientCommand.h"
#include "ElementObject.h"
#include "KestroCmdex.h"
#include "ServerManager.h"
#include "atlwtl/controls.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/image.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"
#include "resource.h"

class GameApp;

class CServerStateView : public CWindowImpl<CServerStateView> {
 public:
  DECLARE_WND_CLASS("KestroServerStateView")

  static constexpr int kCellWidth = 150;
  static constexpr int kCellHeight = 15;
  static constexpr COLORREF kZoneColor = RGB(20, 20, 255);
  static constexpr COLORREF kNormalColor = RGB(20, 255, 20);
  static constexpr COLORREF kAbnormalColor = RGB(255, 20, 20);
  static constexpr int kMaxTipBytes = 1023;

  struct CItemRect {
    Cmd::KestroEx::stZoneObject zone;
    Cmd::Info::t_serverInfo server;  // all zero (header 2/14) for a zone item
    RECT rect;                       // the cell, in content coordinates
    bool IsServer() const { return server.id != 0; }
  };

  // Loads the pictures ".\res\Server.JPG" and ".\res\ServerBad.JPG" from the
  // current folder; a missing one leaves its cells bare.
  CServerStateView();

  BEGIN_MSG_MAP(CServerStateView)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_VSCROLL, OnScroll)
    MESSAGE_HANDLER(WM_HSCROLL, OnScroll)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, WM_MOUSELAST, OnMouse)
    NOTIFY_CODE_HANDLER(TTN_GETDISPINFOA, OnGetDispInfo)
  END_MSG_MAP()

  // The sources (not owned; null: nothing is drawn); the opener sets them.
  void SetSources(ElementObject* elements, ServerTable* servers) {
    m_elements = elements;
    m_servers = servers;
  }
  // Rebuilds the item list from the zones in use and their servers, then lays out.
  void Refresh();
  void Layout();
  // Draws the view's client area `area` into `dc` (scrolled as on screen).
  void DoPaint(HDC dc, const RECT& area);
  // The item whose cell holds the client point; -1 when none.
  int HitTest(POINT client) const;
  // The tooltip's text at the client point; empty when no item is there.
  std::string GetTipText(POINT client) const;
  // A copy of the item list.
  std::vector<CItemRect> Items() const;
  SIZE ContentSize() const { return m_content; }
  bool HasPictures(bool* normal, bool* abnormal) const;
  static const char* TypeName(WORD type);

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnScroll(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouse(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnGetDispInfo(int, LPNMHDR, BOOL&);
  // Sets the scroll bars to the content size over the client area.
  void UpdateScrollBars();
  // Registers one tooltip area per item cell, where it is on screen now.
  void UpdateTipAreas();
  POINT ScrollOffset() const;

  ElementObject* m_elements = nullptr;  // not owned; the game's, set by the opener
  ServerTable* m_servers = nullptr;     // not owned; the game's, set by the opener
  CToolTipCtrl m_tip;                   // destroyed with the view
  int m_tipCount = 0;                   // areas registered now
  CImage m_normal, m_abnormal;
  SIZE m_content{0, 0};
  char m_tipText[kMaxTipBytes + 1] = {};  // the text handed to the tooltip last

  mutable std::mutex m_lock;  // guards m_items
  std::vector<CItemRect> m_items;
};

class CServerStateDlg : public CDialogImpl<CServerStateDlg> {
 public:
  enum { IDD = IDD_SERVERSTATE };
  // Posted by the server table's callback: rebuild the view.
  static constexpr UINT WM_SERVERSTATE_REFRESH = WM_APP + 0x3D3;

  explicit CServerStateDlg(int gameId) : m_gameId(gameId) {}
  ~CServerStateDlg() override;

  // What the main window's "serverstate" does for its current game `app`
  // (not owned; it lives for the process): the process's dialog (created on
  // first use, of class D, a CServerStateDlg) pointed at the game's zones
  // and server table, its window created once, the table's callback set,
  // the game set, shown and refreshed. Null without a game or when the
  // window cannot be created.
  template <class D = CServerStateDlg>
  static CServerStateDlg* Open(GameApp* app) {
    if (app != nullptr && s_instance == nullptr) Adopt(new D(GameIdOf(app)));
    return ShowInstance(app);
  }
  // The process's dialog; null once its window is being destroyed.
  static CServerStateDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CServerStateDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SERVERSTATE_REFRESH, OnRefreshRequest)
    MESSAGE_HANDLER(5801, OnCloseAll)  // WM_CLOSE_ALL_MODELESS
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  // Stores the game and titles the window with its name. While the window
  // is visible the subscription moves from the previous game to this one.
  void SetGameId(int gameId);
  int GetGameId() const { return m_gameId; }
  void Refresh() { m_view.Refresh(); }
  CServerStateView& View() { return m_view; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRefreshRequest(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseAll(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  void OnFinalMessage(HWND) override;
  // The game of `gameId`: the opener's when it is that one.
  GameApp* AppOf(int gameId) const;
  // Clears the game's table and asks for its server list; cancels the
  // subscription that is open.
  void Subscribe(GameApp* app);
  void Unsubscribe();
  // Points the view at the game's zones and table and makes the table's
  // callback request a refresh of this window.
  void Attach(GameApp* app);
  // Open's parts: the made dialog becomes the process's, which deletes
  // itself after its window; the process's dialog shown for `app`.
  static void Adopt(CServerStateDlg* dlg);
  static int GameIdOf(GameApp* app);
  static CServerStateDlg* ShowInstance(GameApp* app);

  // Not owned: the process's dialog, which owns itself; emptied when its
  // window is destroyed, before the object goes.
  static CServerStateDlg* s_instance;
  bool m_ownsItself = false;  // made by Open: deleted after its final message

  int m_gameId;
  GameApp* m_app = nullptr;            // not owned; the opener's current game
  GameApp* m_callbackApp = nullptr;    // not owned; the game whose table's callback posts to us
  GameApp* m_subscribedApp = nullptr;  // not owned; the game whose server list we asked for
  std::string m_title;      // the template's title
  CServerStateView m_view;
};
