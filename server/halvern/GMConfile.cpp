/*
 * Reads a configuration section into the global settings and the HTTP allow-list. parseYour hands
 * each element to its handler; set elements gather in allowList and reach IPContainer in one
 * replace after the last element, so a faulty section never leaves a half-filled list.
 */
#include "GMConfile.h"

#include <cstring>
#include <strings.h>

#include "IPContainer.h"
#include "Ostrel.h"
#include "zLogger.h"

bool GMConfile::parseYour(const xmlNodePtr node)
{
	for (xmlNodePtr child = parser.getChildNode(node, nullptr); child;
			child = parser.getNextNode(child, nullptr))
	{
		// Text and comments between elements are child nodes too and must not reach parseNormal.
		if (child->type != XML_ELEMENT_NODE)
			continue;
		const char* name = reinterpret_cast<const char*>(child->name);
		if (strcasecmp(name, "zoneInfo_mysql") == 0)
		{
			if (!parseZoneInfo(child))
				return false;
		}
		else if (strcasecmp(name, "set") == 0)
		{
			if (!parseSet(child))
				return false;
		}
		else
			parseNormal(child);
	}
	sectionRead = true;
	if (IPContainer* allow = IPContainer::instancePtr())
		allow->replace(allowList);
	return true;
}

bool GMConfile::parseZoneInfo(const xmlNodePtr node)
{
	char buf[128];
	memset(buf, 0, sizeof(buf));
	if (!parser.getNodeContentStr(node, buf, sizeof(buf)) || buf[0] == '\0')
	{
		Ostrel::logger->error("配置项 zoneInfo_mysql 没有内容");
		return false;
	}
	// Takes effect at once, so it stays set even when a later set element fails the section.
	Ostrel::global.set("zoneInfo_mysql", decodedValue(node, buf));
	std::string hashcode;
	if (parser.getNodePropStr(node, "hashcode", hashcode))
		Ostrel::global.set("zoneInfo_mysql_hashcode", hashcode);
	return true;
}

bool GMConfile::parseSet(const xmlNodePtr node)
{
	std::string ip;
	std::string commands;
	if (!parser.getNodePropStr(node, "ip", ip) || ip.empty())
	{
		Ostrel::logger->error("配置项 set 缺少 ip 属性");
		return false;
	}
	if (!parser.getNodeContentStr(node, commands) || commands.empty())
	{
		Ostrel::logger->error("配置项 set(%s) 没有内容", ip.c_str());
		return false;
	}
	IPContainer::ParseStr(allowList, ip, commands);
	return true;
}

bool GMConfile::load(const char* name)
{
	if (!parse(name))
		return false;
	// Relies on parse returning false whenever parseYour does; otherwise a faulty section would
	// get here and empty the list.
	if (!sectionRead)
		if (IPContainer* allow = IPContainer::instancePtr())
			allow->replace(IPContainer::ipMap());
	return true;
}
