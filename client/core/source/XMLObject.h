// XML configuration files through LIBXMLNODE.dll. XMLObject holds one loaded
// document and its path; ConfigObject reads and writes a game's own file:
//
//   <game>
//     <comm_server ip="127.0.0.1" port="9904"/>
//     <chat_server ip="127.0.0.1" port="9904"/>
//     <countries><c id="1" name="(UTF-8)"/>...</countries>
//     <groups><item zone="65537" group="(UTF-8)"/>...</groups>
//   </game>
//
// Names are UTF-8 in the file and in the local code page in the maps.
// Threads: one object is used by one thread at a time (the owner guards it).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "libxmlnode.h"

class XMLObject {
 public:
  XMLObject() = default;
  XMLObject(const XMLObject&) = delete;
  XMLObject& operator=(const XMLObject&) = delete;
  // The library frees nothing: the document stays with the process.
  virtual ~XMLObject() = default;

  // Stores the path and loads the file; true when the document has a root.
  bool Load(const std::string& path);
  // Writes the document back to the stored path. The library replaces the
  // file through a temporary one, so a failed save leaves the old file whole.
  bool Save();

  bool IsLoaded() const { return m_doc != nullptr && XN_GetRoot(m_doc) != nullptr; }
  XNode* GetDocument() const { return m_doc; }
  const std::string& GetPath() const { return m_path; }

  // The first element child of the root named `name`; null when absent.
  XNode* FindElement(const char* name) const;
  // The element children of `node`, in document order.
  template <class F>
  static void ForEachElement(XNode* node, F f) {
    for (XNode* c = node ? XN_FirstChild(node) : nullptr; c != nullptr; c = XN_NextSibling(c))
      if (c->kind == XN_ELEMENT) f(c);
  }
  // An attribute's text; "" when absent.
  static std::string Attr(XNode* node, const char* name);

 private:
  XNode* m_doc = nullptr;  // owned by the library, never released
  std::string m_path;
};

// A game's configuration file.
class ConfigObject : public XMLObject {
 public:
  // Address and port of `comm_server` / `chat_server`; ("", 0) when missing.
  std::pair<std::string, int> GetCommServer() const { return GetServer("comm_server"); }
  std::pair<std::string, int> GetChatServer() const { return GetServer("chat_server"); }
  // Country id -> name; children whose id is not a number are skipped.
  std::map<int, std::string> GetCountries() const { return ReadMap("countries", "id", "name"); }
  // Zone id -> group name.
  std::map<int, std::string> GetServerGroups() const { return ReadMap("groups", "zone", "group"); }
  // Replaces the children of `groups` (created when missing) by one `item`
  // per entry in zone order, then saves the file.
  bool SetServerGroups(const std::map<int, std::string>& groups);

 private:
  std::pair<std::string, int> GetServer(const char* element) const;
  std::map<int, std::string> ReadMap(const char* element, const char* key, const char* value) const;
};

// A decimal int of the whole text (an optional minus sign, at most the range
// of int); false for anything else.
bool ParseDecimal(const std::string& text, int& value);
