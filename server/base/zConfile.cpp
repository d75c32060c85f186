/*
 * Loads an XML configuration file and distributes its settings. parse() accepts only the expected
 * root element, then stores the global section in the shared map before the program's own section
 * goes to parseYour(), so that reader can already look those values up. A missing global section
 * is skipped silently, and a failing entry in it does not stop the rest.
 */
#include "zConfile.h"

#include <cstring>
#include <strings.h>

#include "Ostrel.h"
#include "zLogger.h"
#include "zString.h"

zConfile::zConfile(const char* confile) : confile(confile ? confile : "") {}

zConfile::~zConfile() { parser.final(); }

bool zConfile::parse(const char* name)
{
	if (!parser.initFile(confile))
		return false;
	xmlNodePtr root = parser.getRootNode(nullptr);
	if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Ostrel")) != 0)
		return false;

	xmlNodePtr global = parser.getChildNode(root, "global");
	if (global)
		globalParse(global);

	xmlNodePtr own = name ? parser.getChildNode(root, name) : nullptr;
	if (!own)
	{
		if (Ostrel::logger)
			Ostrel::logger->warn("无 %s 配置段落.", name ? name : "");
		return true;
	}
	return parseYour(own);
}

bool zConfile::globalParse(const xmlNodePtr node)
{
	for (xmlNodePtr child = parser.getChildNode(node, nullptr); child;
			child = parser.getNextNode(child, nullptr))
	{
		// Text between elements, such as indentation, and comments are nodes in libxml2 too and
		// carry no setting.
		if (child->type != XML_ELEMENT_NODE)
			continue;
		if (strcasecmp(reinterpret_cast<const char*>(child->name), "superserver") == 0)
			parseSuperServer(child);
		else
			parseNormal(child);
	}
	return true;
}

bool zConfile::parseSuperServer(const xmlNodePtr node)
{
	char buf[64];
	memset(buf, 0, sizeof(buf));
	if (!parser.getNodeContentStr(node, buf, sizeof(buf)))
		return false;
	Ostrel::global.set("server", buf);
	// buf still holds the server text, so it is cleared before being reused for the port.
	memset(buf, 0, sizeof(buf));
	if (parser.getNodePropStr(node, "port", buf, sizeof(buf)))
		Ostrel::global.set("port", buf);
	else
		Ostrel::global.set("port", "10000");
	return true;
}

bool zConfile::parseNormal(const xmlNodePtr node)
{
	char buf[128];
	memset(buf, 0, sizeof(buf));
	if (!parser.getNodeContentStr(node, buf, sizeof(buf)))
	{
		// A text that cannot be converted keeps the key's earlier value.
		for (xmlNodePtr child = node->children; child; child = child->next)
		{
			// Only an element that does contain text gets the warning; an empty one returns false
			// without it.
			if (xmlNodeIsText(child) && child->content && Ostrel::logger)
			{
				Ostrel::logger->warn("配置项 %s 的文本无法转换编码，保留原值",
						reinterpret_cast<const char*>(node->name));
				break;
			}
		}
		return false;
	}
	const char* key = reinterpret_cast<const char*>(node->name);
	std::string value(buf);
	// Matched with case, unlike superserver above: an element named MYSQL is stored undecoded.
	if (strcmp(key, "mysql") == 0)
		value = decodedValue(node, value);
	Ostrel::global.set(key, value);
	return true;
}

std::string zConfile::decodedValue(const xmlNodePtr node, const std::string& value)
{
	char enc[16];
	memset(enc, 0, sizeof(enc));
	if (!parser.getNodePropStr(node, "encode", enc, sizeof(enc)) || strcasecmp(enc, "yes") != 0)
		return value;
	std::string decoded;
	Ostrel::base64_decrypt(value, decoded);
	return decoded;
}
