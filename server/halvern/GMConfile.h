// Reader of the program's own section "Halvern" of configGM.xml.
// One object per reading, on the main thread (start-up and reloads).
#pragma once

#include "zConfile.h"

class GMConfile : public zConfile
{
	public:
		explicit GMConfile(const char* confile = "configGM.xml") : zConfile(confile) {}

		// zoneInfo_mysql (optionally encoded, with its hash code), set (the
		// HTTP allow-list), every other element by the framework's rule.
		// False at the first zoneInfo_mysql without text or set without ip
		// or text; later elements are then not read.
		bool parseYour(const xmlNodePtr node) override;

	private:
		bool parseZoneInfo(const xmlNodePtr node);
		bool parseSet(const xmlNodePtr node);
};
