// Heap blocks of window objects whose end of life a test checks.
//
//   LifetimeCanary& canary = LifetimeCanary::Get();
//   canary.Reset();
//   auto* dlg = new Canaried<CPunishDlg>(game);   // counted, poisoned when freed
//   ...
//   EXPECT_EQ(canary.Destroyed(), 1);             // freed exactly once
//   EXPECT_TRUE(canary.Intact());                 // nothing wrote into it after
//   EndIfFreed(canary, "the dialog");             // inside its handler: still alive
//
// A Canaried<T> takes its memory here. Its deletion counts the destructor
// and the free, fills the block with poison and keeps it (never reused), so
// a write into the freed object shows as changed poison. The poison is the
// address of a table of traps repeated: a virtual call on the freed object
// (a second delete, a handler that runs on) ends the test at once with a
// failure instead of crashing somewhere later. Reset frees the kept blocks.
// User-interface thread (the test's) only.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace kestro {
namespace testing {

namespace canary_detail {

[[noreturn]] inline void CalledAfterFree() {
  ADD_FAILURE() << "a virtual function of a freed object was called (a second delete, or a handler that ran on)";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// Stands for the virtual tables of freed objects: every slot is the trap.
using Trap = void (*)();
inline const Trap* TrapTable() {
  static Trap table[512];
  static const bool filled = [] {
    for (Trap& slot : table) slot = &CalledAfterFree;
    return true;
  }();
  (void)filled;
  return table;
}

}  // namespace canary_detail

class LifetimeCanary {
 public:

  static LifetimeCanary& Get() {
    static LifetimeCanary canary;
    return canary;
  }

  void Reset() {
    for (const Block& b : m_freed) std::free(b.at);
    m_freed.clear();
    m_constructed = m_destroyed = m_frees = 0;
  }
  int Constructed() const { return m_constructed; }
  int Destroyed() const { return m_destroyed; }
  int Frees() const { return m_frees; }
  int Live() const { return m_constructed - m_destroyed; }
  // Every freed block still holds only poison.
  bool Intact() const {
    for (const Block& b : m_freed)
      for (std::size_t i = 0; i < b.size; ++i)
        if (static_cast<const unsigned char*>(b.at)[i] != PoisonByte(i)) return false;
    return true;
  }

  void* Allocate(std::size_t size) {
    void* at = std::malloc(size);
    if (at == nullptr) throw std::bad_alloc();
    return at;
  }
  void Free(void* at, std::size_t size) {
    ++m_frees;
    for (const Block& b : m_freed)
      if (b.at == at) return;  // a second delete: counted, the block kept as it is
    for (std::size_t i = 0; i < size; ++i) static_cast<unsigned char*>(at)[i] = PoisonByte(i);
    m_freed.push_back(Block{at, size});
  }
  void OnConstructed() { ++m_constructed; }
  void OnDestroyed() { ++m_destroyed; }

 private:
  struct Block {
    void* at;
    std::size_t size;
  };
  // Byte `i` of a freed block: the trap table's address, word after word.
  static unsigned char PoisonByte(std::size_t i) {
    const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(canary_detail::TrapTable());
    return static_cast<unsigned char>(word >> (8 * (i % sizeof word)));
  }
  std::vector<Block> m_freed;
  int m_constructed = 0;
  int m_destroyed = 0;
  int m_frees = 0;
};

// Exactly one object was made and freed, once, and nothing wrote into it
// after: EXPECT_TRUE(FreedOnceIntact(canary)).
inline ::testing::AssertionResult FreedOnceIntact(const LifetimeCanary& canary) {
  if (canary.Constructed() == 1 && canary.Destroyed() == 1 && canary.Frees() == 1 && canary.Intact())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "constructed " << canary.Constructed() << ", destroyed "
                                       << canary.Destroyed() << ", freed " << canary.Frees()
                                       << (canary.Intact() ? "" : ", written after it was freed");
}

// For the place where the code under test returns into an object it has
// asked to let go (a handler that closed its own window, a box whose owner
// released it): the object must still be there. When the canary has seen a
// free already, going on would run freed code and crash or hang much later,
// so the test program ends here at once with a failure naming `what`.
inline void EndIfFreed(const LifetimeCanary& canary, const char* what) {
  if (canary.Frees() == 0) return;
  ADD_FAILURE() << what << " was freed while its own handler still runs (" << canary.Frees() << " free)";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// T as the code under test uses it, with its life counted by the canary.
template <class T>
class Canaried : public T {
 public:
  template <class... Args>
  explicit Canaried(Args&&... args) : T(std::forward<Args>(args)...) {
    LifetimeCanary::Get().OnConstructed();
  }
  ~Canaried() override { LifetimeCanary::Get().OnDestroyed(); }

  // Not inlined: the compiler then pairs this delete with this new, not with
  // the malloc inside.
  __attribute__((noinline)) static void* operator new(std::size_t size) {
    return LifetimeCanary::Get().Allocate(size);
  }
  static void operator delete(void* at, std::size_t size) { LifetimeCanary::Get().Free(at, size); }
};

}  // namespace testing
}  // namespace kestro
