/*
 * Turns the face library into two parallel lists, one of pictures with their sizes and one of chat
 * codes, and answers searches in both directions. Lookup goes from text to face index, CodesOfFace
 * from index to text; both scan the codes in build order, so they find nothing until Build has
 * run.
 */
#include "FaceCodeTable.h"

#include <cstring>

#include "FaceManager.h"

CFaceCodeTable& CFaceCodeTable::Instance() {
  static CFaceCodeTable table;
  return table;
}

void CFaceCodeTable::Build(const CFaceManager& faces) {
  m_faces.clear();
  m_codes.clear();
  for (int i = 0; i < kFaceCount; ++i) {
    FaceSlot slot;
    slot.face = faces.GetFace(0, i);
    if (slot.face != nullptr && slot.face->m_image) {
      slot.width = static_cast<int>(slot.face->m_image->GetWidth());
      slot.height = static_cast<int>(slot.face->m_image->GetHeight());
    }
    // A missing face still gets a slot, so the position in m_faces stays equal to the face index.
    m_faces.push_back(slot);
    CodeEntry entry{};
    // The zeroed entry makes the single byte a terminated string: face 0 gets a blank, face 15
    // gets '/' (47), face 49 gets 'Q' (81).
    entry.code[0] = static_cast<char>(i + 32);
    entry.index = i;
    m_codes.push_back(entry);
  }
}

bool CFaceCodeTable::Lookup(const char* text, std::size_t length, int* index, int* codeLength) const {
  for (const CodeEntry& entry : m_codes) {
    const std::size_t n = std::strlen(entry.code);
    if (n == 0 || n > length || std::memcmp(text + length - n, entry.code, n) != 0) continue;
    // A '/' code right after another '/' ends the whole search: "a/" gives face 15, "//" gives
    // false.
    if (entry.code[0] == '/' && length > n && text[length - n - 1] == '/') return false;
    *index = entry.index;
    *codeLength = static_cast<int>(n);
    return true;
  }
  return false;
}

bool CFaceCodeTable::CodesOfFace(std::string* first, std::string* description, const char* separator,
                                 int index) const {
  bool found = false;
  for (const CodeEntry& entry : m_codes) {
    if (entry.index != index) continue;
    if (!found) {
      *first = entry.code;
      *description = entry.code;
      found = true;
    } else {
      *description += separator;
      *description += entry.code;
    }
  }
  return found;
}
