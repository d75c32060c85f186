/*
 * Reads the picture files of a folder into memory once and then serves them by folder key and face
 * index. LoadFolder derives the index from the file name and lets LoadPictureFile decode the
 * content. A file that cannot be decoded still becomes a face with a null image, so callers test
 * both pointers. Faces are separate heap objects, so pointers from GetFace stay valid while
 * further folders are added, until Clear.
 */
#include "FaceManager.h"

#include <objidl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FileLog.h"
#include "mfcstyle/filefind.h"

std::unique_ptr<Gdiplus::Bitmap> LoadPictureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<Gdiplus::Bitmap> copy;
  HGLOBAL global = bytes.empty() ? nullptr : ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* data = global ? ::GlobalLock(global) : nullptr;
  if (data == nullptr) {
    if (global) ::GlobalFree(global);
    WriteLog("表情图片无法读取:%s", path.c_str());
    return copy;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  ::GlobalUnlock(global);
  IStream* stream = nullptr;
  // TRUE hands the memory block to the stream, which frees it on its last release; it must be
  // freed here only when no stream was made.
  if (FAILED(::CreateStreamOnHGlobal(global, TRUE, &stream))) {
    ::GlobalFree(global);
    WriteLog("表情图片无法读取:%s", path.c_str());
    return copy;
  }
  {
    // The decoded picture reads from the stream; the copy does not.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
    if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) {
      copy.reset(decoded->Clone(0, 0, static_cast<INT>(decoded->GetWidth()), static_cast<INT>(decoded->GetHeight()),
                                PixelFormat32bppARGB));
      // GDI+ can return an object that carries an error status, so it is dropped to let null alone
      // mean failure.
      if (copy && copy->GetLastStatus() != Gdiplus::Ok) copy.reset();
    }
  }
  // The decoded picture has gone with its scope above, so nothing reads from the stream any more.
  stream->Release();
  if (!copy) WriteLog("表情图片无法解码:%s", path.c_str());
  return copy;
}

CFaceManager& CFaceManager::Instance() {
  static CFaceManager manager;
  return manager;
}

int FaceIndexOfFileName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('\\');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return -1;
  // "12.gif" gives 11; a name without a leading number, such as "x.gif", gives 0 - 1 = -1.
  return std::atoi(name.substr(0, dot).c_str()) - 1;
}

void CFaceManager::LoadFolder(const std::string& path) {
  std::unique_ptr<CFaceFolder> folder(new CFaceFolder);
  folder->m_path = path;
  CFileFind finder;
  BOOL more = finder.FindFile((path + "\\*.*").c_str());
  while (more) {
    // The call makes the next file current and tells whether another follows, so the last file is
    // still handled after it returns FALSE.
    more = finder.FindNextFile();
    if (finder.IsDirectory() || finder.IsDots()) continue;
    std::unique_ptr<CFace> face(new CFace);
    face->m_index = FaceIndexOfFileName(finder.GetFileName());
    if (finder.GetFileName().find('.') != std::string::npos) {
      face->m_image = LoadPictureFile(finder.GetFilePath());
      if (face->m_image) ++folder->m_count;
    }
    folder->m_faces.push_back(std::move(face));
  }
  m_folders.push_back(std::move(folder));
}

const CFace* CFaceManager::GetFace(int key, int index) const {
  for (const auto& folder : m_folders) {
    if (folder->m_key != key) continue;
    // When two files share a number, such as "1.gif" and "1.png", the one listed first is
    // returned.
    for (const auto& face : folder->m_faces)
      if (face->m_index == index) return face.get();
  }
  return nullptr;
}
