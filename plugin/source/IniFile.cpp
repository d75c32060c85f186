/*
 * Turns an ini text into ordered sections and answers lookups by name from them. The constructor
 * reads the whole file and hands it to Parse, which trims and classifies one line at a time while
 * it remembers the current section, the entry that may still take continuation lines and whether a
 * quoted value is open. Lookups fold their names just as Parse folded the stored ones, then go
 * through two indexes: section name to section, and key to entry. The number and text getters
 * build on GetValue and use their default only when it finds nothing.
 */
#include "IniFile.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>

namespace {

// A fixed list of bytes, so unlike std::isspace the answer does not depend on the C locale.
bool IsSingleBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const unsigned char kWideSpaceLead = 0xA1, kWideSpaceTrail = 0xA1;

// Lower case of the single-byte letters; the trail bytes of double-byte
// characters are left alone.
std::string LowerMultiByte(const std::string& s) {
  std::string out = s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // A byte from 0x80 up is taken as the first of a pair, and the extra step skips its partner.
    // In GBK that partner may have the value of an ASCII letter, such as 0x41, and lowering it
    // would turn the pair into another character.
    if (c >= 0x80) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(std::tolower(c));
  }
  return out;
}

// Takes at most one quote off each end, independently of the other. A lone quote is removed by the
// first line, so the second has to test for empty again before it looks at the back.
void Unquote(std::string& value) {
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  // Walk by characters so that a trail byte is never taken for a blank.
  std::size_t begin = 0, end = 0;  // [begin, end) after trimming
  bool started = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t width = 1;
    bool blank = IsSingleBlank(c);
    if (c >= 0x80) {
      if (i + 1 >= text.size() || text[i + 1] == '\0') break;  // a lead byte before the end ends the text
      width = 2;
      blank = c == kWideSpaceLead && static_cast<unsigned char>(text[i + 1]) == kWideSpaceTrail;
    }
    if (!blank) {
      if (!started) begin = i;
      started = true;
      // Moves only on a non-blank character, so inner blanks stay and trailing ones fall away: "a
      // b  " ends at 3.
      end = i + width;
    }
    i += width;
  }
  return started ? text.substr(begin, end - begin) : std::string();
}

CIniFile::CIniFile(const std::string& path, bool caseSensitive) : m_caseSensitive(caseSensitive) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Parse(text);
}

std::string CIniFile::Fold(const std::string& name) const { return m_caseSensitive ? name : LowerMultiByte(name); }

void CIniFile::Parse(const std::string& input) {
  m_sections.clear();
  m_sectionIndex.clear();
  // The text ends at its first zero byte, as a zero-terminated buffer would.
  const std::string text = input.substr(0, input.find('\0'));

  long current = -1;  // index of the current section
  // Indexes rather than a pointer to the value, because adding a section or an entry can move the
  // strings. Section -1 means that no entry takes further lines.
  struct Pending {
    long section = -1;
    std::size_t entry = 0;
  } pending;
  bool open = false;
  // Strips the quotes once the value is complete and closes the entry. With nothing pending it
  // does nothing, so it may be called at any boundary.
  const auto finish = [&]() {
    if (pending.section >= 0) Unquote(m_sections[static_cast<std::size_t>(pending.section)].entries[pending.entry].second);
    pending.section = -1;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string raw = text.substr(pos, eol - pos);
    pos = eol + 1;
    // CR LF counts as one line end; a CR or LF alone is one too.
    if (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n') ++pos;

    const std::string line = TrimBlanks(raw);
    if (line.empty() || line.compare(0, 2, "//") == 0) continue;

    if (line[0] == '[') {
      // A header ends the entry before it, even inside an open quote. Clearing the current section
      // matters when the line is just "[": it names nothing, so the lines after it are skipped
      // until a named header comes.
      if (current >= 0 && pending.section >= 0) {
        finish();
        open = false;
        current = -1;
      }
      if (line.size() > 1) {
        std::string name = line.substr(1);
        // The closing bracket is optional: "[abc" and "[abc]" name the same section. Blanks inside
        // the brackets stay part of the name.
        if (!name.empty() && name.back() == ']') name.pop_back();
        name = Fold(name);
        auto it = m_sectionIndex.find(name);
        // A repeated header continues the section that already exists, so its entries are merged
        // and Sections() lists the name once.
        if (it == m_sectionIndex.end()) {
          m_sections.push_back(Section{name, {}, {}});
          it = m_sectionIndex.emplace(name, m_sections.size() - 1).first;
        }
        current = static_cast<long>(it->second);
      }
      pending.section = -1;
      continue;
    }
    if (current < 0) continue;

    const std::size_t eq = line.find('=');
    // Inside an open quote even a line with '=' is continuation. The raw line is appended, so its
    // indentation survives: a="x followed by "  b=1" and a closing quote gives x, a line feed and
    // "  b=1".
    if (open || eq == std::string::npos) {
      if (pending.section < 0) continue;
      std::string& value = m_sections[static_cast<std::size_t>(pending.section)].entries[pending.entry].second;
      value += '\n';
      value += raw;
      if (!raw.empty() && raw.back() == '"') {
        finish();
        open = false;
      }
      continue;
    }

    finish();
    Section& s = m_sections[static_cast<std::size_t>(current)];
    const std::string key = Fold(TrimBlanks(line.substr(0, eq)));
    const std::string value = TrimBlanks(line.substr(eq + 1));
    s.entries.emplace_back(key, value);
    // A key given twice keeps both entries in the list, but the index moves to the later one, so
    // the last value wins.
    s.index[key] = s.entries.size() - 1;
    pending.section = current;
    pending.entry = s.entries.size() - 1;
    // A lone quote both starts and ends the value: it opens nothing.
    open = !value.empty() && value.front() == '"' && value.back() != '"';
  }
  finish();
}

// The pointer leads into the stored sections and is good until the next Parse or the end of the
// reader.
const std::string* CIniFile::GetValue(const std::string& section, const std::string& key) const {
  const auto s = m_sectionIndex.find(Fold(section));
  if (s == m_sectionIndex.end()) return nullptr;
  const Section& sec = m_sections[s->second];
  const auto k = sec.index.find(Fold(key));
  return k == sec.index.end() ? nullptr : &sec.entries[k->second].second;
}

// A value that is present but has no leading digits gives 0, not the default; "12abc" gives 12.
int CIniFile::GetInt(const std::string& section, const std::string& key, int def) const {
  const std::string* v = GetValue(section, key);
  if (v == nullptr) return def;
  std::size_t i = 0;
  while (i < v->size() && IsSingleBlank(static_cast<unsigned char>((*v)[i]))) ++i;
  bool negative = false;
  if (i < v->size() && ((*v)[i] == '+' || (*v)[i] == '-')) negative = (*v)[i++] == '-';
  long long n = 0;
  for (; i < v->size() && std::isdigit(static_cast<unsigned char>((*v)[i])); ++i) {
    n = n * 10 + ((*v)[i] - '0');
    // Holding n at 2147483648 keeps long digit strings from overflowing, yet still lets
    // "-2147483648" through exactly. A positive value that reaches this limit is lowered to
    // 2147483647 below.
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

std::string CIniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const {
  const std::string* v = GetValue(section, key);
  return v ? *v : def;
}

std::vector<std::string> CIniFile::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : m_sections) names.push_back(s.name);
  return names;
}
