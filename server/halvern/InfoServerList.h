// The list file of the information servers: root InfoServerList, children
// server with the attributes ip (dotted IPv4) and port (decimal).
//
// Runs on the main thread at start-up (it writes the global settings
// InfoServer and InfoPort).
#pragma once

#include <string>
#include <vector>

struct InfoServerAddr
{
	std::string ip;
	unsigned short port;
};

// Appends the servers of the file, in file order. An entry without ip or
// without port is skipped; a root of another name gives no server. False
// when the file cannot be read as XML.
bool readInfoServerList(const std::string& path, std::vector<InfoServerAddr>& out);
