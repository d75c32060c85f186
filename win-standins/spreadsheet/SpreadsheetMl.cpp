/*
 * Keeps a workbook as named sheets of text cells and writes it as SpreadsheetML. Loading a
 * template takes its worksheet names and nothing from its cells; callers then fill cells through
 * the sheets, and SaveAs writes what ToXml builds. Sheet names read from attributes are unescaped,
 * and names and cell texts are escaped again on output. Loading and saving report failure as
 * false, with a reason in the optional error string.
 */
#include "SpreadsheetMl.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace spreadsheetml {

namespace {

// Encodes one code point in one to four bytes: 0xE9 gives C3 A9, and 0x6D4B gives E6 B5 8B. Values
// from 0x110000 up add nothing.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The value of attribute `name` in the attribute text of a start tag; false
// when absent.
bool FindAttr(const std::string& attrs, const std::string& name, std::string& value) {
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (attrs[i] == ' ' || attrs[i] == '\t' || attrs[i] == '\r' || attrs[i] == '\n')) ++i;
    std::size_t nameBegin = i;
    while (i < attrs.size() && attrs[i] != '=' && attrs[i] != ' ' && attrs[i] != '/' && attrs[i] != '>') ++i;
    std::string attrName = attrs.substr(nameBegin, i - nameBegin);
    while (i < attrs.size() && attrs[i] == ' ') ++i;
    // A name without a value is passed over. On a lone slash no name was read, so the step by one
    // keeps the loop from standing still.
    if (i >= attrs.size() || attrs[i] != '=') {
      if (i == nameBegin) ++i;
      continue;
    }
    ++i;
    while (i < attrs.size() && attrs[i] == ' ') ++i;
    if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) return false;
    char quote = attrs[i++];
    std::size_t end = attrs.find(quote, i);
    if (end == std::string::npos) return false;
    if (attrName == name) {
      value = UnescapeXml(attrs.substr(i, end - i));
      return true;
    }
    i = end + 1;
  }
  return false;
}

}  // namespace

void Worksheet::SetCell(int row, int column, const std::string& text) {
  // Rows and columns count from 1, as in the written file; other positions are dropped without
  // notice.
  if (row < 1 || column < 1) return;
  m_rows[row][column] = text;
}

// Looks up with find, so asking for a missing cell does not create it; missing and empty cells
// look the same to the caller.
std::string Worksheet::GetCell(int row, int column) const {
  auto r = m_rows.find(row);
  if (r == m_rows.end()) return std::string();
  auto c = r->second.find(column);
  return c == r->second.end() ? std::string() : c->second;
}

std::string EscapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, because the bytes of multi-byte UTF-8 characters would be negative as signed char
  // and fail the comparison with 0x20 below.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Written as references, since an XML reader turns a raw line break or tab inside an
      // attribute into a space.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default:
        if (c >= 0x20) out += static_cast<char>(c);  // other control characters cannot be held
    }
  }
  return out;
}

