// Process-wide objects created on first use and destroyed at process exit.
// Instance() may be called from any thread; creation is guarded. A call after
// the object was destroyed at exit throws std::logic_error("Dead Reference
// Detected"); IsDestroyed() lets exit-time code test for that first.
#pragma once

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

template <class T>
class SingletonHolder {
 public:
  static T& Instance() {
    T* p = s_instance.load(std::memory_order_acquire);
    if (p) return *p;
    std::lock_guard<std::mutex> guard(s_lock);
    p = s_instance.load(std::memory_order_relaxed);
    if (!p) {
      if (s_destroyed.load()) throw std::logic_error("Dead Reference Detected");
      p = new T;
      s_instance.store(p, std::memory_order_release);
      std::atexit(&SingletonHolder::Destroy);
    }
    return *p;
  }

  static bool IsDestroyed() { return s_destroyed.load(); }

  SingletonHolder() = delete;

 private:
  static void Destroy() {
    s_destroyed.store(true);
    delete s_instance.exchange(nullptr);
  }

  static inline std::atomic<T*> s_instance{nullptr};
  static inline std::atomic<bool> s_destroyed{false};
  static inline std::mutex s_lock;
};
