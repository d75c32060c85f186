/*
 * Each edit notification runs one pass: OnEditUpdate reads the field, ClampText judges it through
 * ParseInt32, and the field is written only when a replacement is needed. Acceptable text is left
 * as typed, so "007" keeps its zeros.
 */
#include "comboboxwrapper.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A whole signed 32-bit decimal number: optional sign, then digits only.
bool ParseInt32(const std::string& text, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is. 2147483648 passes
    // here because with a minus sign it is INT32_MIN; without one, the range check below refuses
    // it.
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = v;
  return true;
}

std::string Decimal(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v));
  return buf;
}

// False when the text stays; otherwise the text to put instead.
bool ClampText(const std::string& text, UINT32 min, UINT32 max, std::string* replacement) {
  // An empty field is kept so that the user can clear it before typing a new number.
  if (text.empty()) return false;
  int64_t v = 0;
  if (!ParseInt32(text, &v))
    *replacement = "0";
  else if (v < int64_t(min))
    *replacement = Decimal(min);
  else if (v > int64_t(max))
    *replacement = Decimal(max);
  else
    return false;
  return true;
}

}  // namespace

void CComboBoxWrapper::OnEditUpdate(UINT, int, HWND) {
  char buf[255] = {};
  GetWindowText(buf, sizeof(buf));
  std::string replacement;
  if (ClampText(buf, m_nMin, m_nMax, &replacement)) SetWindowText(replacement.c_str());
}
