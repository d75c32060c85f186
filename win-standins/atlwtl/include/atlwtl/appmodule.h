// CAppModule: the window framework's module, one per process (_Module).
// It knows the module and resource instances (templates, icons, menus and
// accelerators are loaded from the resource instance) and one message loop
// per thread. Init and Term on the main thread; the loop table has a lock, the
// resource instance is exchanged atomically.
#pragma once

#include <windows.h>
#include <atomic>
#include <map>
#include <mutex>

#include "atlwtl/messageloop.h"

class CAppModule {
 public:
  CAppModule() = default;
  CAppModule(const CAppModule&) = delete;
  CAppModule& operator=(const CAppModule&) = delete;

  // Records the instance and the main thread. `objMap` and `libId` are kept
  // for the calling convention and not used.
  HRESULT Init(void* objMap, HINSTANCE instance, const GUID* libId = nullptr);
  void Term();

  HINSTANCE GetModuleInstance() const { return m_instance.load(); }
  // Where resources come from: the module itself unless set otherwise.
  HINSTANCE GetResourceInstance() const;
  // Returns the previous resource instance.
  HINSTANCE SetResourceInstance(HINSTANCE instance);
  DWORD GetMainThreadId() const { return m_mainThreadId; }

  BOOL AddMessageLoop(CMessageLoop* loop);  // for the calling thread; not owned
  BOOL RemoveMessageLoop();                 // of the calling thread
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) const;

 private:
  std::atomic<HINSTANCE> m_instance{nullptr};
  std::atomic<HINSTANCE> m_resInstance{nullptr};
  DWORD m_mainThreadId = 0;
  mutable std::mutex m_lock;
  std::map<DWORD, CMessageLoop*> m_loops;  // not owned
};

extern CAppModule _Module;
