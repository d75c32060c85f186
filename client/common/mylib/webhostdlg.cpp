/*
 * Hosts a web page in a modeless dialog and passes clicks on page elements to handlers registered
 * by element id. OnInitDialog joins the thread's message loop as filter and idle handler, then
 * attaches the browser control and loads the address. The control reports back through OnWebEvent,
 * which leads to OnClickElement and the handler. Every way out must leave the loop again, because
 * the loop holds plain pointers to this object.
 */
#include "webhostdlg.h"

#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"

CWebHostDlg::CWebHostDlg(std::string url) : m_url(std::move(url)) {}

CWebHostDlg::~CWebHostDlg() { LeaveMessageLoop(); }

HWND CWebHostDlg::Create(HWND parent, LPARAM init) {
  // One object holds one window at a time; a second call while it exists gives null.
  if (m_hWnd != nullptr) return nullptr;
  m_life.initialised = false;
  // Creation counts as a message of the dialog: a window destroyed while it
  // is being created must not take the object with it.
  MSG creating{};
  const MSG* outer = m_pCurrentMsg;
  m_pCurrentMsg = &creating;
  m_life.creating = true;
  HWND wnd = CAxDialogImpl<CWebHostDlg>::Create(parent, init);
  m_life.creating = false;
  m_pCurrentMsg = outer;
  if (m_deleteState == 2) m_deleteState = 1;
  // With no outer message in progress, nobody further up the stack would finish a window that died
  // during creation, so it is done here. Afterwards the members are read once more for the result.
  if (m_hWnd == nullptr && outer == nullptr) RunFinalMessageIfDestroyed(nullptr);
  return m_hWnd != nullptr ? wnd : nullptr;
}

void CWebHostDlg::RegisterCallback(const std::string& id, ElementHandler handler) {
  m_callbacks[id] = std::move(handler);
}

void CWebHostDlg::ApplyElementVisibility(const std::vector<std::pair<std::string, bool>>& idsAndVisibility) {
  // Applied in the given order, so for a repeated id the last entry is the last one set.
  for (const auto& item : idsAndVisibility) m_webCtrl.SetElementVisible(item);
}

void CWebHostDlg::LeaveMessageLoop() {
  if (CMessageLoop* loop = _Module.GetMessageLoop(::GetCurrentThreadId())) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
}

void CWebHostDlg::CloseDialog() {
  // Leaves the loop before the window goes, so that no further message is filtered through a
  // dialog being destroyed.
  LeaveMessageLoop();
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CWebHostDlg::PreTranslateMessage(MSG* msg) {
  if (m_hWnd == nullptr || msg == nullptr) return FALSE;
  const bool key = msg->message >= 0x100 && msg->message <= 0x109;
  const bool mouse = msg->message >= 0x200 && msg->message <= 0x20D;
  if (key || mouse) {
    HWND focus = ::GetFocus();
    // Only input meant for something inside this dialog is offered to a child; with the focus
    // elsewhere the message goes straight to IsDialogMessage.
    if (focus != nullptr && ::IsChild(m_hWnd, focus)) {
      HWND child = focus;  // climb to the dialog's direct child
      for (HWND up = ::GetParent(child); up != nullptr && up != m_hWnd; up = ::GetParent(child)) child = up;
      // The child that hosts the control gets the first look at the message, and an answer of 1
      // means that it used it. Otherwise IsDialogMessage treats it as dialog navigation, such as
      // Tab.
      if (::SendMessage(child, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(msg)) == 1) return TRUE;
    }
  }
  return ::IsDialogMessage(m_hWnd, msg);
}

LRESULT CWebHostDlg::OnCloseAllModeless(UINT, WPARAM, LPARAM, BOOL&) {
  CloseDialog();
  return 0;
}

LRESULT CWebHostDlg::OnCloseCmd(WORD, WORD, HWND, BOOL&) {
  CloseDialog();
  return 0;
}

LRESULT CWebHostDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  CenterWindow(GetParent());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);  // a fade the system may not offer: the opener shows it anyway
  // The title is read once, here, so it has to be set before Create.
  SetWindowText(m_title.c_str());
  if (CMessageLoop* loop = _Module.GetMessageLoop(::GetCurrentThreadId())) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  if (m_webCtrl.Attach(GetDlgItem(IDC_WEBHOST_BROWSER), -1)) {
    m_webCtrl.Navigate(m_url);
    return TRUE;
  }
  ShowMessageBox(m_hWnd, "face view init failled.", "", MB_OK);
  return FALSE;
}

LRESULT CWebHostDlg::OnWebEvent(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* event = reinterpret_cast<const WebCtrlEvent*>(lParam);
  if (event == nullptr) return 0;
  // Checked ahead of the element, because this event is acted on even when it carries none.
  if (event->code == WEBCTRL_INITIALIZE) OnPageInitialize();
  if (event->element == nullptr) return 0;
  if (event->code == WEBCTRL_CLICK) OnClickElement(event->element);
  return 1;
}

void CWebHostDlg::OnClickElement(IHTMLElement* element) {
  CComBSTR id;
  if (FAILED(element->get_id(&id))) return;
  // The id arrives as a BSTR and is converted to match the std::string keys; an element with an
  // unregistered id is ignored.
  auto it = m_callbacks.find(FromPageText(id));
  if (it == m_callbacks.end()) return;
  // A copy: the handler may replace itself or close the dialog.
  ElementHandler handler = it->second;
  handler(element);
}

INT_PTR CALLBACK CWebHostDlg::WebHostDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // A window that has no object attached leaves its messages to the default dialog handling.
  auto* self = static_cast<CWebHostDlg*>(FromHandle(hWnd));
  if (self == nullptr) return FALSE;
  return RunSelfDeletingDialogProc(self, hWnd, uMsg, wParam, lParam);
}
