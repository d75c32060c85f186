// The face library: the emoticon pictures of a folder ("res\emote"), each
// file named by its number N (face index N - 1). Loaded once at the
// plug-in's start and kept until the process ends. User-interface thread.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

struct CFace {
  int m_index = -1;
  std::unique_ptr<Gdiplus::Bitmap> m_image;  // null when the file is not a picture
};

struct CFaceFolder {
  std::string m_path;
  int m_key = 0;
  int m_count = 0;  // faces loaded with a picture
  std::vector<std::unique_ptr<CFace>> m_faces;
};

class CFaceManager {
 public:
  static CFaceManager& Instance();

  // Adds `path` with key 0 and loads every file in it (GDI+ must be started).
  void LoadFolder(const std::string& path);
  // The face of `index` in the folders of `key`, or null.
  const CFace* GetFace(int key, int index) const;
  // Forgets every folder (tests).
  void Clear() { m_folders.clear(); }

 private:
  std::vector<std::unique_ptr<CFaceFolder>> m_folders;
};

// A picture file decoded in memory (the file is not held open); null when
// it cannot be read or decoded.
std::unique_ptr<Gdiplus::Bitmap> LoadPictureFile(const std::string& path);

// The face index a file name stands for: its leading decimal number minus
// one; -1 when the name has no ".".
int FaceIndexOfFileName(const std::string& fileName);
