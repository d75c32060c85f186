/*
 * Takes two texts into the shared state: a line of numbers and words for the current user, and an
 * XML document for the user's rights and the server map. The XML is widened, parsed by MSXML, and
 * searched for one child element per part, each handed to its own Apply function. Small owner
 * classes release interfaces and strings on every early return. COM must already be initialised on
 * the calling thread, and no lock is taken here around the shared state.
 */
#include "HostTexts.h"

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "GbkText.h"
#include "NameTables.h"
#include "PluginState.h"
#include "User.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal number as scanf's %d reads it; false when there are no digits.
bool ReadInt(const char*& p, int& out) {
  // Works on a copy, so the caller's position moves only when a number was read.
  const char* q = p;
  while (*q != '\0' && IsSpace(*q)) ++q;
  const char* start = q;
  if (*q == '+' || *q == '-') ++q;
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(start, &end, 10);
  // These limits matter where long is wider than int; with a 32-bit long, strtol itself already
  // stops at the same bounds.
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  out = static_cast<int>(v);
  p = end;
  return true;
}

// A word as scanf's %s reads it into a 256-byte buffer: the rest of a
// longer word is skipped.
bool ReadWord(const char*& p, std::string& out) {
  while (*p != '\0' && IsSpace(*p)) ++p;
  if (*p == '\0') return false;
  const char* start = p;
  while (*p != '\0' && !IsSpace(*p)) ++p;
  // A word of 300 characters yields its first 255, while the position moves past all 300.
  out.assign(start, static_cast<std::size_t>(p - start) > 255 ? 255 : static_cast<std::size_t>(p - start));
  return true;
}

// Releases a COM pointer at the end of its scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() {
    // The callee overwrites the pointer without releasing it, so a reference still held must go
    // first.
    Reset();
    return &m_p;
  }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Takes over a reference.
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  // Gives up the reference without releasing it; paired with Attach it moves a node between
  // variables with no change to its count.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

