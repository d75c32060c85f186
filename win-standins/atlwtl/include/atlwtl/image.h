// CImage: a picture decoded by GDI+ (BMP, PNG, JPEG, GIF, ...) into a
// device-independent bitmap that the object owns until Detach or Destroy.
// GDI+ is started once per process on first use. Any thread; one object is
// used by one thread at a time.
#pragma once

#include <windows.h>
#include <objidl.h>

class CImage {
 public:
  CImage() = default;
  ~CImage() { Destroy(); }
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Decodes the picture in `stream` / the file; E_FAIL when it is no picture.
  HRESULT Load(IStream* stream);
  HRESULT Load(LPCTSTR path);

  bool IsNull() const { return m_bitmap == nullptr; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  operator HBITMAP() const { return m_bitmap; }
  // Hands the bitmap to the caller, who deletes it (DeleteObject).
  HBITMAP Detach();
  void Destroy();

 private:
  HBITMAP m_bitmap = nullptr;  // owned
  int m_width = 0;
  int m_height = 0;
};
