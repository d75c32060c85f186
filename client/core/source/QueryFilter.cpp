/*
 * Turns a filter into wire text and writes it into a command's condition field. ToWire rewrites or
 * refuses the items, then Join strings the results together. FormatQueryFilter asks only that
 * every item has a wire form, while EncodeQueryFilter also limits the item count, the texts and
 * the total length. Adding an item checks nothing, so a combination that cannot be sent shows up
 * only when the filter is written out.
 */
#include "QueryFilter.h"

#include <cstring>
#include <vector>

namespace {

const char kItemSep = '\x1e';
const char kPartSep = '\x1f';
// Compared with the items ToWire produces, so a chatTime pair folded into chat_delay counts once.
const std::size_t kMaxItems = 16;
// Bytes, not characters. A content item at this limit takes 7 + 1 + 3 + 1 + 240 = 252 of the 255
// usable bytes in a 256-byte field, which leaves no room for a second item.
const std::size_t kMaxText = 240;

// Texts shown to the GM when a query is refused.
const char kBadCharText[] = "查询条件含有不能使用的字符(控制字符), 请修改后再查询.";
const char kTooLongText[] = "查询条件太长, 请减少条件或缩短文字后再查询.";
const char kTooManyText[] = "查询条件太多, 请减少条件后再查询.";
const char kNoWireText[] = "查询条件无法发送.";

const char* OpName(FilterOp op) {
  switch (op) {
    case FilterOp::Equal: return "eq";
    case FilterOp::NotEqual: return "ne";
    case FilterOp::Greater: return "gt";
    case FilterOp::GreaterOrEqual: return "ge";
    case FilterOp::Less: return "lt";
    case FilterOp::Contains: return "has";
    case FilterOp::In: return "in";
  }
  return "";
}

bool Is(const FilterComparison& c, const char* field, FilterOp op) { return c.field == field && c.op == op; }

// The kind has to be tested because Text and Now values also hold 0 in `number`.
bool IsNumber(const FilterValue& v, long long n) {
  return (v.kind == FilterValue::Int || v.kind == FilterValue::Unsigned) && v.number == n;
}

// Not meant for a Now value, which would print as 0; ToWire deals with those before it gets here.
std::string ValueText(const FilterValue& v) {
  return v.kind == FilterValue::Text ? v.text : std::to_string(v.number);
}

struct WireItem {
  std::string field, op, value;
  bool text = false;
};

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// The items in their wire form; false when one has none.
bool ToWire(const QueryFilter& filter, std::vector<WireItem>& out, std::string* error) {
  // The filter is scanned once beforehand because the delay may stand before or after chatTime,
  // and the branches for both need to know of the other. The pointer stays valid since the filter
  // is not changed.
  const FilterComparison* delay = nullptr;  // startTime-chatTime Greater n
  bool chatTime = false;
  for (const FilterItem& item : filter.items) {
    if (item.anyOf) continue;
    if (Is(item.first, "startTime-chatTime", FilterOp::Greater) && item.first.value.kind != FilterValue::Text &&
        item.first.value.kind != FilterValue::Now)
      delay = &item.first;
    if (Is(item.first, "chatTime", FilterOp::Greater) && IsNumber(item.first.value, 0)) chatTime = true;
  }
  for (const FilterItem& item : filter.items) {
    const FilterComparison& c = item.first;
    if (item.anyOf) {
      const FilterComparison& d = item.second;
      auto stopLess = [](const FilterComparison& x) {
        return Is(x, "stop_time", FilterOp::Less) && x.value.kind == FilterValue::Now;
      };
      auto removed = [](const FilterComparison& x) {
        return Is(x, "rm_time", FilterOp::NotEqual) && IsNumber(x.value, 0);
      };
      if ((stopLess(c) && removed(d)) || (stopLess(d) && removed(c))) {
        out.push_back({"finished", "eq", "1", false});
        continue;
      }
      SetError(error, kNoWireText);
      return false;
    }
    if (c.value.kind == FilterValue::Now) {
      if (Is(c, "stop_time", FilterOp::GreaterOrEqual)) {
        out.push_back({"expired", "eq", "0", false});
        continue;
      }
      if (Is(c, "stop_time", FilterOp::Less)) {
        out.push_back({"expired", "eq", "1", false});
        continue;
      }
      SetError(error, kNoWireText);
      return false;
    }
    if (c.field == "chatTime") {
      if (!(c.op == FilterOp::Greater && IsNumber(c.value, 0) && delay != nullptr)) {
        SetError(error, kNoWireText);
        return false;
      }
      // The folded item takes its limit from the delay comparison, so 300 there gives chat_delay
      // gt 300.
      out.push_back({"chat_delay", "gt", ValueText(delay->value), false});
      continue;
    }
    // Compared by address to find the very item picked in the first pass. When a chatTime item
    // exists, that one writes the pair, and writing it here too would send it twice.
    if (&c == delay) {
      if (!chatTime) out.push_back({"chat_delay", "gt", ValueText(c.value), false});
      continue;
    }
    out.push_back({c.field, OpName(c.op), ValueText(c.value), c.value.kind == FilterValue::Text});
  }
  return true;
}

std::string Join(const std::vector<WireItem>& items) {
  std::string wire;
  for (const WireItem& w : items) {
    if (!wire.empty()) wire += kItemSep;
    wire += w.field;
    wire += kPartSep;
    wire += w.op;
    wire += kPartSep;
    wire += w.value;
  }
  return wire;
}

}  // namespace

void QueryFilter::Add(const std::string& field, FilterOp op, const FilterValue& value) {
  FilterItem item;
  item.first = FilterComparison{field, op, value};
  items.push_back(item);
}

void QueryFilter::AddAnyOf(const FilterComparison& a, const FilterComparison& b) {
  FilterItem item;
  item.first = a;
  item.anyOf = true;
  item.second = b;
  items.push_back(item);
}

bool FormatQueryFilter(const QueryFilter& filter, std::string& wire, std::string* error) {
  std::vector<WireItem> items;
  // `wire` is assigned only on success, so a refusal leaves the caller's text as it was.
  if (!ToWire(filter, items, error)) return false;
  wire = Join(items);
  return true;
}

bool EncodeQueryFilter(const QueryFilter& filter, char* condition, std::size_t size, std::string* error) {
  if (condition == nullptr || size == 0) return false;
  // Cleared before the checks, so a refusal further down leaves an empty condition, and the copied
  // text needs no terminator of its own.
  std::memset(condition, 0, size);
  std::vector<WireItem> items;
  if (!ToWire(filter, items, error)) return false;
  if (items.size() > kMaxItems) {
    SetError(error, kTooManyText);
    return false;
  }
  for (const WireItem& w : items) {
    if (w.text && w.value.size() > kMaxText) {
      SetError(error, kTooLongText);
      return false;
    }
    if (w.value.empty()) {
      SetError(error, kNoWireText);
      return false;
    }
    // Read as unsigned so that bytes from 0x80 up in multi-byte text do not turn negative and fall
    // below 0x20. Both separators lie below 0x20, so no value can start a new part or item.
    for (unsigned char ch : w.value)
      if (ch < 0x20 || ch == 0x7F) {
        SetError(error, kBadCharText);
        return false;
      }
  }
  // An empty filter passes the checks, joins to nothing and leaves the field all zero with a true
  // result.
  const std::string wire = Join(items);
  if (wire.size() > size - 1) {
    SetError(error, kTooLongText);
    return false;
  }
  std::memcpy(condition, wire.data(), wire.size());
  return true;
}
