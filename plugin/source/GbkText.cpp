/*
 * Cuts, copies and searches text by walking it from its start, since a GBK trail byte may look
 * like an ASCII character when seen alone.
 */
#include "GbkText.h"

#include <cstring>

std::size_t GbkPrefixLength(const char* text, std::size_t length, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < length) {
    // A lead byte at the very end counts as one byte, so the walk never passes the length.
    const std::size_t width = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < length ? 2 : 1;
    // With room for 3 bytes, two double-byte characters stop at 2.
    if (i + width > maxBytes) break;
    i += width;
  }
  return i;
}

void CopyField(char* field, std::size_t width, const std::string& text) {
  if (width == 0) return;
  std::memset(field, 0, width);
  const std::string cut = CutToField(text, width);
  std::memcpy(field, cut.data(), cut.size());
}

std::string FieldText(const char* field, std::size_t width) {
  const void* zero = std::memchr(field, 0, width);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : width);
}

std::string CutToField(const std::string& text, std::size_t width) {
  const std::string s = text.substr(0, text.find('\0'));
  // Returned early because width - 1 would wrap round for zero.
  if (width == 0) return std::string();
  return s.substr(0, GbkPrefixLength(s.data(), s.size(), width - 1));
}

bool ContainsMultiByte(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return true;
  for (std::size_t i = 0; i + needle.size() <= haystack.size();) {
    if (haystack.compare(i, needle.size(), needle) == 0) return true;
    // Stepping by characters prevents a match that begins on a trail byte.
    i += static_cast<unsigned char>(haystack[i]) >= 0x81 && i + 1 < haystack.size() ? 2 : 1;
  }
  return false;
}
