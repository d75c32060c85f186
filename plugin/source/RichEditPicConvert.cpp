/*
 * Converts between chat text, where a picture is a code byte followed by an index byte, and a rich
 * edit control, where it is an embedded static OLE object. TextToRichEdit collects plain text and
 * inserts it in runs, with InsertFacePicture adding the pictures between them. InsertBitmap wraps
 * a bitmap in a BitmapDataObject, lets OLE build the picture from it and stores the picture's
 * index in the object's dwUser. RichEditToText reads that index back to rebuild the code, so both
 * directions depend on this field.
 */
#include "RichEditPicConvert.h"

#include <gdiplus.h>
#include <ole2.h>
#include <richedit.h>
#include <richole.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "FaceManager.h"
#include "FileLog.h"
#include "atlwtl/comptr.h"

namespace {

// A data object that offers one bitmap as CF_BITMAP (GDI handle) and CF_DIB
// (global memory), the source of a static picture object.
class BitmapDataObject : public IDataObject {
 public:
  // The count starts at 1 for the creator, who must release or hand over that reference.
  explicit BitmapDataObject(HBITMAP bitmap) : m_refs(1), m_bitmap(bitmap) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = ::InterlockedDecrement(&m_refs);
    // The destructor is private, so Release is the way an instance ends and it has to live on the
    // heap.
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fmt, STGMEDIUM* medium) override {
    if (fmt == nullptr || medium == nullptr) return E_POINTER;
    if (fmt->cfFormat == CF_BITMAP && (fmt->tymed & TYMED_GDI)) {
      // The receiver gets a duplicate because a null pUnkForRelease makes it free the medium
      // itself; given m_bitmap, it would delete the caller's bitmap.
      HANDLE copy = ::OleDuplicateData(m_bitmap, CF_BITMAP, 0);
      if (copy == nullptr) return E_OUTOFMEMORY;
      medium->tymed = TYMED_GDI;
      medium->hBitmap = static_cast<HBITMAP>(copy);
      medium->pUnkForRelease = nullptr;
      return S_OK;
    }
    if (fmt->cfFormat == CF_DIB && (fmt->tymed & TYMED_HGLOBAL)) {
      HGLOBAL dib = MakeDib();
      if (dib == nullptr) return E_OUTOFMEMORY;
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = dib;
      medium->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fmt) override {
    if (fmt == nullptr) return E_POINTER;
    if ((fmt->cfFormat == CF_BITMAP && (fmt->tymed & TYMED_GDI)) ||
        (fmt->cfFormat == CF_DIB && (fmt->tymed & TYMED_HGLOBAL)))
      return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  virtual ~BitmapDataObject() = default;

  // A packed DIB (header and 24-bit pixels) of the bitmap.
  HGLOBAL MakeDib() const {
    BITMAP bm{};
    if (::GetObject(m_bitmap, sizeof(bm), &bm) == 0) return nullptr;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = bm.bmWidth;
    header.biHeight = bm.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // DIB rows are padded to a multiple of four bytes. A width of 5 needs 120 bits: (120 + 31) /
    // 32 = 4 double words, so 16 bytes instead of 15.
    const DWORD stride = ((static_cast<DWORD>(bm.bmWidth) * 24 + 31) / 32) * 4;
    header.biSizeImage = stride * static_cast<DWORD>(bm.bmHeight);
    // The pixels follow the header directly, since a 24-bit BI_RGB bitmap needs no colour table.
    HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(header) + header.biSizeImage);
    if (global == nullptr) return nullptr;
    auto* bytes = static_cast<BYTE*>(::GlobalLock(global));
    bool ok = false;
    if (bytes != nullptr) {
      std::memcpy(bytes, &header, sizeof(header));
      HDC screen = ::GetDC(nullptr);
      ok = ::GetDIBits(screen, m_bitmap, 0, static_cast<UINT>(bm.bmHeight), bytes + sizeof(header),
                       reinterpret_cast<BITMAPINFO*>(bytes), DIB_RGB_COLORS) != 0;
      ::ReleaseDC(nullptr, screen);
      ::GlobalUnlock(global);
    }
    // The block is still owned here, so a failed lock or conversion must free it; on success the
    // caller of GetData takes it over.
    if (!ok) {
      ::GlobalFree(global);
      return nullptr;
    }
    return global;
  }

  LONG m_refs;
  HBITMAP m_bitmap;  // not owned: the caller's bitmap outlives the insertion
};

std::string Narrow(const wchar_t* text, std::size_t length) {
  // WideCharToMultiByte treats a length of 0 as an error, and empty runs do occur, for example
  // between two adjacent pictures.
  if (length == 0) return std::string();
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly n bytes.
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &narrow[0], n, nullptr, nullptr);
  return narrow;
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Replaces the selection with the collected run and empties the buffer, so a run is never inserted
// twice. The caret ends up behind the run, which is where the next piece goes.
void PutText(HWND richEdit, std::string* collected) {
  if (collected->empty()) return;
  ::SendMessageA(richEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(collected->c_str()));
  collected->clear();
}

}  // namespace

