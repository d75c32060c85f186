/*
 * Loads, reads and rewrites an XML configuration file through the XN_ functions. Load has to come
 * first: with no document held, lookups find nothing and Save and SetServerGroups return false.
 * Reading is lenient: a missing element or a malformed number becomes a default or a skipped
 * entry, and ParseDecimal decides what counts as a number.
 */
#include "XMLObject.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "TxtLog.h"
#include "Utility.h"

bool ParseDecimal(const std::string& text, int& value) {
  // The longest int, "-2147483648", has 11 characters. The cap of 12 also refuses long runs of
  // leading zeros, whatever their value. `value` is written only on success.
  if (text.empty() || text.size() > 12) return false;
  std::size_t i = (text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  // "2147483648" passes the digit check and fits a long long, but is one above INT_MAX and is
  // refused here.
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool XMLObject::Load(const std::string& path) {
  m_path = path;
  m_doc = XN_LoadFile(path.c_str());
  if (m_doc == nullptr || XN_GetRoot(m_doc) == nullptr) {
    TxtLogBase::Logf(6, "XMLObject::Load: cannot load %s\n", path.c_str());
    return false;
  }
  return true;
}

bool XMLObject::Save() {
  if (m_doc == nullptr || m_path.empty()) return false;
  if (XN_SaveFile(m_path.c_str(), m_doc) == -1) {
    TxtLogBase::Logf(6, "XMLObject::Save: cannot save %s\n", m_path.c_str());
    return false;
  }
  return true;
}

XNode* XMLObject::FindElement(const char* name) const {
  return m_doc == nullptr ? nullptr : XN_FindChild(m_doc, name);
}

std::string XMLObject::Attr(XNode* node, const char* name) {
  const char* v = node ? XN_GetAttr(node, name) : nullptr;
  return v ? std::string(v) : std::string();
}

std::pair<std::string, int> ConfigObject::GetServer(const char* element) const {
  XNode* node = FindElement(element);
  if (node == nullptr) return {std::string(), 0};
  int port = 0;
  if (!ParseDecimal(Attr(node, "port"), port)) port = 0;
  return {Attr(node, "ip"), port};
}

std::map<int, std::string> ConfigObject::ReadMap(const char* element, const char* key, const char* value) const {
  std::map<int, std::string> out;
  ForEachElement(FindElement(element), [&](XNode* child) {
    const char* name = XN_GetAttr(child, value);
    int id = -1;
    if (!ParseDecimal(Attr(child, key), id)) id = -1;
    // -1 marks an unusable id, so a child whose id really is -1 is skipped too. When an id occurs
    // twice, the later child wins.
    if (name != nullptr && id != -1) out[id] = Utf8ToAnsi(name);
  });
  return out;
}

bool ConfigObject::SetServerGroups(const std::map<int, std::string>& groups) {
  XNode* doc = GetDocument();
  if (doc == nullptr) return false;
  XNode* node = FindElement("groups");
  if (node == nullptr) node = XN_AppendChild(doc, "groups");
  if (node == nullptr) return false;
  // The children are collected before the first removal, so the walk never asks a removed node for
  // its sibling.
  std::vector<XNode*> old;
  for (XNode* c = XN_FirstChild(node); c != nullptr; c = XN_NextSibling(c)) old.push_back(c);
  for (XNode* c : old) XN_RemoveNode(c);
  for (const auto& entry : groups) {
    XNode* item = XN_AppendChild(node, "item");
    // Leaving here or below skips Save, so the file on disk keeps its former groups.
    if (item == nullptr) return false;
    if (XN_SetAttr(item, "zone", std::to_string(entry.first).c_str()) != 0 ||
        XN_SetAttr(item, "group", AnsiToUtf8(entry.second).c_str()) != 0)
      return false;
  }
  return Save();
}
