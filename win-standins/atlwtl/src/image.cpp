/*
 * Decodes pictures with GDI+ and holds the result as a GDI bitmap handle together with its width
 * and height. Both `Load` overloads drop the previous picture, start GDI+ if needed, decode into a
 * temporary GDI+ bitmap and pass that to `ToHBitmap`, which fills the members. The object owns the
 * handle until `Detach` gives it to the caller or `Destroy` deletes it.
 */
#include "atlwtl/image.h"

#include <mutex>
#include <string>

// The flat GDI+ interface, declared here so that the C++ wrappers (which
// need min/max macros) stay out of the window layer.
extern "C" {
struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
int WINAPI GdipCreateBitmapFromStream(IStream* stream, void** bitmap);
int WINAPI GdipCreateBitmapFromFile(const WCHAR* file, void** bitmap);
int WINAPI GdipCreateHBITMAPFromBitmap(void* bitmap, HBITMAP* out, DWORD background);
int WINAPI GdipDisposeImage(void* image);
}

namespace {

bool StartGdiplus() {
  static std::once_flag once;
  static bool started = false;
  // A failed start is remembered: the lambda returns normally, so the flag counts as done and
  // later calls report false without a retry.
  std::call_once(once, [] {
    // Kept for the life of the process: pictures may be decoded until exit.
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    started = GdiplusStartup(&token, &input, nullptr) == 0;
  });
  return started;
}

// Turns a decoded GDI+ bitmap into an owned DIB section; disposes `bitmap`.
HRESULT ToHBitmap(void* bitmap, HBITMAP* out, int* width, int* height) {
  HBITMAP h = nullptr;
  int status = GdipCreateHBITMAPFromBitmap(bitmap, &h, 0);
  // Disposed before the status check, so the GDI+ bitmap is released on failure too.
  GdipDisposeImage(bitmap);
  if (status != 0 || h == nullptr) return E_FAIL;
  BITMAP info{};
  ::GetObject(h, sizeof(info), &info);
  *out = h;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return S_OK;
}

}  // namespace

HRESULT CImage::Load(IStream* stream) {
  Destroy();
  if (stream == nullptr) return E_POINTER;
  if (!StartGdiplus()) return E_FAIL;
  void* bitmap = nullptr;
  if (GdipCreateBitmapFromStream(stream, &bitmap) != 0 || bitmap == nullptr) return E_FAIL;
  return ToHBitmap(bitmap, &m_bitmap, &m_width, &m_height);
}

HRESULT CImage::Load(LPCTSTR path) {
  Destroy();
  if (path == nullptr) return E_POINTER;
  if (!StartGdiplus()) return E_FAIL;
#ifdef UNICODE
  std::wstring wide(path);
#else
  // Length -1 makes the count include the terminator, so "abc" gives n = 4.
  int n = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (n <= 0) return E_FAIL;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], n);
#endif
  void* bitmap = nullptr;
  if (GdipCreateBitmapFromFile(wide.c_str(), &bitmap) != 0 || bitmap == nullptr) return E_FAIL;
  return ToHBitmap(bitmap, &m_bitmap, &m_width, &m_height);
}

HBITMAP CImage::Detach() {
  // Clearing the member hands ownership over; a later `Destroy` finds null and leaves the caller's
  // bitmap alone.
  HBITMAP h = m_bitmap;
  m_bitmap = nullptr;
  m_width = m_height = 0;
  return h;
}

void CImage::Destroy() {
  if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_width = m_height = 0;
}
