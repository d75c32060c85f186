// The filter of a log query and its wire form: items separated by 0x1E,
// each field 0x1F operator 0x1F value (operators eq ne gt ge lt has in),
// written into a query command's condition field. The relay server accepts
// per log only its own fields and operators and escapes every value.
// Plain values and pure functions: any thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// In: a text value of comma-separated numbers, any of which may match.
enum class FilterOp { Equal, NotEqual, Greater, GreaterOrEqual, Less, Contains, In };

struct FilterValue {
  enum Kind { Int, Unsigned, Text, Now };
  Kind kind = Int;
  long long number = 0;
  std::string text;

  static FilterValue OfInt(int v) { return FilterValue{Int, v, std::string()}; }
  static FilterValue OfUnsigned(DWORD v) { return FilterValue{Unsigned, static_cast<long long>(v), std::string()}; }
  static FilterValue OfText(const std::string& t) { return FilterValue{Text, 0, t}; }
  static FilterValue OfNow() { return FilterValue{Now, 0, std::string()}; }
};

struct FilterComparison {
  std::string field;
  FilterOp op = FilterOp::Equal;
  FilterValue value;
};

// One comparison, or an any-of group of two.
struct FilterItem {
  FilterComparison first;
  bool anyOf = false;
  FilterComparison second;  // when anyOf
};

struct QueryFilter {
  std::vector<FilterItem> items;

  bool empty() const { return items.empty(); }
  void Add(const std::string& field, FilterOp op, const FilterValue& value);
  void AddAnyOf(const FilterComparison& a, const FilterComparison& b);
};

// The wire text of a filter (not bounded); false with a message when an
// item has no wire form.
bool FormatQueryFilter(const QueryFilter& filter, std::string& wire, std::string* error = nullptr);
// Clears `size` bytes of `condition` and writes the filter with its zero
// byte. Refuses (false, the field all zero, a message for the GM in
// `error`) more than 16 items, a text value that is empty, over 240 bytes or
// holds a byte below 0x20 (0x1E and 0x1F included) or 0x7F, and a filter
// that does not fit size - 1 bytes.
bool EncodeQueryFilter(const QueryFilter& filter, char* condition, std::size_t size = 256,
                       std::string* error = nullptr);