// Decodes in one pass, so text it produces is not decoded again: an escaped ampersand followed by
// lt; stays as that text and does not become a less-than sign. Unknown entities are copied whole.
std::string UnescapeXml(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    std::size_t semi = text.find(';', i);
    if (semi == std::string::npos) {
      out += text.substr(i);
      break;
    }
    std::string entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      unsigned long cp = entity[1] == 'x' ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                          : std::strtoul(entity.c_str() + 1, nullptr, 10);
      AppendUtf8(out, cp);
    } else {
      out += text.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

bool Workbook::ParseTemplate(const std::string& xml, std::string* error) {
  // Sheets gather here and replace the workbook's own at the end, so a failed parse leaves the
  // workbook unchanged.
  std::vector<std::unique_ptr<Worksheet>> sheets;
  bool sawWorkbook = false;
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string::npos) {
    if (xml.compare(i, 4, "<!--") == 0) {
      std::size_t end = xml.find("-->", i + 4);
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    std::size_t end = xml.find('>', i);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(i + 1, end - i - 1);
    // A slash ends the name, so an end tag such as /Worksheet yields an empty name and is ignored.
    std::size_t nameEnd = tag.find_first_of(" \t\r\n/");
    std::string name = tag.substr(0, nameEnd);
    std::string attrs = nameEnd == std::string::npos ? std::string() : tag.substr(nameEnd);
    if (name == "Workbook" || name == "ss:Workbook") sawWorkbook = true;
    if (name == "Worksheet" || name == "ss:Worksheet") {
      std::string sheetName;
      if (!FindAttr(attrs, "ss:Name", sheetName) || sheetName.empty()) {
        if (error) *error = "a worksheet without a name";
        return false;
      }
      sheets.push_back(std::make_unique<Worksheet>(sheetName));
    }
    i = end + 1;
  }
  if (!sawWorkbook || sheets.empty()) {
    if (error) *error = sawWorkbook ? "no worksheet" : "not a SpreadsheetML workbook";
    return false;
  }
  m_sheets = std::move(sheets);
  m_active = m_sheets.front()->Name();
  return true;
}

bool Workbook::LoadTemplate(const std::wstring& path, std::string* error) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) {
    if (error) *error = "cannot open the template";
    return false;
  }
  std::string xml;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) xml.append(buffer, n);
  // Asked before closing, as the stream cannot be queried afterwards; a read error and the end of
  // the file both end the loop.
  bool readOk = !std::ferror(file);
  std::fclose(file);
  if (!readOk) {
    if (error) *error = "cannot read the template";
    return false;
  }
  return ParseTemplate(xml, error);
}

Worksheet* Workbook::AddWorksheet(const std::string& name) {
  // A known name gives the existing sheet with its cells. The workbook owns the sheets: adding
  // more does not move them, but a later successful template load frees them.
  if (Worksheet* found = FindWorksheet(name)) return found;
  m_sheets.push_back(std::make_unique<Worksheet>(name));
  return m_sheets.back().get();
}

Worksheet* Workbook::FindWorksheet(const std::string& name) {
  for (auto& sheet : m_sheets)
    if (sheet->Name() == name) return sheet.get();
  return nullptr;
}

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> names;
  for (const auto& sheet : m_sheets) names.push_back(sheet->Name());
  return names;
}

std::string Workbook::ToXml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n";
  for (std::size_t s = 0; s < m_sheets.size(); ++s) {
    if (m_sheets[s]->Name() == m_active) {
      out += " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">\n  <ActiveSheet>" +
             std::to_string(s) + "</ActiveSheet>\n </ExcelWorkbook>\n";
      break;
    }
  }
  for (const auto& sheet : m_sheets) {
    out += " <Worksheet ss:Name=\"" + EscapeXml(sheet->Name()) + "\">\n  <Table>\n";
    for (const auto& row : sheet->Rows()) {
      // Explicit indexes let gaps survive: rows 2 and 5 are written as 2 and 5, not read back as 1
      // and 2.
      out += "   <Row ss:Index=\"" + std::to_string(row.first) + "\">\n";
      for (const auto& cell : row.second)
        out += "    <Cell ss:Index=\"" + std::to_string(cell.first) + "\"><Data ss:Type=\"String\">" +
               EscapeXml(cell.second) + "</Data></Cell>\n";
      out += "   </Row>\n";
    }
    out += "  </Table>\n </Worksheet>\n";
  }
  out += "</Workbook>\n";
  return out;
}

bool Workbook::SaveAs(const std::wstring& path, std::string* error) const {
  // Writes beside the target and renames at the end, so an existing file keeps its content until
  // the new one is complete.
  std::wstring temp = path + L".tmp";
  FILE* file = _wfopen(temp.c_str(), L"wb");
  if (file == nullptr) {
    if (error) *error = "cannot create the file";
    return false;
  }
  std::string xml = ToXml();
  bool ok = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
  // Closing flushes buffered data and can fail, so its result counts. It stands before ok in the
  // expression so that the file is closed after a short write too, ahead of the rename or delete.
  ok = (std::fclose(file) == 0) && ok;
  if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok) {
    DeleteFileW(temp.c_str());
    if (error) *error = "cannot write the file";
  }
  return ok;
}

}  // namespace spreadsheetml
