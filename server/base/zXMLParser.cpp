/*
 * Loads, builds, searches and prints an XML tree through libxml2, which keeps its text in UTF-8.
 * Strings read from attributes or contents pass through convert() and charConv() to reach the
 * document's declared encoding, while numbers are parsed straight from the UTF-8 text. One of the
 * init calls must succeed before there is a tree to work on. Each init call and final() free the
 * previous tree, so node pointers taken from it must not be used afterwards.
 */
#include "zXMLParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include <libxml/parser.h>

namespace
{
	void finalLibXML2() { xmlCleanupParser(); }

	// The static object below initialises libxml2 during static initialisation and registers its
	// cleanup for process exit, so parsers need no setup call.
	struct LibXML2Cleanup
	{
		LibXML2Cleanup()
		{
			xmlInitParser();
			atexit(finalLibXML2);
		}
	} libxml2Cleanup;

	// Stores through a pointer of exactly the given width, so out must point to an integer of that
	// size. Narrowing keeps the low bits: "300" stored with size 1 gives 44.
	bool storeNum(const char* text, void* out, int size)
	{
		switch (size)
		{
			case 1:
				*static_cast<uint8_t*>(out) = static_cast<uint8_t>(atoi(text));
				return true;
			case 2:
				*static_cast<uint16_t*>(out) = static_cast<uint16_t>(atoi(text));
				return true;
			case 4:
				*static_cast<uint32_t*>(out) = static_cast<uint32_t>(atoi(text));
				return true;
			case 8:
				*static_cast<uint64_t*>(out) = static_cast<uint64_t>(atoll(text));
				return true;
			default:
				return false;
		}
	}

	// Needs size to be at least 1, which the callers check. Zeroing first supplies the terminator
	// and clears old bytes: "abcdef" with size 4 leaves "abc" and a NUL.
	void copyBounded(const std::string& text, void* out, int size)
	{
		memset(out, 0, static_cast<size_t>(size));
		size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
		memcpy(out, text.data(), n);
	}

	bool sameName(const xmlNodePtr node, const char* name)
	{
		return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
	}
}

zXMLParser::zXMLParser() : doc(nullptr) {}

zXMLParser::~zXMLParser() { final(); }

bool zXMLParser::initFile(const char* path)
{
	// The old document goes even if the new load fails, so a false result leaves the parser empty.
	final();
	if (!path)
		return false;
	doc = xmlParseFile(path);
	return doc != nullptr;
}

bool zXMLParser::initStr(const char* text)
{
	final();
	if (!text)
		return false;
	doc = xmlParseDoc(reinterpret_cast<const xmlChar*>(text));
	return doc != nullptr;
}

bool zXMLParser::init()
{
	final();
	doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
	return doc != nullptr;
}

void zXMLParser::final()
{
	if (doc)
	{
		xmlFreeDoc(doc);
		doc = nullptr;
	}
}

const char* zXMLParser::encoding() const
{
	return doc && doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : nullptr;
}

bool zXMLParser::convert(const xmlChar* value, std::string& out) const
{
	// With no declared encoding the target is null and charConv() returns a plain copy. The result
	// is an array from new[], hence the delete[] once the string has its own copy.
	unsigned char* conv = charConv(value, "UTF-8", encoding());
	if (!conv)
		return false;
	out = reinterpret_cast<char*>(conv);
	delete[] conv;
	return true;
}

std::string& zXMLParser::dump(std::string& out, bool format, const char* enc)
{
	if (!doc)
		return out;
	xmlChar* mem = nullptr;
	int size = 0;
	const char* target = enc ? enc : (encoding() ? encoding() : "UTF-8");
	// libxml2 allocates the output and sets mem, which must go back through xmlFree(). If nothing
	// is produced, out keeps its former text.
	xmlDocDumpFormatMemoryEnc(doc, &mem, &size, target, format ? 1 : 0);
	if (mem && size > 0)
		out.assign(reinterpret_cast<char*>(mem), static_cast<size_t>(size));
	if (mem)
		xmlFree(mem);
	return out;
}

std::string& zXMLParser::dump(xmlNodePtr node, std::string& out, bool head)
{
	if (!doc || !node)
		return out;
	xmlBufferPtr buf = xmlBufferCreate();
	if (!buf)
		return out;
	// A node dump is UTF-8 whatever the document declares, so it is converted before the
	// declaration naming the target encoding is put in front. A failed conversion leaves out as it
	// was.
	if (xmlNodeDump(buf, doc, node, 1, 1) > 0)
	{
		std::string text;
		if (convert(xmlBufferContent(buf), text))
		{
			if (head)
				out = std::string("<?xml version=\"1.0\" encoding=\"")
					+ (encoding() ? encoding() : "UTF-8") + "\"?>" + text;
			else
				out = text;
		}
	}
	xmlBufferFree(buf);
	return out;
}

xmlNodePtr zXMLParser::getRootNode(const char* name)
{
	if (!doc)
		return nullptr;
	xmlNodePtr node = xmlDocGetRootElement(doc);
	if (!name)
		return node;
	// The search begins at the root element and follows its siblings; it does not descend into
	// children.
	for (; node; node = node->next)
		if (sameName(node, name))
			return node;
	return nullptr;
}

xmlNodePtr zXMLParser::getChildNode(const xmlNodePtr parent, const char* name)
{
	if (!parent)
		return nullptr;
	for (xmlNodePtr node = parent->children; node; node = node->next)
	{
		// Without a name, text nodes such as the whitespace between elements are skipped, but a
		// comment node still matches. getNextNode() and getChildNodeNum() use the same test, so a
		// walk and a count agree.
		if (name ? sameName(node, name) : !xmlNodeIsText(node))
			return node;
	}
	return nullptr;
}

