// A workbook in the XML spreadsheet format of 2003 (SpreadsheetML): named
// worksheets of text cells, read from a template of that format (its sheet
// names, in order) and written as a file that Excel and LibreOffice open.
// Texts are UTF-8; characters that XML 1.0 cannot hold are dropped.
//
// Threads: a workbook is used by one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace spreadsheetml {

class Worksheet {
 public:
  explicit Worksheet(std::string name) : m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }
  // Rows and columns count from 1; others are ignored.
  void SetCell(int row, int column, const std::string& text);
  std::string GetCell(int row, int column) const;
  void Clear() { m_rows.clear(); }
  // Row -> column -> text.
  const std::map<int, std::map<int, std::string>>& Rows() const { return m_rows; }

 private:
  std::string m_name;
  std::map<int, std::map<int, std::string>> m_rows;
};

class Workbook {
 public:
  // The sheet names of a SpreadsheetML text; false (with a reason) when it
  // is not one or names no sheet. Replaces every sheet.
  bool ParseTemplate(const std::string& xml, std::string* error = nullptr);
  // The same from a file.
  bool LoadTemplate(const std::wstring& path, std::string* error = nullptr);

  Worksheet* AddWorksheet(const std::string& name);
  // Null when the workbook has no sheet of that name.
  Worksheet* FindWorksheet(const std::string& name);
  std::vector<std::string> SheetNames() const;
  void SetActiveSheet(const std::string& name) { m_active = name; }

  std::string ToXml() const;
  // Writes ToXml through a temporary file in the same folder that then
  // replaces `path`; false (with a reason) when it could not.
  bool SaveAs(const std::wstring& path, std::string* error = nullptr) const;

 private:
  std::vector<std::unique_ptr<Worksheet>> m_sheets;
  std::string m_active;
};

// Text escaped for XML content and attributes.
std::string EscapeXml(const std::string& text);
// Entities and character references of a text decoded.
std::string UnescapeXml(const std::string& text);

}  // namespace spreadsheetml
