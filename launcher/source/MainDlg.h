// CMainDlg: the launcher's borderless login dialog (template IDD_MAINDLG).
// It asks for the user name and password, lists the games of config.xml as
// check boxes in a settings panel that folds out, writes the chosen games
// back, starts the client with the credentials and ends the message loop with
// the exit code: 1 after starting the client, 2 after cancel, 3 after the
// close box. The error text it is given (a refused login) shows in red until
// the first press of "登录".
//
// Threads: the user-interface thread only. The dialog registers itself with
// that thread's message loop (_Module) as filter and idle handler while its
// window exists.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "KestroConfig.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/messageloop.h"
#include "atlwtl/msgmap.h"
#include "LoginResource.h"

class CMainDlg : public CAxDialogImpl<CMainDlg>, public CMessageFilter, public CIdleHandler {
 public:
  enum { IDD = IDD_MAINDLG };

  // `errorText`: shown in red; `dir`: the folder of config.xml and of the
  // client (the launcher's own folder).
  CMainDlg(std::string errorText, std::string dir);
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnIdle() override;

  // Destroys the window and posts the quit message with `exitCode`.
  void CloseDialog(int exitCode);

  bool IsExpanded() const { return m_expanded != 0; }
  int GameCount() const { return m_gameCount; }
  const std::string& GetErrorText() const { return m_errorText; }
  RECT GetCloseBox() const { return m_closeBox; }

  // Where the labels, the error line and the title are painted (client pixels).
  static constexpr POINT kUserLabel{50, 92};
  static constexpr POINT kPasswordLabel{50, 135};
  static constexpr POINT kErrorLine{110, 165};
  static constexpr POINT kTitle{105, 45};
  // The top band by which the window is dragged.
  static constexpr int kDragBand = 35;
  // At most this many bytes of the user name and of the password are used.
  static constexpr size_t kMaxCredential = 19;

  BEGIN_MSG_MAP(CMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
    MESSAGE_HANDLER(WM_CTLCOLORBTN, OnCtlColor)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_NCLBUTTONDOWN, OnNcLButtonDown)
    MESSAGE_HANDLER(WM_NCLBUTTONUP, OnNcLButtonUp)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    COMMAND_ID_HANDLER(IDOK, OnLogin)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_SETTINGS, OnSettings)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
  LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&);
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnNcLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnNcLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLogin(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnSettings(WORD, WORD, HWND, BOOL&);

  // Makes one check box per game of config.xml under the hidden box.
  void InitGameList();
  // Checks the ticked games (at least one, at most one "Dravine") and writes
  // them to config.xml; false (after a message) when the choice is refused.
  bool SaveGameChoice();
  // The control's text cut to kMaxCredential bytes on a character boundary.
  std::string ReadCredential(int id) const;
  bool IsGameBox(int id) const { return id > IDC_GAMEFIRST && id <= IDC_GAMEFIRST + m_gameCount; }
  POINT ClientPoint(LPARAM screenPoint) const;
  void DrawCloseBox();

  struct GdiDeleter {
    void operator()(HGDIOBJ h) const {
      if (h != nullptr) ::DeleteObject(h);
    }
  };
  template <class T>
  using GdiPtr = std::unique_ptr<typename std::remove_pointer<T>::type, GdiDeleter>;

  login::KestroConfig m_config;
  std::string m_errorText;
  const std::string m_dir;
  int m_expanded = 0;
  int m_gameCount = 0;
  RECT m_rcWindow{};                // screen coordinates, as last resized
  RECT m_closeBox{};                // empty until the background is loaded
  POINT m_closeDown{0, 0};          // where the button last went down in the close box
  GdiPtr<HBITMAP> m_background;     // 384 x 604
  GdiPtr<HBITMAP> m_closeImage;     // 10 x 10
  GdiPtr<HFONT> m_gameFont;         // outlives the game boxes: deleted after the window
  GdiPtr<HFONT> m_titleFont;
};
