// CModlessDlg<T, TBase>: the base of the client's modeless dialogs, and the
// process-wide list of their windows, g_modelessWindows.
//
// A dialog class derives from it and provides IDD (its template in the
// resource library) and a message map that ends with
// CHAIN_MSG_MAP(CModlessDlg<T, CDialogImpl<T>>). It is created with `new`
// by whoever opens it; ShowDlg creates the window on first use; the object
// deletes itself after its window is destroyed (m_deleteState 1). A dialog
// held as a member sets m_deleteState to 0 before its window is created.
// Inside a message of the dialog the deletion waits until the outermost
// message of the dialog returns, so a handler may use its members after
// CloseDialog; and it waits further while a message of any other
// self-deleting dialog of the thread is in progress. TBase is CDialogImpl<T>
// or CAxDialogImpl<T>; both delete themselves alike.
//
// An owner that keeps a dialog (m_deleteState 0) lets it go with
// ReleaseDialog, or holds it in an OwnedModeless<T>, whose deleter calls it:
// the window is destroyed at once, the object freed only once no message of any
// self-deleting dialog of the thread is in progress. So a dialog whose owner
// closes while the dialog shows a box, or while a page of it, or the owner's
// own handler, is still on the stack, is never returned into after free.
// A pointer that names a dialog for the process or its owner (its slot,
// SetSlot) is emptied as soon as the release is asked for, not when the
// object is freed, so nothing reuses a dialog whose free is pending.
//
// User-interface thread only: dialogs are constructed, shown, destroyed and
// deleted there; g_modelessWindows and the deferred deletions have no lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "atlwtl/appmodule.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/window.h"
#include "wndkeylistener.h"

// Sent (both parameters 0) to every modeless window when the client closes.
#define WM_CLOSE_ALL_MODELESS 5801

// The modeless windows, in order of first insertion, each once. A window
// leaves the list when it is destroyed, so a handle that the system hands
// out again never receives the close-all message meant for a dead window.
extern std::vector<CWindow> g_modelessWindows;

// Adds a window unless it is listed. Dialogs that do not derive from
// CModlessDlg (the web-page dialogs) add theirs after creation and must call
// RemoveModelessWindow when it is destroyed (WM_NCDESTROY).
void AddModelessWindow(HWND wnd);
void RemoveModelessWindow(HWND wnd);
// Sends WM_CLOSE_ALL_MODELESS synchronously to every listed window, in list
// order, reading the list again before each send: windows destroyed during
// the walk are skipped, windows listed during it are closed too.
void SendCloseAllToModelessWindows();

// Counts one message of a self-deleting dialog in progress on this thread
// for its lifetime; when the last one ends, the deletions that waited run.
class DialogMessageScope {
 public:
  DialogMessageScope();
  ~DialogMessageScope();
  DialogMessageScope(const DialogMessageScope&) = delete;
  DialogMessageScope& operator=(const DialogMessageScope&) = delete;
};
// Runs `deleter` now when no dialog message is in progress on this thread,
// otherwise when the outermost one has returned.
void DeleteWhenIdle(std::function<void()> deleter);

// What a self-deleting dialog (CModlessDlg, CWebHostDlg) keeps of its own
// end, for RunSelfDeletingDialogProc and its window creation.
struct SelfDeletingLife {
  bool initialised = false;  // WM_INITDIALOG of the current window has run
  bool creating = false;     // its window is being created: the creator keeps it on failure
  bool released = false;     // its release was asked for (OnReleased ran): it goes
  bool freeQueued = false;   // its free is queued (DeleteWhenIdle)
};

// Queues the free of a self-deleting dialog once; a second call queues nothing.
template <class D>
void QueueSelfDeletingFree(D* self) {
  if (self->m_life.freeQueued) return;
  self->m_life.freeQueued = true;
  DeleteWhenIdle([self] { delete self; });
}

// Marks the release of a self-deleting dialog asked for, once: D's
// OnReleased empties the pointers that name it (a process's slot), so that
// nothing hands out an object whose free is pending.
template <class D>
void MarkSelfDeletingReleased(D* self) {
  if (self->m_life.released) return;
  self->m_life.released = true;
  self->OnReleased();
}

