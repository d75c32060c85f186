/*
 * Reads an XML list and appends one address to the caller's vector for each entry that has both
 * attributes. Each value goes from its node into the global settings InfoServer and InfoPort and
 * is read back from there for the address. Addresses already in the vector stay.
 */
#include "InfoServerList.h"

#include <cstdlib>

#include "Ostrel.h"
#include "zLogger.h"
#include "zProperties.h"
#include "zXMLParser.h"

bool readInfoServerList(const std::string& path, std::vector<InfoServerAddr>& out)
{
	zXMLParser xml;
	if (path.empty() || !xml.initFile(path))
		return false;
	xmlNodePtr root = xml.getRootNode("InfoServerList");
	if (!root)
		return true;
	for (xmlNodePtr node = xml.getChildNode(root, "server"); node; node = xml.getNextNode(node, "server"))
	{
		// Each entry passes through the settings, which keep the last one read.
		Ostrel::global.set("InfoServer", "");
		Ostrel::global.set("InfoPort", "");
		std::string ip;
		std::string port;
		const bool hasIp = xml.getNodePropStr(node, "ip", ip);
		if (hasIp)
			Ostrel::global.set("InfoServer", ip);
		const bool hasPort = xml.getNodePropStr(node, "port", port);
		if (hasPort)
			Ostrel::global.set("InfoPort", port);
		// Half an entry still leaves its value in the settings until the next entry resets them.
		if (!hasIp || !hasPort)
			continue;
		InfoServerAddr a;
		a.ip = Ostrel::global.get("InfoServer");
		a.port = static_cast<unsigned short>(atoi(Ostrel::global.get("InfoPort").c_str()));
		if (Ostrel::logger)
			Ostrel::logger->debug("InfoServer: %s, %s", a.ip.c_str(), Ostrel::global.get("InfoPort").c_str());
		out.push_back(a);
	}
	return true;
}
