// Fixed text fields of commands: bounded copies that never split a GBK
// double-byte character, and reading a field up to its zero or its end.
// Pure functions: any thread.
#pragma once

#include <cstddef>
#include <string>

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a
// character boundary.
std::size_t GbkPrefixLength(const char* text, std::size_t length, std::size_t maxBytes);
// Zero-fills the field of `width` bytes and copies as much of `text` as fits
// with a terminating zero, whole characters only.
void CopyField(char* field, std::size_t width, const std::string& text);
// The text of a field: up to its first zero byte or its end.
std::string FieldText(const char* field, std::size_t width);
// `text` as it would be cut to a field of `width` bytes.
std::string CutToField(const std::string& text, std::size_t width);
// True when `needle` occurs in `haystack` starting at a character boundary.
bool ContainsMultiByte(const std::string& haystack, const std::string& needle);

template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  CopyField(field, N, text);
}
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}
