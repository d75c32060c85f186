// The log-query filter: the condition field of a query command as it comes
// off the wire, for every log. The field is exactly as wide as the input, so
// a read past its end is caught. An accepted filter's clause must not hold a
// quote that its escaping left bare, nor a statement separator outside a
// quoted value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QueryFilter.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Walks the clause as MariaDB would: quoted values may hold anything escaped;
// outside them no ';', no comment and no unbalanced quote.
void checkClause(const std::string& where) {
  char quote = 0;
  for (size_t i = 0; i < where.size(); ++i) {
    const char c = where[i];
    if (quote) {
      if (c == '\\') {
        ++i;
        continue;
      }
      if (c == quote) {
        if (i + 1 < where.size() && where[i + 1] == quote) {
          ++i;
          continue;
        }
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    check(c != ';' && c != '#' && c != '\0');
    check(!(c == '-' && i + 1 < where.size() && where[i + 1] == '-'));
    check(!(c == '/' && i + 1 < where.size() && where[i + 1] == '*'));
  }
  check(quote == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QueryLog log = static_cast<QueryLog>(data[0] % 8);
  ++data;
  --size;
  std::unique_ptr<char[]> field(new char[size ? size : 1]);
  if (size) std::memcpy(field.get(), data, size);
  const QueryFilter::Result r = QueryFilter::parse(field.get(), size, log, escapeLatin1To);
  const std::string text = r.describe();
  if (r.ok()) {
    checkClause(r.where);
    checkClause(QueryFilter::condition(log, 1, 2, r.where));
  } else {
    check(r.where.empty());
  }
  return 0;
}
