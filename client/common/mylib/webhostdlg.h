// CWebHostDlg: a modeless dialog (template IDD_WEBHOST) that shows one page
// and turns a click on a page element into a call of the handler registered
// under the element's id.
//
// The opener creates it with `new`, creates the window without parent,
// lists it and shows it:
//   auto* dlg = new CWebHostDlg(GetModuleDir() + "\\res\\page.htm");
//   dlg->RegisterCallback("ok", [dlg](IHTMLElement*) { dlg->CloseDialog(); });
//   if (dlg->Create(nullptr) == nullptr) { delete dlg; return; }
//   AddModelessWindow(*dlg);
//   dlg->ShowWindow(SW_SHOWNORMAL);
// The window closes on OK, Cancel, WM_CLOSE_ALL_MODELESS or CloseDialog; the
// object deletes itself after its window is gone, once the outermost message
// of the window has been processed (so a handler may close the dialog and
// still use its members). The window leaves g_modelessWindows when it is
// destroyed. A failed attach of the browser shows "face view init failled."
// and leaves the window open without page.
//
// User-interface thread only; the page's callbacks run on it, inside the
// page's call to window.external.
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "atlwtl/dialogimpl.h"
#include "atlwtl/dialogresize.h"
#include "atlwtl/messageloop.h"
#include "iewrapper.h"
#include "modlessdlg.h"
#include "resource.h"

class CWebHostDlg : public CAxDialogImpl<CWebHostDlg>,
                    public CDialogResize<CWebHostDlg>,
                    public CMessageFilter,
                    public CIdleHandler {
 public:
  enum { IDD = IDD_WEBHOST };

  // Gets the clicked element (valid during the call; AddRef to keep it).
  using ElementHandler = std::function<void(IHTMLElement*)>;

  // `url`: the page address or file path, in the client's code page.
  explicit CWebHostDlg(std::string url);
  ~CWebHostDlg() override;
  CWebHostDlg(const CWebHostDlg&) = delete;
  CWebHostDlg& operator=(const CWebHostDlg&) = delete;

  // Creates the window (no parent for a top-level page). Null when it cannot
  // be created; the object then still exists and the caller deletes it.
  HWND Create(HWND parent, LPARAM init = 0);

  // The window title; call before the window is created.
  void SetTitle(std::string title) { m_title = std::move(title); }
  // Stores or replaces the handler for clicks on the element with this id.
  void RegisterCallback(const std::string& id, ElementHandler handler);
  // SetElementVisible for each pair, in order.
  void ApplyElementVisibility(const std::vector<std::pair<std::string, bool>>& idsAndVisibility);
  // Leaves the message loop and destroys the window if it exists.
  void CloseDialog();
  // The page reported OnInitialize (it has loaded).
  virtual void OnPageInitialize() {}

  BEGIN_MSG_MAP(CWebHostDlg)
    MESSAGE_HANDLER(WM_CLOSE_ALL_MODELESS, OnCloseAllModeless)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_WEBCTRL_EVENT, OnWebEvent)
    COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
    COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
    CHAIN_MSG_MAP(CDialogResize<CWebHostDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CWebHostDlg)
    DLGRESIZE_CONTROL(IDC_WEBHOST_BROWSER, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  END_DLGRESIZE_MAP()

  DLGPROC GetDialogProc() override { return WebHostDialogProc; }
  void OnFinalMessage(HWND) override {}

  // Keys and mouse messages go to the page first (WM_FORWARDMSG to the
  // dialog's child that holds the focus), then to the dialog navigation.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle() override { return FALSE; }

  // 1: the object deletes itself once its window is gone; 2: deletion waits
  // for the outermost message of the window.
  int32_t m_deleteState = 1;
  CWebCtrlWrapper m_webCtrl;

 protected:
  LRESULT OnCloseAllModeless(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWebEvent(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseCmd(WORD, WORD, HWND, BOOL&);
  void OnClickElement(IHTMLElement* element);

 private:
  template <class D>
  friend INT_PTR RunSelfDeletingDialogProc(D*, HWND, UINT, WPARAM, LPARAM);
  template <class D>
  friend void QueueSelfDeletingFree(D*);
  template <class D>
  friend void MarkSelfDeletingReleased(D*);
  static INT_PTR CALLBACK WebHostDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // WM_INITDIALOG, before the map: the template's ActiveX controls.
  bool BeforeInitDialog() { return CreateActiveXControls(IDD) != FALSE; }
  // Its window went for good: it leaves the message loop (nothing else names it).
  void OnReleased() { LeaveMessageLoop(); }
  void LeaveMessageLoop();

  std::string m_url;
  std::map<std::string, ElementHandler> m_callbacks;  // by element id
  std::string m_title;
  SelfDeletingLife m_life;
};
