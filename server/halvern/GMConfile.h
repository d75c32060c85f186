// Reader of the program's own section "Halvern" of configGM.xml.
// One object per reading, on the main thread (start-up and reloads).
#pragma once

#include "IPContainer.h"
#include "zConfile.h"

class GMConfile : public zConfile
{
	public:
		explicit GMConfile(const char* confile = "configGM.xml") : zConfile(confile) {}

		// zoneInfo_mysql (optionally encoded, with its hash code), set (the
		// HTTP allow-list), every other element by the framework's rule.
		// False at the first zoneInfo_mysql without text or set without ip
		// or text; later elements are then not read. A section read to its
		// end makes the allow-list exactly its set elements (an address no
		// longer listed loses its rights); a faulty one leaves the list.
		bool parseYour(const xmlNodePtr node) override;

		// parse(name); a file without the section then empties the
		// allow-list, as a section without set elements does.
		bool load(const char* name);

	private:
		bool parseZoneInfo(const xmlNodePtr node);
		bool parseSet(const xmlNodePtr node);

		// The set elements of this reading.
		IPContainer::ipMap allowList;
		bool sectionRead = false;
};