CRichEditPicConvert& GetPicConvert() {
  static CRichEditPicConvert convert;
  return convert;
}

std::string CRichEditPicConvert::GetFacePath(int index) {
  char path[64];
  // Indexes start at 0 and file names at 1: index 0 gives res\emote\1.jpg.
  std::snprintf(path, sizeof(path), "res\\emote\\%d.jpg", index + 1);
  return path;
}

// Inserts at the given selection, or at the current one when selStart is negative. The limit
// counts bytes of the coded text, so a picture uses up two of them, and conversion stops before an
// element that would cross it.
void CRichEditPicConvert::TextToRichEdit(const std::string& text, std::size_t limit, HWND richEdit, long selStart,
                                         long selEnd) {
  if (!::IsWindow(richEdit)) return;
  if (selStart >= 0) {
    CHARRANGE range{selStart, selEnd};
    ::SendMessage(richEdit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  const std::size_t n = text.size();
  std::string collected;
  std::size_t i = 0;
  while (i < n && i < limit) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == static_cast<unsigned char>(kDropCodeByte)) {
      i += 2;  // the byte after it is never read
      continue;
    }
    if (c == static_cast<unsigned char>(kFaceCodeByte)) {
      // A code without its index byte, or one crossing the limit, ends the conversion: with limit
      // 5 and the code at 4, 6 > 5 stops. Text collected so far is still written after the loop.
      if (i + 1 >= n || i + 2 > limit) break;
      // Text and picture both go in at the selection, so the pending text must be written first or
      // it would land behind the picture.
      PutText(richEdit, &collected);
      // The unsigned cast keeps index bytes above 127 from turning negative.
      const int index = static_cast<unsigned char>(text[i + 1]) - kFaceCodeOffset;
      InsertFacePicture(richEdit, GetFacePath(index), index);
      i += 2;
      continue;
    }
    // A double-byte character is taken whole, so its second byte is never tested as a code. A lead
    // byte at the very end of the text counts as one byte.
    const std::size_t width = IsLeadByte(c) && i + 1 < n ? 2 : 1;
    if (i + width > limit) break;
    collected.append(text, i, width);
    i += width;
  }
  PutText(richEdit, &collected);
}

// Works on character positions in the control: it fetches the whole text as UTF-16, lists the
// pictures inside [start, end), then alternates narrowed text runs with picture codes. An invalid
// window or an empty control gives an empty string.
std::string CRichEditPicConvert::RichEditToText(HWND richEdit, long start, long end) {
  std::string out;
  if (!::IsWindow(richEdit)) return out;
  // Code page 1200 is UTF-16. Without the CRLF flags a paragraph end counts as one character, here
  // and in EM_GETTEXTEX, so buffer offsets agree with the object positions used below.
  GETTEXTLENGTHEX lengthEx{GTL_DEFAULT | GTL_NUMCHARS, 1200};
  const LRESULT length = ::SendMessage(richEdit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthEx), 0);
  if (length <= 0) return out;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  // The size is in bytes and includes room for the terminator, hence the extra element in the
  // buffer.
  GETTEXTEX get{static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
  const LRESULT got = ::SendMessage(richEdit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                    reinterpret_cast<LPARAM>(buffer.data()));
  const long total = static_cast<long>(got > 0 ? got : 0);
  if (start < 0) start = 0;
  // An end below start, such as -1, means up to the end of the text.
  if (end < start || end > total) end = total;

  // The pictures in the range, in text order.
  std::vector<std::pair<long, DWORD>> pictures;
  CComPtr<IRichEditOle> ole;
  if (::SendMessage(richEdit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) && ole) {
    const LONG count = ole->GetObjectCount();
    for (LONG i = 0; i < count; ++i) {
      REOBJECT object{};
      object.cbStruct = sizeof(object);
      // Position and dwUser are enough here; without interfaces in the result there is nothing to
      // release.
      if (FAILED(ole->GetObject(i, &object, REO_GETOBJ_NO_INTERFACES))) continue;
      if (object.cp < start) continue;
      // Stopping at the first object past the range relies on the control numbering its objects in
      // text order.
      if (object.cp >= end) break;
      pictures.emplace_back(object.cp, object.dwUser);
    }
  }
  long pos = start;
  for (const auto& picture : pictures) {
    // A picture occupies one character in the buffer, which is replaced by its code. For "ab", a
    // picture at 2 and "c", this appends "ab" and the code, pos becomes 3, and the line after the
    // loop adds "c".
    out += Narrow(buffer.data() + pos, static_cast<std::size_t>(picture.first - pos));
    out += kFaceCodeByte;
    // The exact reverse of the subtraction in TextToRichEdit; both must use the same offset.
    out += static_cast<char>(picture.second + kFaceCodeOffset);
    pos = picture.first + 1;
  }
  out += Narrow(buffer.data() + pos, static_cast<std::size_t>(end - pos));
  return out;
}

