// LIBXMLNODE.dll: a small XML node library imported by ordinal (see
// libxmlnode.def). Documents and nodes share one handle type; every call
// accepts a null handle and then gives null (or -1).
//
// Texts are bytes: the library neither converts nor checks encodings, so a
// name or value comes back exactly as it stood in the file (entities and
// character references decoded) and is written back escaped only where XML
// needs it. An element's text (ordinals 43, 56) belongs to the document and
// stays valid for the document's life; other returned texts belong to the
// node and stay valid until the node's text or attribute is changed.
//
// Threads: calls that only read (every ordinal but 27, 39, 44) may run on
// several threads at once on one document; a call that changes a document
// needs it to itself. Different documents are independent.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifdef LIBXMLNODE_BUILD
#define XN_API __declspec(dllexport)
#else
#define XN_API __declspec(dllimport)
#endif

// Node kinds; children walks look at element nodes (kind 0) only.
enum XNodeKind {
  XN_ELEMENT = 0,
  XN_TEXT = 1,
  XN_CDATA = 2,
  XN_COMMENT = 3,
  XN_PI = 4,       // processing instruction, also the <?xml ...?> declaration
  XN_DOCTYPE = 5,
  XN_DOCUMENT = 9
};

// Every handle points at this header; the rest of the node is private.
typedef struct XNode {
  int kind;
} XNode;

// Ordinal 33: loads the file (ANSI path); a document, null on failure.
XN_API XNode* XN_LoadFile(const char* path);
// Ordinal 55: the document's root element; null when there is none.
XN_API XNode* XN_GetRoot(XNode* doc);
// Ordinal 42: the first child element named `name` (of the root for a document).
XN_API XNode* XN_FindChild(XNode* docOrNode, const char* name);
// Ordinal 43: the text of the first child element named `name` (of the root for
// a document); null when absent, "" for an element without text.
XN_API const char* XN_GetChildText(XNode* docOrNode, const char* name);
// Ordinal 45: the attribute's value; null when absent.
XN_API const char* XN_GetAttr(XNode* node, const char* name);
// Ordinal 50: the first child node of any kind; null when none.
XN_API XNode* XN_FirstChild(XNode* node);
// Ordinal 52: the next sibling; null at the end. A removed node keeps its old
// next sibling, so "remove, then next" walks on.
XN_API XNode* XN_NextSibling(XNode* node);
// Ordinal 56: the node's text (for an element: its direct text and CDATA
// children joined); null when none.
XN_API const char* XN_GetText(XNode* node);
// Ordinal 27: appends a new child element (to the root for a document; a
// document without root gets it as root); null for a null parent or a name
// that is not an XML name.
XN_API XNode* XN_AppendChild(XNode* docOrNode, const char* name);
// Ordinal 39: detaches the node from its parent; 0, or -1 for null or a node
// without parent. The node's memory stays with its document.
XN_API int XN_RemoveNode(XNode* node);
// Ordinal 44: sets (adds or replaces) an attribute of an element; 0 or -1.
XN_API int XN_SetAttr(XNode* node, const char* name, const char* value);
// Ordinal 64: writes the document to `path` (ANSI) through a temporary file in
// the same folder that then replaces the old file; 0, or -1 on failure (the old
// file is then untouched).
XN_API int XN_SaveFile(const char* path, XNode* doc);
// Ordinal 32: parses `length` bytes of XML text (up to the first zero byte); a
// document, null when the text is not well-formed.
XN_API XNode* XN_ParseText(const char* text, int length);
// Ordinal 34: frees a document that XN_LoadFile or XN_ParseText gave, with
// all its nodes and texts; a null handle or a node that is not a document is
// left alone. No handle or text of the document may be used afterwards.
XN_API void XN_FreeDocument(XNode* doc);
// Ordinal 72: the decimal integer of the text (spaces around allowed), or
// `defaultValue` when the text is null, not a number or out of range.
XN_API int XN_TextToInt(const char* text, int defaultValue);

#ifdef __cplusplus
}
#endif
