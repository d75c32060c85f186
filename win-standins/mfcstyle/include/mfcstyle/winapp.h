// CWinApp: the application object of a module (one per module, constructed
// as a global), its start on the user-interface thread, the thread's message
// hook that lets the module's windows pre-translate their messages, and
// calls carried over to the user-interface thread.
//
// A library's start (InitInstance) runs at its first call from the host's
// user-interface thread (EnsureStarted), never while the library loads.
// Everything but InvokeOnUiThread, PostToUiThread and the getters belongs on
// that thread.
#pragma once

#include <windows.h>

#include <functional>

class CWnd;

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();  // removes the message hook and the invoker window
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Thread messages (no window) are offered here; the default offers them
  // to the main window.
  virtual BOOL PreTranslateMessage(MSG* msg);

  // On the first call: the calling thread becomes the user-interface thread,
  // the message hook and the invoker window are set up and InitInstance
  // runs. Later calls only return its result.
  BOOL EnsureStarted();
  bool IsStarted() const { return m_started; }
  DWORD GetUiThreadId() const { return m_uiThread; }
  // Runs `fn` on the user-interface thread and waits for it; false (and
  // nothing run) before the start.
  bool InvokeOnUiThread(const std::function<void()>& fn);
  // Queues `fn` to run on the user-interface thread from its message loop
  // and returns at once (the caller never waits for a box or a loop there);
  // false (and nothing queued) before the start. Jobs run in posting order;
  // those still queued when the application shuts down are dropped.
  bool PostToUiThread(std::function<void()> fn);
  // Ends what the start set up (ExitInstance first). Safe to call twice.
  void Shutdown();

  const char* m_pszAppName;
  HINSTANCE m_hInstance;
  CWnd* m_pMainWnd;  // not owned

 private:
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK InvokerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  bool m_started;
  BOOL m_startResult;
  DWORD m_uiThread;
  HHOOK m_hook;
  HWND m_invoker;
};

CWinApp* AfxGetApp();
// The module whose resources dialogs and strings are loaded from (the
// module of the application object unless set).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetInstanceHandle();

// A message box through the message-box seam, owned by the active window of
// this thread, with the application's name as caption.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);
// Loads the version 2 rich edit ("RichEdit20A"); false when it is missing.
BOOL AfxInitRichEdit2();
// OLE on this thread (single-threaded apartment).
BOOL AfxOleInit();
