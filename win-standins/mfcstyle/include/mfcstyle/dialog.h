// CDialog: a dialog from a template of the resource module
// (AfxGetResourceHandle), modeless (Create) or modal (DoModal).
//
// The dialog window is taken over at its first message, so the message map
// sees WM_INITDIALOG's neighbours too; OnInitDialog runs from the dialog
// procedure. IDOK and IDCANCEL clicks that the map does not handle call
// OnOK and OnCancel: a modal dialog ends, a modeless one hides. A modeless
// dialog handles the dialog keys (IsDialogMessage) in PreTranslateMessage.
// User-interface thread.
#pragma once

#include "mfcstyle/wnd.h"

class CDialog : public CWnd {
 public:
  CDialog();
  CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless; false when the template is missing or creation failed.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(UINT templateId, HWND parent);
  // Modal; the value given to EndDialog, or -1 on failure.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK();
  virtual void OnCancel();

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  UINT GetTemplateId() const { return m_templateId; }
  bool IsModal() const { return m_modal; }

 protected:
  UINT m_templateId;
  HWND m_parentForModal;

 private:
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  bool m_modal;
};

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
