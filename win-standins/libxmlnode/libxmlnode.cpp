// LIBXMLNODE.dll: a small byte-preserving XML reader and writer.
#define LIBXMLNODE_BUILD
#include "libxmlnode.h"

#include <windows.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Document;

// The links between nodes are plain pointers that own nothing; the memory belongs to the
// document's arena. Unlinking a node therefore frees nothing.
struct Node : XNode {
  Document* doc = nullptr;  // owner of this node's memory; not owning
  Node* parent = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  Node* next = nullptr;
  Node* prev = nullptr;
  std::string name;   // element name, PI target
  std::string value;  // text, CDATA, comment, PI data, DOCTYPE body
  std::vector<std::pair<std::string, std::string>> attrs;
  // Stays true for elements made by XN_AppendChild. The parser clears it after a separate start
  // tag, so an empty <a></a> is written back as a pair.
  bool selfClosing = true;   // written as <a/> when it has no children
  const std::string* text = nullptr;  // XN_GetText of an element; owned by the document

  explicit Node(int k) { kind = k; }
};

// A document owns every node made for it, also removed ones, so handles given
// out stay valid until the document is freed (XN_FreeDocument).
struct Document : Node {
  // Holding nodes by pointer keeps their addresses fixed when the vector grows, which the links
  // and the callers' handles depend on.
  std::vector<std::unique_ptr<Node>> arena;
  bool bom = false;
  // Every element text given out, kept for the document's life: a caller's
  // pointer stays valid when the text is read again, here or elsewhere.
  std::mutex textLock;  // guards texts and every Node::text
  std::vector<std::unique_ptr<const std::string>> texts;

  // The document is its own doc, so code holding any node reaches the document the same way. It is
  // not in its own arena.
  Document() : Node(XN_DOCUMENT) { doc = this; }

  // The new node belongs to the document at once but is not linked into the tree; the caller does
  // that with AppendTo. A failed parse can simply drop the document.
  Node* make(int k) {
    arena.push_back(std::make_unique<Node>(k));
    Node* n = arena.back().get();
    n->doc = this;
    return n;
  }
};

Node* AsNode(XNode* x) { return static_cast<Node*>(x); }

// Expects a child that is in no sibling list, since it does not detach it from an earlier parent.
void AppendTo(Node* parent, Node* child) {
  child->parent = parent;
  child->prev = parent->last;
  child->next = nullptr;
  if (parent->last)
    parent->last->next = child;
  else
    parent->first = child;
  parent->last = child;
}

// Top-level comments, processing instructions, DOCTYPE and whitespace are siblings of the root, so
// they are stepped over.
Node* RootOf(Node* doc) {
  for (Node* c = doc->first; c; c = c->next)
    if (c->kind == XN_ELEMENT) return c;
  return nullptr;
}

// Where children are looked for: a document means its root element.
Node* ChildScope(XNode* x) {
  Node* n = AsNode(x);
  if (!n) return nullptr;
  if (n->kind == XN_DOCUMENT) return RootOf(n);
  return n->kind == XN_ELEMENT ? n : nullptr;
}

// Looks at direct children, not deeper ones, and returns the first match in document order. Names
// are compared byte for byte, so case counts.
Node* FindElement(Node* scope, const char* name) {
  if (!scope || !name) return nullptr;
  for (Node* c = scope->first; c; c = c->next)
    if (c->kind == XN_ELEMENT && c->name == name) return c;
  return nullptr;
}

// Bytes from 0x80 up are accepted without decoding, which lets UTF-8 names through. The argument
// is unsigned because a signed char would make those bytes negative.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Null is refused, and so is an empty name, because its terminator is not a name start.
bool IsName(const char* s) {
  if (!s || !IsNameStart(static_cast<unsigned char>(*s))) return false;
  for (++s; *s; ++s)
    if (!IsNameChar(static_cast<unsigned char>(*s))) return false;
  return true;
}

