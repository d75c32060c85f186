// A reader of "config.ini"-style files: loads the file once and answers
// lookups by section and key. Texts are GBK bytes. One reader per use, on
// one thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class CIniFile {
 public:
  // Loads `path` (raw bytes); a file that cannot be read leaves it empty.
  // With `caseSensitive` false, section names and keys are compared in
  // lower case.
  CIniFile(const std::string& path, bool caseSensitive);

  // Replaces what was loaded with the sections of `text`.
  void Parse(const std::string& text);

  // The value, or null when the section or key is missing.
  const std::string* GetValue(const std::string& section, const std::string& key) const;
  int GetInt(const std::string& section, const std::string& key, int def) const;
  std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;

  // Section names in order of first appearance.
  std::vector<std::string> Sections() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // file order
    std::map<std::string, std::size_t> index;                  // key -> last entry of it
  };

  std::string Fold(const std::string& name) const;

  bool m_caseSensitive;
  std::vector<Section> m_sections;
  std::map<std::string, std::size_t> m_sectionIndex;
};

// Blanks of the reader: single-byte white space and the double-byte space
// (A1 A1) of the code page, at both ends of `text`.
std::string TrimBlanks(const std::string& text);
