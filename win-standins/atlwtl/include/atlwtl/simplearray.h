// CSimpleArray<T>: a small growable array of copyable values. Its capacity
// starts at 1 and doubles when full. Not thread-safe: one owner thread.
#pragma once

#include <algorithm>
#include <vector>

template <class T>
class CSimpleArray {
 public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  // The current capacity (1, 2, 4, ... once something was added).
  int GetAllocSize() const { return static_cast<int>(m_items.capacity()); }

  BOOL Add(const T& t) {
    if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.empty() ? 1 : m_items.size() * 2);
    m_items.push_back(t);
    return TRUE;
  }
  // Removes the first element equal to t.
  BOOL Remove(const T& t) {
    int i = Find(t);
    return i == -1 ? FALSE : RemoveAt(i);
  }
  BOOL RemoveAt(int index) {
    if (index < 0 || index >= GetSize()) return FALSE;
    m_items.erase(m_items.begin() + index);
    return TRUE;
  }
  void RemoveAll() {
    m_items.clear();
    m_items.shrink_to_fit();
  }
  BOOL SetAtIndex(int index, const T& t) {
    if (index < 0 || index >= GetSize()) return FALSE;
    m_items[static_cast<size_t>(index)] = t;
    return TRUE;
  }
  // Index of the first element equal to t, or -1.
  int Find(const T& t) const {
    auto it = std::find(m_items.begin(), m_items.end(), t);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
  }
  T& operator[](int index) { return m_items[static_cast<size_t>(index)]; }
  const T& operator[](int index) const { return m_items[static_cast<size_t>(index)]; }
  T* GetData() { return m_items.empty() ? nullptr : m_items.data(); }

 private:
  std::vector<T> m_items;
};