// Expects a code point up to 0x10FFFF, which Unescape checks. For example 0xE9 takes the two-byte
// branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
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
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the five entities and character references; anything else that
// starts with '&' is kept as it stands.
std::string Unescape(const char* p, const char* end) {
  std::string out;
  out.reserve(static_cast<size_t>(end - p));
  while (p < end) {
    if (*p != '&') {
      out += *p++;
      continue;
    }
    const char* semi = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
    // Without a semicolon within 12 bytes the '&' is plain text. The longest plain hex reference,
    // &#x10FFFF;, has its semicolon at offset 9 and fits.
    if (!semi || semi - p > 12) {
      out += *p++;
      continue;
    }
    std::string ref(p + 1, semi);
    const char* rep = nullptr;
    if (ref == "lt") rep = "<";
    else if (ref == "gt") rep = ">";
    else if (ref == "amp") rep = "&";
    else if (ref == "quot") rep = "\"";
    else if (ref == "apos") rep = "'";
    if (rep) {
      out += rep;
      p = semi + 1;
      continue;
    }
    if (ref.size() >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      const char* digits = ref.c_str() + (hex ? 2 : 1);
      char* stop = nullptr;
      unsigned long cp = *digits ? std::strtoul(digits, &stop, hex ? 16 : 10) : 0;
      // The digits must run up to the semicolon, and zero, surrogates and values above 0x10FFFF
      // are refused. A refused reference falls through and stays in the text as written.
      if (stop && *stop == 0 && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        AppendUtf8(out, cp);
        p = semi + 1;
        continue;
      }
    }
    // Copies just the '&'; the characters after it go through the loop as usual.
    out += *p++;
  }
  return out;
}

// Makes one forward pass over a buffer it does not own, which must outlive Parse. The first error
// returns null, and the unique_ptr then frees the partly built document.
class Parser {
 public:
  Parser(const char* text, size_t len) : p_(text), end_(text + len) {}

