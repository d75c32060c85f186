// The framework's own texts (log lines, start-up errors) are compiled as GBK,
// like the relay's; these tests are UTF-8 sources. gbk() turns a UTF-8
// literal into the bytes the framework writes. Any thread.
#pragma once

#include <iconv.h>

#include <string>

namespace testsupport {

// The GBK bytes of a UTF-8 text; the text itself when it cannot be converted.
inline std::string gbk(const std::string& utf8) {
  iconv_t cd = ::iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = &out[0];
  size_t outLeft = out.size();
  const size_t r = ::iconv(cd, &in, &inLeft, &o, &outLeft);
  ::iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace testsupport
