#ifndef OSTREL_ZXMLPARSER_H
#define OSTREL_ZXMLPARSER_H

#include <string>

#include <libxml/tree.h>

#include "zNoncopyable.h"

// Holder of one libxml2 document. Texts handed out (attributes, contents,
// dumps) are converted from UTF-8 into the encoding the document declares;
// a document without a declared encoding hands them out as UTF-8.
// Writes no log lines: every failure is reported by the result, and readers
// leave their destination untouched on a false result. Nodes belong to the
// document. A parser belongs to one thread at a time.
class zXMLParser : public zNoncopyable
{
	public:
		zXMLParser();
		~zXMLParser();

		bool initFile(const char* path);
		bool initFile(const std::string& path) { return initFile(path.c_str()); }
		bool initStr(const char* text);
		bool initStr(const std::string& text) { return initStr(text.c_str()); }
		// A new empty document, XML version 1.0.
		bool init();
		void final();

		// The whole document; a null encoding means the declared one.
		std::string& dump(std::string& out, bool format = false, const char* encoding = nullptr);
		// One element, indented, in the declared encoding; with head an XML
		// declaration precedes it.
		std::string& dump(xmlNodePtr node, std::string& out, bool head = true);

		xmlNodePtr getRootNode(const char* name);
		xmlNodePtr getChildNode(const xmlNodePtr parent, const char* name);
		xmlNodePtr getNextNode(const xmlNodePtr node, const char* name);
		unsigned int getChildNodeNum(const xmlNodePtr parent, const char* name);

		xmlNodePtr newRootNode(const char* name);
		xmlNodePtr newChildNode(const xmlNodePtr parent, const char* name, const char* content);
		bool newNodeProp(const xmlNodePtr node, const char* name, const char* value);

		// Integers of size 1, 2, 4 (atoi, low bits kept) or 8 (atoll).
		bool getNodePropNum(const xmlNodePtr node, const char* name, void* out, int size);
		// size is the whole buffer: at most size - 1 bytes and a NUL.
		// False also when the text cannot be converted (out unchanged).
		bool getNodePropStr(const xmlNodePtr node, const char* name, void* out, int size);
		bool getNodePropStr(const xmlNodePtr node, const char* name, std::string& out);
		// The first text child of node.
		bool getNodeContentNum(const xmlNodePtr node, void* out, int size);
		bool getNodeContentStr(const xmlNodePtr node, void* out, int size);
		bool getNodeContentStr(const xmlNodePtr node, std::string& out);

		// The converted text (free with delete[]), or null when it cannot be
		// converted. Null from or to: copied unconverted.
		static unsigned char* charConv(const unsigned char* in, const char* from, const char* to);

	private:
		// The encoding the document declares, or null.
		const char* encoding() const;
		// The converted text of a UTF-8 value; false when it cannot be converted.
		bool convert(const xmlChar* value, std::string& out) const;
		static xmlNodePtr firstText(const xmlNodePtr node);

		xmlDocPtr doc;  // owned
};

#endif
