#include "HalvernText.h"

namespace halvern {

std::string maskUrl(const std::string& url) {
  std::string::size_type scheme = url.find("://");
  std::string::size_type from = scheme == std::string::npos ? 0 : scheme + 3;
  std::string::size_type at = url.rfind('@');
  if (at == std::string::npos || at < from)
    return url;
  std::string::size_type colon = url.find(':', from);
  if (colon == std::string::npos || colon > at)
    return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace halvern