  Document* Parse() {
    auto doc = std::make_unique<Document>();
    // The mark is remembered for Serialize. It must be skipped here, since its bytes would
    // otherwise count as text outside the root.
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
      doc->bom = true;
      p_ += 3;
    }
    // The innermost open element, or the document itself outside the root. Following parent links
    // replaces recursion, so nesting depth costs no stack.
    Node* cur = doc.get();
    bool rootSeen = false;
    while (p_ < end_) {
      if (*p_ != '<') {
        const char* start = p_;
        while (p_ < end_ && *p_ != '<') ++p_;
        if (cur == doc.get()) {
          for (const char* q = start; q < p_; ++q)
            if (!IsSpace(*q)) return nullptr;  // text outside the root
        }
        // Whitespace is kept as a text node too, even outside the root, so that line breaks and
        // indentation survive a save.
        Node* t = doc->make(XN_TEXT);
        t->value = Unescape(start, p_);
        AppendTo(cur, t);
        continue;
      }
      // The special markers are tested before the plain start tag in the last branch. An unknown
      // "<!" form ends up there and fails, because '!' cannot start a name.
      if (Starts("<!--")) {
        // The search starts after the opening marker, so its own dashes cannot serve as the end:
        // "<!-->" is not a complete comment.
        const char* e = Find(p_ + 4, "-->");
        if (!e) return nullptr;
        Node* c = doc->make(XN_COMMENT);
        c->value.assign(p_ + 4, e);
        AppendTo(cur, c);
        p_ = e + 3;
      } else if (Starts("<![CDATA[")) {
        if (cur == doc.get()) return nullptr;
        const char* e = Find(p_ + 9, "]]>");
        if (!e) return nullptr;
        Node* c = doc->make(XN_CDATA);
        c->value.assign(p_ + 9, e);
        AppendTo(cur, c);
        p_ = e + 3;
      } else if (Starts("<!DOCTYPE")) {
        if (cur != doc.get() || rootSeen) return nullptr;
        const char* q = p_ + 9;
        // A '>' inside the bracketed subset does not end the DOCTYPE. In <!DOCTYPE a [<!ELEMENT a
        // ANY>]> the first '>' is met at depth 1 and passed, the second at depth 0 ends it.
        int depth = 0;
        while (q < end_ && (*q != '>' || depth > 0)) {
          if (*q == '[') ++depth;
          if (*q == ']') --depth;
          ++q;
        }
        if (q >= end_) return nullptr;
        Node* d = doc->make(XN_DOCTYPE);
        d->value.assign(p_ + 9, q);
        AppendTo(cur, d);
        p_ = q + 1;
      } else if (Starts("<?")) {
        const char* e = Find(p_ + 2, "?>");
        if (!e) return nullptr;
        const char* q = p_ + 2;
        const char* nameEnd = q;
        while (nameEnd < e && IsNameChar(static_cast<unsigned char>(*nameEnd))) ++nameEnd;
        if (nameEnd == q) return nullptr;
        Node* pi = doc->make(XN_PI);
        pi->name.assign(q, nameEnd);
        // The value keeps the space after the name, so Serialize can join the two unchanged. An
        // XML declaration takes this path as well and becomes a node named "xml".
        pi->value.assign(nameEnd, e);
        AppendTo(cur, pi);
        p_ = e + 2;
      } else if (Starts("</")) {
        p_ += 2;
        std::string name;
        if (!ReadName(name)) return nullptr;
        SkipSpace();
        if (p_ >= end_ || *p_ != '>') return nullptr;
        ++p_;
        // An end tag must match the innermost open element, so crossed tags such as <a><b></a></b>
        // fail here. With no element open, it is an error too.
        if (cur == doc.get() || cur->name != name) return nullptr;
        cur = cur->parent;
      } else {
        ++p_;
        if (cur == doc.get() && rootSeen) return nullptr;  // a second root
        Node* e = doc->make(XN_ELEMENT);
        if (!ReadName(e->name)) return nullptr;
        for (;;) {
          bool spaced = SkipSpace();
          if (p_ >= end_) return nullptr;
          if (*p_ == '>' || *p_ == '/') break;
          // Attributes need whitespace before them, so a="1"b="2" is refused. The check comes
          // after the test for the tag's end, where no space is needed.
          if (!spaced) return nullptr;
          std::string an;
          if (!ReadName(an)) return nullptr;
          SkipSpace();
          if (p_ >= end_ || *p_ != '=') return nullptr;
          ++p_;
          SkipSpace();
          if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return nullptr;
          char quote = *p_++;
          const char* vs = p_;
          while (p_ < end_ && *p_ != quote) {
            if (*p_ == '<') return nullptr;
            ++p_;
          }
          if (p_ >= end_) return nullptr;
          for (auto& a : e->attrs)
            if (a.first == an) return nullptr;  // duplicate attribute
          // The duplicate check above must come first, as this moves the name out of an.
          e->attrs.emplace_back(std::move(an), Unescape(vs, p_));
          ++p_;
        }
        if (cur == doc.get()) rootSeen = true;
        AppendTo(cur, e);
        if (*p_ == '/') {
          ++p_;
          if (p_ >= end_ || *p_ != '>') return nullptr;
          ++p_;
        } else {
          ++p_;
          // Set even if no child follows; this is what tells <a></a> from <a/>.
          e->selfClosing = false;
          cur = e;
        }
      }
    }
    // If cur is not the document, an element was left open. Empty input and input with just
    // comments fail for want of a root.
    if (cur != doc.get() || !rootSeen) return nullptr;
    // Ownership passes to the caller, who ends it with XN_FreeDocument.
    return doc.release();
  }

 private:
  bool Starts(const char* s) const {
    size_t n = std::strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  // The bound q + n <= end_ keeps the comparison inside the buffer, which need not end in a zero.
  const char* Find(const char* from, const char* s) const {
    size_t n = std::strlen(s);
    for (const char* q = from; q + n <= end_; ++q)
      if (std::memcmp(q, s, n) == 0) return q;
    return nullptr;
  }
  // Reports whether anything was skipped, which Parse uses to demand space between attributes.
  bool SkipSpace() {
    const char* s = p_;
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    return p_ != s;
  }
  // On failure neither the position nor out changes.
  bool ReadName(std::string& out) {
    if (p_ >= end_ || !IsNameStart(static_cast<unsigned char>(*p_))) return false;
    const char* s = p_;
    while (p_ < end_ && IsNameChar(static_cast<unsigned char>(*p_))) ++p_;
    out.assign(s, p_);
    return true;
  }

  const char* p_;
  const char* end_;
};

