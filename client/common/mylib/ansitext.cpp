/*
 * Cuts code-page text at character boundaries and converts it through UTF-16, asking Windows for
 * the needed size before filling a buffer. Explicit lengths are passed, so a zero inside the text
 * does not end the conversion.
 */
#include "ansitext.h"

#include <windows.h>

std::size_t FitAnsiBytes(const char* text, std::size_t length, std::size_t maxBytes) {
  if (length <= maxBytes) return length;
  std::size_t i = 0;
  while (i < maxBytes) {
    // The walk must start at the first byte, since a trail byte can look like a lead byte.
    // "\xD6\xD0" cut to 1 gives 0.
    std::size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

std::wstring AnsiTextToWide(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

std::string AnsiTextToUtf8(const std::string& text) {
  std::wstring wide = AnsiTextToWide(text);
  if (wide.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  utf8.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return utf8;
}