xmlNodePtr zXMLParser::getNextNode(const xmlNodePtr node, const char* name)
{
	if (!node)
		return nullptr;
	for (xmlNodePtr n = node->next; n; n = n->next)
	{
		if (name ? sameName(n, name) : !xmlNodeIsText(n))
			return n;
	}
	return nullptr;
}

unsigned int zXMLParser::getChildNodeNum(const xmlNodePtr parent, const char* name)
{
	unsigned int count = 0;
	if (!parent)
		return 0;
	for (xmlNodePtr node = parent->children; node; node = node->next)
	{
		if (name ? sameName(node, name) : !xmlNodeIsText(node))
			++count;
	}
	return count;
}

xmlNodePtr zXMLParser::newRootNode(const char* name)
{
	if (!doc || !name)
		return nullptr;
	xmlNodePtr node = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name));
	if (!node)
		return nullptr;
	xmlDocSetRootElement(doc, node);
	return node;
}

xmlNodePtr zXMLParser::newChildNode(const xmlNodePtr parent, const char* name, const char* content)
{
	if (!parent || !name)
		return nullptr;
	// libxml2 reads content as XML text with entity references, so a literal ampersand must arrive
	// escaped as &amp;. A null content makes an empty element.
	return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar*>(name),
			reinterpret_cast<const xmlChar*>(content));
}

bool zXMLParser::newNodeProp(const xmlNodePtr node, const char* name, const char* value)
{
	if (!node || !name)
		return false;
	return xmlNewProp(node, reinterpret_cast<const xmlChar*>(name),
			reinterpret_cast<const xmlChar*>(value)) != nullptr;
}

bool zXMLParser::getNodePropNum(const xmlNodePtr node, const char* name, void* out, int size)
{
	if (!node || !name || !out)
		return false;
	if (size != 1 && size != 2 && size != 4 && size != 8)
		return false;
	// xmlGetProp() returns a fresh copy that the caller must release, unlike the text node
	// contents used further down, which stay owned by the tree.
	xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
	if (!value)
		return false;
	bool ok = storeNum(reinterpret_cast<const char*>(value), out, size);
	xmlFree(value);
	return ok;
}

bool zXMLParser::getNodePropStr(const xmlNodePtr node, const char* name, void* out, int size)
{
	if (!node || !name || !out || size < 1)
		return false;
	std::string text;
	// Reading into a string first means the caller's buffer is not cleared until the value is
	// known to exist and to convert.
	if (!getNodePropStr(node, name, text))
		return false;
	copyBounded(text, out, size);
	return true;
}

bool zXMLParser::getNodePropStr(const xmlNodePtr node, const char* name, std::string& out)
{
	if (!node || !name)
		return false;
	xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
	if (!value)
		return false;
	std::string text;
	bool ok = convert(value, text);
	xmlFree(value);
	if (ok)
		out = text;
	return ok;
}

xmlNodePtr zXMLParser::firstText(const xmlNodePtr node)
{
	// libxml2 gives text nodes the name "text". Only the first one is used: for <a>x<b/>y</a> the
	// result is "x", and the part after the child is not joined on.
	for (xmlNodePtr child = node->children; child; child = child->next)
		if (xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>("text")) == 0)
			return child;
	return nullptr;
}

bool zXMLParser::getNodeContentNum(const xmlNodePtr node, void* out, int size)
{
	if (!node || !out)
		return false;
	if (size != 1 && size != 2 && size != 4 && size != 8)
		return false;
	xmlNodePtr text = firstText(node);
	if (!text || !text->content)
		return false;
	return storeNum(reinterpret_cast<const char*>(text->content), out, size);
}

bool zXMLParser::getNodeContentStr(const xmlNodePtr node, void* out, int size)
{
	if (!node || !out || size < 1)
		return false;
	std::string text;
	if (!getNodeContentStr(node, text))
		return false;
	copyBounded(text, out, size);
	return true;
}

bool zXMLParser::getNodeContentStr(const xmlNodePtr node, std::string& out)
{
	if (!node)
		return false;
	xmlNodePtr text = firstText(node);
	if (!text || !text->content)
		return false;
	std::string conv;
	if (!convert(text->content, conv))
		return false;
	out = conv;
	return true;
}

// Converts into a zeroed buffer of twice the input length plus one, so the result ends in a NUL.
// Four input bytes leave room for eight output bytes; a conversion needing more fails and returns
// null instead of a shortened text.
unsigned char* zXMLParser::charConv(const unsigned char* in, const char* from, const char* to)
{
	if (!in)
		return nullptr;
	size_t n = strlen(reinterpret_cast<const char*>(in));
	unsigned char* buf = new unsigned char[2 * n + 1];
	memset(buf, 0, 2 * n + 1);
	if (!from || !to)
	{
		memcpy(buf, in, n);
		return buf;
	}
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1))
	{
		delete[] buf;
		return nullptr;
	}
	// iconv() takes a non-const input pointer but only advances it; the input bytes are not
	// written.
	char* inp = const_cast<char*>(reinterpret_cast<const char*>(in));
	size_t inleft = n;
	char* outp = reinterpret_cast<char*>(buf);
	size_t outleft = 2 * n;
	size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
	// A bad sequence, a character the target lacks or a full buffer ends the conversion early, and
	// the partial output is discarded.
	if (rc == static_cast<size_t>(-1) || inleft != 0)
	{
		delete[] buf;
		buf = nullptr;
	}
	iconv_close(cd);
	return buf;
}
