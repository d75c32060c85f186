// GDI objects that own their handle (CGdiObject and its kinds), an image
// list, and device contexts for painting. User-interface thread.
#pragma once

#include <windows.h>
#include <commctrl.h>

// Sole owner of one GDI handle: copying is disabled, since two owners would both delete it. The
// derived kinds add no data, so this virtual destructor frees each of them.
class CGdiObject {
 public:
  CGdiObject() : m_hObject(nullptr) {}
  virtual ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Public, but a handle written here directly skips the release of the old one that Attach does.
  HGDIOBJ m_hObject;
  BOOL DeleteObject();
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CFont : public CGdiObject {
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  // Attach refuses a null handle, so when creation fails the call returns FALSE and the previous
  // font stays. CreateSolidBrush and CreatePen work the same way.
  BOOL CreateFontIndirect(const LOGFONTA* lf) { return Attach(::CreateFontIndirectA(lf)); }
  BOOL GetLogFont(LOGFONTA* lf) const { return ::GetObjectA(m_hObject, sizeof(*lf), lf) != 0; }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // The result is dropped here; a failed creation shows only as a null handle.
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
};

class CPen : public CGdiObject {
 public:
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  BOOL CreatePen(int style, int width, COLORREF c) { return Attach(::CreatePen(style, width, c)); }
};

class CBitmap : public CGdiObject {
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  // From the resource module (AfxGetResourceHandle).
  BOOL LoadBitmap(UINT id);
};

// Separate from CGdiObject because an image list is freed with ImageList_Destroy, not
// DeleteObject.
class CImageList {
 public:
  CImageList() : m_hImageList(nullptr) {}
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList;
  operator HIMAGELIST() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // The bitmap's pixels of colour `mask` are transparent; the index or -1.
  int Add(CBitmap* bitmap, COLORREF mask);
  int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
  BOOL DeleteImageList();
};

// A device context: CDC wraps one without owning it; CPaintDC and CClientDC
// own theirs for one scope.
class CDC {
 public:
  CDC() : m_hDC(nullptr) {}
  explicit CDC(HDC dc) : m_hDC(dc) {}
  // Releases nothing, so a wrapped HDC stays the caller's to free.
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC;
  operator HDC() const { return m_hDC; }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  // Returns the object selected before. Select that back before `o` is destroyed; `o` must not be
  // null.
  HGDIOBJ SelectObject(CGdiObject* o) { return ::SelectObject(m_hDC, o->m_hObject); }
  BOOL FillSolidRect(const RECT& r, COLORREF c);
};

// For use while handling WM_PAINT: BeginPaint validates the update region, and m_ps must live
// until EndPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(HWND wnd) : m_wnd(wnd), m_ps{} { m_hDC = ::BeginPaint(wnd, &m_ps); }
  ~CPaintDC() override { ::EndPaint(m_wnd, &m_ps); }

 private:
  HWND m_wnd;
  PAINTSTRUCT m_ps;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(HWND wnd) : m_wnd(wnd) { m_hDC = ::GetDC(wnd); }
  ~CClientDC() override {
    // GetDC can fail, and then there is nothing to release.
    if (m_hDC) ::ReleaseDC(m_wnd, m_hDC);
  }

 private:
  HWND m_wnd;
};