// Escaping '>' as well keeps the sequence "]]>", which XML forbids in plain text, out of the
// output.
void EscapeText(std::string& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// Tab and line breaks become references because an XML reader turns raw ones in attributes into
// spaces. Just the double quote needs escaping, as Serialize writes values in double quotes
// whichever kind the source had.
void EscapeAttr(std::string& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// Iterative, so deep documents cannot exhaust the stack.
void Serialize(const Document* doc, std::string& out) {
  if (doc->bom) out += "\xEF\xBB\xBF";
  const Node* n = doc->first;
  while (n) {
    bool descend = false;
    switch (n->kind) {
      case XN_ELEMENT:
        out += '<';
        out += n->name;
        for (const auto& a : n->attrs) {
          out += ' ';
          out += a.first;
          out += "=\"";
          EscapeAttr(out, a.second);
          out += '"';
        }
        if (!n->first && n->selfClosing) {
          out += "/>";
        } else {
          out += '>';
          descend = n->first != nullptr;
          if (!descend) out += "</" + n->name + ">";
        }
        break;
      case XN_TEXT: EscapeText(out, n->value); break;
      case XN_CDATA: out += "<![CDATA[" + n->value + "]]>"; break;
      case XN_COMMENT: out += "<!--" + n->value + "-->"; break;
      case XN_PI: out += "<?" + n->name + n->value + "?>"; break;
      case XN_DOCTYPE: out += "<!DOCTYPE" + n->value + ">"; break;
      default: break;
    }
    if (descend) {
      n = n->first;
      continue;
    }
    // After the last sibling, climb and close each parent until one has a next sibling. Reaching
    // the document means all is written.
    while (n && !n->next) {
      n = n->parent;
      if (!n || n == doc) return;
      out += "</" + n->name + ">";
    }
    if (n) n = n->next;
  }
}

// Converts from the system's ANSI code page. An empty result stands for null, empty or
// unconvertible input. The length of -1 makes the count include the terminator, which the final
// resize removes.
std::wstring WidePath(const char* path) {
  if (!path || !*path) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, &w[0], n) <= 0) return std::wstring();
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

// Closes the handle on every way out, exceptions included. Copying is disabled because two owners
// would close the same handle twice.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE x) : h(x) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void Close() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

const DWORD kMaxFile = 64u * 1024u * 1024u;

bool ReadWholeFile(const std::wstring& path, std::string& out) {
  // The wide sharing flags let the file be read while other programs have it open for writing or
  // deletion.
  Handle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (f.h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // The size limit also keeps the later casts to size_t and DWORD from losing bits.
  if (!GetFileSizeEx(f.h, &size) || size.QuadPart > kMaxFile) return false;
  out.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    if (!ReadFile(f.h, &out[done], static_cast<DWORD>(out.size() - done), &got, nullptr)) return false;
    // The file may have become shorter since its size was taken; out is then cut to what was read.
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return true;
}

bool WriteAll(HANDLE h, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // Pieces of at most 1 MiB keep the count within a DWORD. A write that puts nothing counts as
    // failure, or the loop would not end.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(h, data.data() + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Writes the whole text to a temporary file and then moves it over the target, so a failed write
// leaves the old file as it was. Returns 0 on success and -1 on failure.
int SaveDocument(const Document* doc, const std::wstring& path) {
  // A read-only file is refused as Windows refuses to replace it.
  DWORD attrs = GetFileAttributesW(path.c_str());
  // The invalid value has all bits set and would look read-only, so it is ruled out first. A
  // target that does not exist yet is allowed.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return -1;
  std::string data;
  Serialize(doc, data);
  size_t cut = path.find_last_of(L"\\/");
  // The temporary file goes in the target's own directory, because this move is not allowed to
  // copy across volumes. A path without a separator uses the current directory.
  std::wstring dir = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
  if (dir.empty()) dir = path.substr(0, 1);  // "\file" means the drive root
  wchar_t tmp[MAX_PATH + 16];
  // With 0 as the number, the call also creates the file, so the open below overwrites it and a
  // failure must delete it.
  if (!GetTempFileNameW(dir.c_str(), L"xn", 0, tmp)) return -1;
  bool ok = false;
  {
    // This scope closes the file before the move; it is opened without sharing, and an open handle
    // would block the rename. The flush puts the data on disk before the name changes.
    Handle f(CreateFileW(tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = f.h != INVALID_HANDLE_VALUE && WriteAll(f.h, data) && FlushFileBuffers(f.h);
  }
  if (ok) ok = MoveFileExW(tmp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    DeleteFileW(tmp);
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

// Returns null for an unreadable, too large or malformed file alike. The catch keeps C++
// exceptions from crossing the C interface, as in the other functions here that allocate.
XNode* XN_LoadFile(const char* path) {
  try {
    std::wstring w = WidePath(path);
    std::string data;
    if (w.empty() || !ReadWholeFile(w, data)) return nullptr;
    return Parser(data.data(), data.size()).Parse();
  } catch (...) {
    return nullptr;
  }
}

XNode* XN_GetRoot(XNode* doc) {
  Node* n = AsNode(doc);
  if (!n || n->kind != XN_DOCUMENT) return nullptr;
  return RootOf(n);
}

XNode* XN_FindChild(XNode* docOrNode, const char* name) { return FindElement(ChildScope(docOrNode), name); }

// Null means there is no such child, while a child without text gives an empty string.
const char* XN_GetChildText(XNode* docOrNode, const char* name) {
  Node* e = FindElement(ChildScope(docOrNode), name);
  if (!e) return nullptr;
  const char* t = XN_GetText(e);
  return t ? t : "";
}

// The pointer leads into the node's own attribute storage, so a later XN_SetAttr on this node can
// make it invalid.
const char* XN_GetAttr(XNode* node, const char* name) {
  Node* n = AsNode(node);
  if (!n || !name || n->kind != XN_ELEMENT) return nullptr;
  for (const auto& a : n->attrs)
    if (a.first == name) return a.second.c_str();
  return nullptr;
}

// For a document this is the first top-level node, perhaps a comment or DOCTYPE, not the root's
// first child as XN_FindChild would search.
XNode* XN_FirstChild(XNode* node) {
  Node* n = AsNode(node);
  return n ? n->first : nullptr;
}

// Also works on a node just removed, since XN_RemoveNode leaves next set; a loop can remove the
// current node and still move on.
XNode* XN_NextSibling(XNode* node) {
  Node* n = AsNode(node);
  return n ? n->next : nullptr;
}

// An element's text joins its direct text and CDATA children and leaves out nested elements:
// <a>x<b>y</b>z</a> gives "xz". With no such child the result is null.
const char* XN_GetText(XNode* node) {
  Node* n = AsNode(node);
  if (!n) return nullptr;
  switch (n->kind) {
    case XN_TEXT:
    case XN_CDATA:
    case XN_COMMENT:
    case XN_PI:
    case XN_DOCTYPE:
      return n->value.c_str();
    case XN_ELEMENT: {
      try {
        bool any = false;
        std::string t;
        for (Node* c = n->first; c; c = c->next) {
          if (c->kind == XN_TEXT || c->kind == XN_CDATA) {
            t += c->value;
            any = true;
          }
        }
        if (!any) return nullptr;
        std::lock_guard<std::mutex> lock(n->doc->textLock);
        // An unchanged text reuses the stored string, so repeated reads do not use more memory. A
        // changed one gets a new string, and the old one stays for callers who still hold it.
        if (n->text == nullptr || *n->text != t) {
          n->doc->texts.push_back(std::make_unique<const std::string>(std::move(t)));
          n->text = n->doc->texts.back().get();
        }
        return n->text->c_str();
      } catch (...) {
        return nullptr;
      }
    }
    default:
      return nullptr;
  }
}

// Given a document, it appends to the root, or makes the new element the root if there is none.
// The name is checked because Serialize writes names without escaping.
XNode* XN_AppendChild(XNode* docOrNode, const char* name) {
  Node* n = AsNode(docOrNode);
  if (!n || !IsName(name)) return nullptr;
  try {
    Node* parent = n;
    if (n->kind == XN_DOCUMENT) {
      Node* root = RootOf(n);
      if (root) parent = root;
    } else if (n->kind != XN_ELEMENT) {
      return nullptr;
    }
    Node* e = n->doc->make(XN_ELEMENT);
    e->name = name;
    AppendTo(parent, e);
    return e;
  } catch (...) {
    return nullptr;
  }
}

// Unlinks the node with its whole subtree, which stays readable until the document is freed. A
// document has no parent and gives -1.
int XN_RemoveNode(XNode* node) {
  Node* n = AsNode(node);
  if (!n || !n->parent) return -1;
  Node* p = n->parent;
  if (n->prev)
    n->prev->next = n->next;
  else
    p->first = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    p->last = n->prev;
  // With no parent left, removing the same node again returns -1 instead of disturbing the list.
  n->parent = nullptr;
  n->prev = nullptr;  // next is kept: see the header
  return 0;
}

// Replaces an existing value in place, so attribute order is kept; a new name goes at the end. The
// value is stored unescaped, and Serialize escapes it.
int XN_SetAttr(XNode* node, const char* name, const char* value) {
  Node* n = AsNode(node);
  if (!n || n->kind != XN_ELEMENT || !IsName(name) || !value) return -1;
  try {
    for (auto& a : n->attrs) {
      if (a.first == name) {
        a.second = value;
        return 0;
      }
    }
    n->attrs.emplace_back(name, value);
    return 0;
  } catch (...) {
    return -1;
  }
}

// Any node will do as the handle: the whole document it belongs to is saved, not just that node's
// subtree.
int XN_SaveFile(const char* path, XNode* doc) {
  Node* n = AsNode(doc);
  if (!n) return -1;
  try {
    std::wstring w = WidePath(path);
    if (w.empty()) return -1;
    return SaveDocument(n->doc, w);
  } catch (...) {
    return -1;
  }
}

XNode* XN_ParseText(const char* text, int length) {
  if (!text || length <= 0) return nullptr;
  try {
    const void* zero = std::memchr(text, 0, static_cast<size_t>(length));
    // Text ends at the first zero byte or at length, whichever comes first. Thus "<a/>" in a
    // zero-filled buffer of 6 bytes is parsed as 4.
    size_t len = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(length);
    return Parser(text, len).Parse();
  } catch (...) {
    return nullptr;
  }
}

// Ignores null and handles that are not documents. All node handles and texts obtained from the
// document become invalid.
void XN_FreeDocument(XNode* doc) {
  Node* n = AsNode(doc);
  if (!n || n->kind != XN_DOCUMENT || n->doc != n) return;
  delete static_cast<Document*>(n);
}

// The whole text must be one decimal number, with space allowed around it: " 42 " gives 42, while
// "42x" and blank text give the default.
int XN_TextToInt(const char* text, int defaultValue) {
  if (!text) return defaultValue;
  const char* p = text;
  while (IsSpace(*p)) ++p;
  if (!*p) return defaultValue;
  char* stop = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old value must be reset first.
  // Parsing as long long lets 3000000000 be seen as too large for int, giving the default.
  errno = 0;
  long long v = std::strtoll(p, &stop, 10);
  if (stop == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return defaultValue;
  while (IsSpace(*stop)) ++stop;
  return *stop ? defaultValue : static_cast<int>(v);
}

}  // extern "C"
