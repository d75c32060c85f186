// The plug-in's locks: the interface iLock and CLock, a critical section
// that the owning thread may take again while it holds it. Any thread.
#pragma once

#include <windows.h>

class iLock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual ~iLock() = default;
};

class CLock : public iLock {
 public:
  CLock() { ::InitializeCriticalSection(&m_section); }
  ~CLock() override { ::DeleteCriticalSection(&m_section); }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

  void Lock() override { ::EnterCriticalSection(&m_section); }
  void Unlock() override { ::LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};

// Holds an iLock for one scope.
class CLockGuard {
 public:
  explicit CLockGuard(iLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CLockGuard() { m_lock.Unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  iLock& m_lock;
};