bool CRichEditPicConvert::InsertFacePicture(HWND richEdit, const std::string& file, int index) {
  std::unique_ptr<Gdiplus::Bitmap> picture = LoadPictureFile(file);
  if (!picture) return false;
  HBITMAP bitmap = nullptr;
  // Transparent parts of the picture are blended with white. The resulting handle belongs to this
  // function and is deleted after the insertion, whether or not that succeeded.
  if (picture->GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) != Gdiplus::Ok || bitmap == nullptr) {
    WriteLog("表情图片无法转换:%s", file.c_str());
    return false;
  }
  const bool inserted = InsertBitmap(richEdit, bitmap, index);
  ::DeleteObject(bitmap);
  return inserted;
}

bool CRichEditPicConvert::InsertBitmap(HWND richEdit, HBITMAP bitmap, int index) {
  if (!::IsWindow(richEdit) || bitmap == nullptr) return false;
  CComPtr<IRichEditOle> ole;
  if (!::SendMessage(richEdit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) || !ole) return false;

  CComPtr<ILockBytes> bytes;
  // TRUE ties the global memory to the lock bytes object, so it is freed with the last reference.
  // The storage on top of it gives the embedded object a place to live without a file.
  HRESULT hr = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
  CComPtr<IStorage> storage;
  if (SUCCEEDED(hr))
    hr = ::StgCreateDocfileOnILockBytes(bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage);
  if (FAILED(hr)) {
    WriteLog("表情存储创建失败:0x%08lx", static_cast<unsigned long>(hr));
    return false;
  }
  CComPtr<IOleClientSite> site;
  ole->GetClientSite(&site);

  BitmapDataObject* source = new BitmapDataObject(bitmap);
  CComPtr<IDataObject> data;
  // Set directly, as an ordinary assignment would add a second reference and the object would
  // never reach zero.
  data.p = source;  // adopts the first reference
  CComPtr<IOleObject> object;
  FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  hr = ::OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                 reinterpret_cast<void**>(&object));
  // When the picture cannot be made from the GDI bitmap, a second attempt asks for the packed DIB.
  // Both formats must stay in step with what BitmapDataObject::GetData offers.
  if (FAILED(hr)) {
    object.Release();
    format = FORMATETC{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    hr = ::OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                   reinterpret_cast<void**>(&object));
  }
  if (FAILED(hr) || !object) {
    WriteLog("表情对象创建失败:0x%08lx", static_cast<unsigned long>(hr));
    return false;
  }
  ::OleSetContainedObject(object, TRUE);

  REOBJECT re{};
  re.cbStruct = sizeof(re);
  object->GetUserClassID(&re.clsid);
  // The picture replaces the current selection, which places it right behind the text PutText has
  // just written.
  re.cp = REO_CP_SELECTION;
  re.dvaspect = DVASPECT_CONTENT;
  re.poleobj = object;
  re.polesite = site;
  re.pstg = storage;
  // RichEditToText later recovers the picture's code from this value alone; the image itself does
  // not carry it.
  re.dwUser = static_cast<DWORD>(index);
  hr = ole->InsertObject(&re);
  if (FAILED(hr)) {
    WriteLog("表情插入失败:0x%08lx", static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}