// Frees a BSTR at the end of its scope.
class Bstr {
 public:
  explicit Bstr(BSTR b = nullptr) : m_b(b) {}
  ~Bstr() { ::SysFreeString(m_b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR* Out() {
    ::SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  BSTR Get() const { return m_b; }

 private:
  BSTR m_b;
};

std::wstring Widen(const char* text) {
  // A length of -1 makes the count include the terminating zero: "abc" gives 4, and the final
  // resize brings it back to 3.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
  w.resize(static_cast<std::size_t>(n - 1));
  return w;
}

std::string Narrow(BSTR text) {
  // A null BSTR is a valid empty string.
  if (text == nullptr) return std::string();
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, &s[0], n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

bool TagIs(IXMLDOMNode* node, const wchar_t* tag) {
  DOMNodeType type;
  // Text and comment nodes between the elements are passed over by this test.
  if (FAILED(node->get_nodeType(&type)) || type != NODE_ELEMENT) return false;
  Bstr name;
  if (FAILED(node->get_nodeName(name.Out())) || name.Get() == nullptr) return false;
  return ::lstrcmpiW(name.Get(), tag) == 0;
}

std::string NodeText(IXMLDOMNode* node) {
  Bstr text;
  if (FAILED(node->get_text(text.Out()))) return std::string();
  return Narrow(text.Get());
}

// The first child element of `parent` named `tag` (ignoring case).
bool FindChild(IXMLDOMNode* parent, const wchar_t* tag, ComPtr<IXMLDOMNode>& found) {
  ComPtr<IXMLDOMNode> child;
  if (FAILED(parent->get_firstChild(child.Out()))) return false;
  while (child) {
    if (TagIs(child.Get(), tag)) {
      found.Attach(child.Detach());
      return true;
    }
    ComPtr<IXMLDOMNode> next;
    // After the last sibling the call gives a null node without a failure code, and the loop then
    // ends on its own condition.
    if (FAILED(child->get_nextSibling(next.Out()))) return false;
    child.Attach(next.Detach());
  }
  return false;
}

int ServerId(IXMLDOMNode* server) {
  ComPtr<IXMLDOMElement> element;
  if (FAILED(server->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Out())))) return 0;
  Bstr name(::SysAllocString(L"id"));
  VARIANT v;
  ::VariantInit(&v);
  int id = 0;
  // A missing attribute is reported as S_FALSE, which FAILED would not catch; the id then stays 0.
  // Text such as "12x" gives 12.
  if (element->getAttribute(name.Get(), &v) == S_OK && v.vt == VT_BSTR) {
    const std::string text = Narrow(v.bstrVal);
    id = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  }
  ::VariantClear(&v);
  return id;
}

void ApplyRights(IXMLDOMNode* right) {
  const std::string text = NodeText(right);
  CUser& user = GetCurrentUser();
  // The element replaces the whole set, so a privilege it no longer names is lost.
  user.ClearRights();
  // Each privilege name is searched for anywhere in the text, so the names need no particular
  // separator or order.
  for (int i = 0; i < kPrivilegeCount; ++i)
    if (ContainsMultiByte(text, PrivilegeName(i))) user.GrantRight(i);
}

void ApplyServerMap(IXMLDOMNode* serverMap) {
  std::map<int, std::string>& servers = GetServerMap();
  // Emptied before the search, so an element without servers leaves an empty map.
  servers.clear();
  ComPtr<IXMLDOMNode> server;
  if (!FindChild(serverMap, L"Server", server)) return;
  while (server) {
    // An id that is already present keeps its first text, because emplace does not overwrite.
    if (TagIs(server.Get(), L"Server")) servers.emplace(ServerId(server.Get()), NodeText(server.Get()));
    ComPtr<IXMLDOMNode> next;
    if (FAILED(server->get_nextSibling(next.Out()))) return;
    server.Attach(next.Detach());
  }
}

}  // namespace

void ApplyUserInfo(const char* text) {
  // Values not reached stay zero: "3 1 x" gives group 3 and working, with the other numbers 0 and
  // the name empty.
  int values[5] = {0, 0, 0, 0, 0};
  std::string name, group;
  if (text != nullptr) {
    const char* p = text;
    bool ok = true;
    for (int& v : values)
      if (ok) ok = ReadInt(p, v);
    if (ok && ReadWord(p, name)) ReadWord(p, group);
  }
  // The user is overwritten even after null or incomplete text, so no values of an earlier user
  // remain in these fields.
  CUser& user = GetCurrentUser();
  user.m_groupId = values[0];
  user.m_working = values[1] != 0;
  user.m_autoAccept = values[2] != 0;
  user.m_maxAutoOrders = values[3];
  user.m_id = values[4];
  user.m_name = name;
  SetGmName(name);
}

bool ApplyRightAndServerMap(const char* xml) {
  if (xml == nullptr) return false;
  CLSID clsid;
  if (FAILED(::CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid))) return false;
  ComPtr<IXMLDOMDocument> doc;
  if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(doc.Out()))))
    return false;
  // Loading must be synchronous, so that the tree is complete when loadXML returns.
  doc->put_async(VARIANT_FALSE);
  Bstr source(::SysAllocString(Widen(xml).c_str()));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // Malformed XML comes back as S_FALSE, which is no failure code, so the flag has to be tested as
  // well.
  if (FAILED(doc->loadXML(source.Get(), &loaded)) || loaded != VARIANT_TRUE) return false;
  ComPtr<IXMLDOMElement> root;
  if (FAILED(doc->get_documentElement(root.Out())) || !root) return false;

  ComPtr<IXMLDOMNode> right, serverMap;
  // The two parts are independent, and an absent element leaves its old state untouched. The
  // result true therefore tells that the document was parsed, not that either part was found.
  if (FindChild(root.Get(), L"right", right)) ApplyRights(right.Get());
  if (FindChild(root.Get(), L"ServerMap", serverMap)) ApplyServerMap(serverMap.Get());
  return true;
}
