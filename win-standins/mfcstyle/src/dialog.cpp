/*
 * Creates template dialogs and ties each window to its CDialog object. The object is put in the
 * thread's creation slot, and the first message to reach AfxDlgProc takes it out and subclasses
 * the window. From then on messages pass the object's map first, with OnOK and OnCancel as the
 * fallback for IDOK and IDCANCEL.
 */
#include "mfcstyle/dialog.h"

#include "mfcstyle/winapp.h"

CDialog::CDialog() : m_templateId(0), m_parentForModal(nullptr), m_modal(false) {}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_parentForModal(parent ? parent->m_hWnd : nullptr), m_modal(false) {}

// Derived parts are already gone here, so handlers of a derived class do not see this destruction.
CDialog::~CDialog() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(templateId, parent ? parent->m_hWnd : nullptr); }

BOOL CDialog::Create(UINT templateId, HWND parent) {
  if (m_hWnd != nullptr) return FALSE;
  m_templateId = templateId;
  m_modal = false;
  AfxCreationAccess::SetCreating(this);
  HWND h = ::CreateDialogParam(AfxGetResourceHandle(), MAKEINTRESOURCE(templateId), parent, AfxDlgProc,
                               reinterpret_cast<LPARAM>(this));
  // Empties the slot if no message took the object, as with a missing template; otherwise the next
  // window created could bind to it.
  AfxCreationAccess::TakeCreating();
  return h != nullptr;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd != nullptr) return -1;
  // Set before the dialog runs, so that EndDialog called from OnInitDialog ends it instead of
  // hiding it.
  m_modal = true;
  AfxCreationAccess::SetCreating(this);
  const INT_PTR r = ::DialogBoxParam(AfxGetResourceHandle(), MAKEINTRESOURCE(m_templateId), m_parentForModal,
                                     AfxDlgProc, reinterpret_cast<LPARAM>(this));
  AfxCreationAccess::TakeCreating();
  m_modal = false;
  return r;
}

// In the modeless case `result` is dropped and the window lives on, hidden.
void CDialog::EndDialog(int result) {
  if (m_hWnd == nullptr) return;
  if (m_modal) ::EndDialog(m_hWnd, result);
  else ShowWindow(SW_HIDE);
}

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // The system's own modal loop already handles dialog keys.
  if (m_modal || m_hWnd == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessage(m_hWnd, msg);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The map goes first, so an entry for IDOK or IDCANCEL replaces the virtual call.
  if (CWnd::OnWndMsg(message, wParam, lParam, result)) return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDOK) {
      OnOK();
      *result = 0;
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      OnCancel();
      *result = 0;
      return TRUE;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (w == nullptr) {
    // The first message the dialog procedure sees: take the window over.
    w = AfxCreationAccess::TakeCreating();
    // Fallback: both creation calls also pass the object as the init parameter.
    if (w == nullptr && message == WM_INITDIALOG) w = reinterpret_cast<CWnd*>(lParam);
    if (w == nullptr || !w->SubclassWindow(hwnd)) return FALSE;
  }
  if (message == WM_INITDIALOG) {
    CDialog* d = static_cast<CDialog*>(w);
    // TRUE lets the system set the initial focus; FALSE keeps the focus the handler chose.
    return d->OnInitDialog();
  }
  return FALSE;
}
