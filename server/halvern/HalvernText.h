// Small text helpers of the relay server: bounded copies out of and into the
// fixed text fields of commands, and the masking of database addresses for
// log lines. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace halvern {

// The text of a fixed field: up to its first zero byte or the field's end.
inline std::string fieldText(const char* field, std::size_t width) {
  return std::string(field, strnlen(field, width));
}

template <std::size_t N>
inline std::string fieldText(const char (&field)[N]) {
  return fieldText(field, N);
}

// Zero-fills dest and copies at most the smaller of the two widths; a text
// that fills dest has no terminating zero.
inline void copyField(char* dest, std::size_t destWidth, const char* src, std::size_t srcWidth) {
  std::memset(dest, 0, destWidth);
  std::size_t n = strnlen(src, srcWidth);
  std::memcpy(dest, src, n < destWidth ? n : destWidth);
}

template <std::size_t N>
inline void copyField(char (&dest)[N], const std::string& src) {
  copyField(dest, N, src.c_str(), src.size());
}

// "mysql://user:password@host/db" -> "mysql://user:***@host/db"; a text
// without a password part is returned unchanged.
std::string maskUrl(const std::string& url);

}  // namespace halvern