// The dialog procedure of the dialogs that delete themselves once their
// window is gone (CModlessDlg, CWebHostDlg). D has m_deleteState, m_life,
// BeforeInitDialog, which runs on WM_INITDIALOG before the map (when it
// fails the window is destroyed and the system's last error kept), and
// OnReleased. The first WM_SIZE before WM_INITDIALOG, outside other messages
// of the dialog, gets only default processing (the layout starts with
// WM_INITDIALOG). A window destroyed inside a message of the dialog leaves
// the object marked destroyed; OnFinalMessage runs and the free is queued
// when the outermost message returns, and the free waits further while a
// message of any other self-deleting dialog of the thread is in progress.
// Window creation counts as a message (a record without window) when the
// creator sets one, so a window destroyed while it is created leaves the
// object to its creator.
template <class D>
INT_PTR RunSelfDeletingDialogProc(D* self, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  DialogMessageScope scope;  // last: deletions that waited run after `self` is done with
  MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
  const MSG* outer = self->m_pCurrentMsg;
  const bool outermost = outer == nullptr || outer->hwnd == nullptr;
  if (uMsg == WM_SIZE && !self->m_life.initialised && outermost) return FALSE;
  self->m_pCurrentMsg = &msg;
  LRESULT result = 0;
  BOOL handled = FALSE;
  DWORD initError = 0;
  const bool initFailed = uMsg == WM_INITDIALOG && !self->BeforeInitDialog();
  if (initFailed) {
    initError = ::GetLastError();
    ::DestroyWindow(hWnd);
  } else {
    handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    if (uMsg == WM_INITDIALOG) self->m_life.initialised = true;
  }
  self->m_pCurrentMsg = outer;
  if (uMsg == WM_NCDESTROY) {
    RemoveModelessWindow(hWnd);
    self->DetachDestroyed(hWnd);
    if (self->m_deleteState != 0) {
      if (!self->m_life.creating) MarkSelfDeletingReleased(self);
      self->m_deleteState = 2;  // the outermost message (or the creator) decides
    }
  }
  const INT_PTR answer = handled && uMsg != WM_NCDESTROY ? D::DialogResult(hWnd, uMsg, result) : FALSE;
  if (outer == nullptr) {
    // The outermost message: the window that went during it is done with.
    self->RunFinalMessageIfDestroyed(hWnd);
    if (self->m_deleteState == 2) QueueSelfDeletingFree(self);
  }
  if (initFailed) ::SetLastError(initError != 0 ? initError : ERROR_CANNOT_MAKE);
  return answer;
}

template <class T, class TBase = CDialogImpl<T>>
class CModlessDlg : public TBase, public CAccelHandler<T> {
 public:
  // 0: kept by its owner; 1: deletes itself after its window is destroyed;
  // 2: going (its window is gone or its owner let it go), the free waits
  // for the outermost message.
  int32_t m_deleteState;

  CModlessDlg() : m_deleteState(1) {
    this->OnRegister();
    if (CMessageLoop* loop = _Module.GetMessageLoop(::GetCurrentThreadId()))
      loop->AddMessageFilter(this);
  }

