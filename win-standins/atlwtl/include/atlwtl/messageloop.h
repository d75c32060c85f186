// CMessageFilter, CIdleHandler and CMessageLoop: the user-interface thread's
// message loop. Filters see each message before it is translated and
// dispatched, the filter added last first, until one consumes it.
// A loop belongs to one thread; all its members are called on that thread.
// Filters and idle handlers may add or remove themselves (or others) while
// the loop is calling them: a removed one is not called again.
#pragma once

#include <windows.h>
#include <vector>

class CMessageFilter {
 public:
  virtual ~CMessageFilter() = default;
  // TRUE consumes the message.
  virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
 public:
  virtual ~CIdleHandler() = default;
  virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
 public:
  CMessageLoop() = default;
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;
  virtual ~CMessageLoop() = default;

  BOOL AddMessageFilter(CMessageFilter* filter);     // not owned
  BOOL RemoveMessageFilter(CMessageFilter* filter);  // FALSE when not present
  BOOL AddIdleHandler(CIdleHandler* handler);        // not owned
  BOOL RemoveIdleHandler(CIdleHandler* handler);

  // Runs until WM_QUIT; returns its exit code.
  int Run();

  // Offers the message to the filters, last added first.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Calls every idle handler; FALSE when none asks for more idle time.
  virtual BOOL OnIdle(int idleCount);

  static BOOL IsIdleMessage(const MSG* pMsg);

  size_t FilterCount() const;

  MSG m_msg{};

 private:
  template <class P>
  static BOOL Add(std::vector<P*>& v, P* p);
  template <class P>
  static BOOL Remove(std::vector<P*>& v, int busy, P* p);
  template <class P>
  static void Compact(std::vector<P*>& v, int busy);

  std::vector<CMessageFilter*> m_filters;  // not owned; null = removed while busy
  std::vector<CIdleHandler*> m_idleHandlers;
  int m_filterBusy = 0;
  int m_idleBusy = 0;
};
