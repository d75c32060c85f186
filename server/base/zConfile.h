#ifndef OSTREL_ZCONFILE_H
#define OSTREL_ZCONFILE_H

#include <string>

#include "zXMLParser.h"

// Reader of the XML configuration file (root "Ostrel"): the "global"
// section goes into Ostrel::global, the program's own section to
// parseYour(). One object per reading, on the main thread (start-up and
// reloads); the global map may be read by other threads meanwhile.
class zConfile
{
	public:
		explicit zConfile(const char* confile);
		virtual ~zConfile();
		zConfile(const zConfile&) = delete;
		zConfile& operator=(const zConfile&) = delete;

		// False for an unreadable file or another root; a missing program
		// section only warns. Otherwise the result of parseYour().
		bool parse(const char* name);

		// The program's reader of its own section.
		virtual bool parseYour(const xmlNodePtr node) = 0;

		// Reads the children of a "global" element; always true.
		bool globalParse(const xmlNodePtr node);
		// "superserver": its text to "server", its attribute port to "port"
		// ("10000" when absent); false when it has no text.
		bool parseSuperServer(const xmlNodePtr node);
		// One element's text (at most 127 bytes) under its name; an element
		// named "mysql" with encode="yes" is decoded. False when the element
		// has no text or its text cannot be converted (nothing stored).
		bool parseNormal(const xmlNodePtr node);

	protected:
		// value decoded when the element has encode="yes"; as it is otherwise.
		std::string decodedValue(const xmlNodePtr node, const std::string& value);

		zXMLParser parser;
		std::string confile;
};

#endif
