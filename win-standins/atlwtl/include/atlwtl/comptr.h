// CComPtr<T>: an owned reference to a COM interface, released on
// destruction; CComBSTR: an owned BSTR. Any thread (as the interface allows).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* p) : p(p) {  // NOLINT: adopts a new reference the way the familiar class does
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& o) : CComPtr(o.p) {}
  CComPtr(CComPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
  ~CComPtr() { Release(); }
  CComPtr& operator=(T* q) {
    if (q) q->AddRef();
    Release();
    p = q;
    return *this;
  }
  CComPtr& operator=(const CComPtr& o) { return *this = o.p; }
  CComPtr& operator=(CComPtr&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }

  T* operator->() const { return p; }
  operator T*() const { return p; }
  // The address for an out parameter; the pointer must be empty.
  T** operator&() { return &p; }

  void Release() {
    T* q = p;
    p = nullptr;
    if (q) q->Release();
  }
  // Hands the reference over to the caller.
  T* Detach() {
    T* q = p;
    p = nullptr;
    return q;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return p ? p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out)) : E_POINTER;
  }

  T* p = nullptr;  // owned reference
};

class CComBSTR {
 public:
  CComBSTR() = default;
  explicit CComBSTR(const wchar_t* s) : m_str(s ? ::SysAllocString(s) : nullptr) {}
  CComBSTR(const CComBSTR&) = delete;
  CComBSTR& operator=(const CComBSTR&) = delete;
  ~CComBSTR() { ::SysFreeString(m_str); }
  operator BSTR() const { return m_str; }
  BSTR* operator&() { return &m_str; }  // for an out parameter; must be empty
  unsigned Length() const { return ::SysStringLen(m_str); }

  BSTR m_str = nullptr;  // owned
};
