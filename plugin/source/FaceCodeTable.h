// The emoticon code table: face index to code and back. In chat text face i
// is the byte 0x0B followed by the byte i + 32; the table's code of face i
// is the one-byte text i + 32. Built once at the plug-in's start from the
// face library. User-interface thread.
#pragma once

#include <string>
#include <vector>

class CFaceManager;
struct CFace;

class CFaceCodeTable {
 public:
  static const int kFaceCount = 50;
  static const int kMissingSize = 12;  // width and height of a face without a picture

  struct FaceSlot {
    const CFace* face = nullptr;  // owned by the face library; null when missing
    int width = kMissingSize;
    int height = kMissingSize;
  };
  struct CodeEntry {
    char code[32];
    int index;
  };

  static CFaceCodeTable& Instance();

  // Faces 0 to 49 from the library's folder of key 0, one code per face.
  void Build(const CFaceManager& faces);
  // True when a code of the table ends `text` (of `length` bytes): its face
  // index and the code's length.
  bool Lookup(const char* text, std::size_t length, int* index, int* codeLength) const;
  // The face's first code and all its codes joined by `separator`; false
  // when no code stands for the face.
  bool CodesOfFace(std::string* first, std::string* description, const char* separator, int index) const;

  const std::vector<FaceSlot>& Faces() const { return m_faces; }

 private:
  std::vector<FaceSlot> m_faces;
  std::vector<CodeEntry> m_codes;
};