  ~CModlessDlg() override {
    ForgetSlot();
    this->OnUnregister();
    if (CMessageLoop* loop = _Module.GetMessageLoop(::GetCurrentThreadId()))
      loop->RemoveMessageFilter(this);
    // An owner deleting a dialog whose window still exists: the window goes
    // too, and only this level's map sees its last messages.
    if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd)) {
      m_deleteState = 0;
      ::DestroyWindow(this->m_hWnd);
    }
  }

  CModlessDlg(const CModlessDlg&) = delete;
  CModlessDlg& operator=(const CModlessDlg&) = delete;

  // Creates the window when there is none, lists it, then shows it and
  // brings it to the top, or hides it. False when the window cannot be
  // created (nothing shown; a later call tries again).
  bool ShowDlg(bool show, HWND parent) {
    if (this->m_hWnd == nullptr) {
      m_life.initialised = false;
      // Creation counts as a message of the dialog: a window destroyed while
      // it is being created must not take the object with it.
      MSG creating{};
      const MSG* outer = this->m_pCurrentMsg;
      this->m_pCurrentMsg = &creating;
      m_life.creating = true;
      HWND wnd = this->Create(parent);
      m_life.creating = false;
      this->m_pCurrentMsg = outer;
      if (m_deleteState == 2) m_deleteState = 1;
      if (wnd == nullptr || this->m_hWnd == nullptr) {
        ::GetLastError();
        if (outer == nullptr) this->RunFinalMessageIfDestroyed(nullptr);
        return false;
      }
    }
    AddModelessWindow(this->m_hWnd);
    if (show) {
      ::ShowWindow(this->m_hWnd, SW_SHOWNORMAL);
      ::BringWindowToTop(this->m_hWnd);
    } else {
      ::ShowWindow(this->m_hWnd, SW_HIDE);
    }
    return true;
  }

  // Destroys the window when it exists. After a call outside any message of
  // this dialog the object may be gone (delete state 1).
  void CloseDialog(int /*code*/) {
    if (::IsWindow(this->m_hWnd)) ::DestroyWindow(this->m_hWnd);
  }

  // The owner lets the dialog go (the owner's pointer is dead after the
  // call): the window is destroyed now, the object deleted once no dialog
  // message of the thread is in progress, so a handler of this dialog that
  // is still running (a box it shows) returns into a live object. Its slot
  // is emptied at once; a second release of the same object does nothing.
  void ReleaseDialog() {
    if (m_life.released) return;  // already going
    MarkSelfDeletingReleased(this);
    m_deleteState = 1;
    if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd)) {
      ::DestroyWindow(this->m_hWnd);  // its last message queues the free, or leaves it to the outermost
      return;
    }
    m_deleteState = 2;
    if (this->m_pCurrentMsg == nullptr) QueueSelfDeletingFree(this);
    // otherwise the outermost message of this dialog queues it
  }

  // The pointer that names this dialog for its owner or for the process
  // (not owned; it outlives the dialog, or its owner clears this first):
  // emptied when the dialog's release is asked for (its window destroyed
  // for good, ReleaseDialog, or deletion), so the next open makes a new
  // dialog instead of reusing one whose free is pending.
  void SetSlot(T** slot) { m_slot = slot; }

  // Not CWindow's: that one writes m_hWnd after the object may be deleted.
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

  BEGIN_MSG_MAP(CModlessDlg)
    MESSAGE_HANDLER(WM_CLOSE_ALL_MODELESS, OnCloseAllModeless)
    CHAIN_MSG_MAP(CAccelHandler<T>)
  END_MSG_MAP()

  LRESULT OnCloseAllModeless(UINT, WPARAM, LPARAM, BOOL&) {
    CloseDialog(0);
    return 0;
  }

  DLGPROC GetDialogProc() override { return ModelessDialogProc; }
  void OnFinalMessage(HWND) override {}

  static INT_PTR CALLBACK ModelessDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CModlessDlg*>(TBase::FromHandle(hWnd));
    if (self == nullptr) return FALSE;
    return RunSelfDeletingDialogProc(self, hWnd, uMsg, wParam, lParam);
  }

 private:
  template <class D>
  friend INT_PTR RunSelfDeletingDialogProc(D*, HWND, UINT, WPARAM, LPARAM);
  template <class D>
  friend void QueueSelfDeletingFree(D*);
  template <class D>
  friend void MarkSelfDeletingReleased(D*);
  // WM_INITDIALOG, before the map: the ActiveX base creates its controls.
  bool BeforeInitDialog() {
    this->OnBeforeInitDialog();
    return true;
  }
  // The release was asked for: nothing names the dialog any more.
  void OnReleased() { ForgetSlot(); }
  void ForgetSlot() {
    if (m_slot != nullptr && *m_slot == static_cast<T*>(this)) *m_slot = nullptr;
    m_slot = nullptr;
  }

  SelfDeletingLife m_life;
  T** m_slot = nullptr;  // not owned; see SetSlot
};

// The deleter of an owner's pointer to a modeless dialog: ReleaseDialog.
struct ReleaseModeless {
  template <class D>
  void operator()(D* dlg) const {
    dlg->ReleaseDialog();
  }
};
template <class D>
using OwnedModeless = std::unique_ptr<D, ReleaseModeless>;
