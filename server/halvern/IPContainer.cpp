/*
 * Keeps, for each address, the list of command names it may use. The static ParseStr only splits
 * text into a map its caller owns; the other methods take the read-write lock, so a lookup sees
 * the list before a change or after it, not halfway.
 */
#include "IPContainer.h"

#include <algorithm>

void IPContainer::ParseStr(ipMap& map, const std::string& ip, const std::string& commands)
{
	std::vector<std::string> list;
	std::string::size_type from = 0;
	while (from <= commands.size())
	{
		std::string::size_type comma = commands.find(',', from);
		if (comma == std::string::npos)
			comma = commands.size();
		if (comma > from)
			list.push_back(commands.substr(from, comma - from));
		// Without a further comma this becomes size + 1 and ends the loop. "a,,b" gives a and b;
		// empty text still lists the address, with no commands.
		from = comma + 1;
	}
	map[ip] = list;
}

void IPContainer::ParseStr(const std::string& ip, const std::string& commands)
{
	zRWLock_scope_wrlock lock(rwlock);
	ParseStr(mapper, ip, commands);
}

void IPContainer::replace(ipMap map)
{
	zRWLock_scope_wrlock lock(rwlock);
	// The old entries leave in the by-value parameter, which is destroyed after the lock is
	// released, so readers do not wait for the freeing.
	mapper.swap(map);
}

bool IPContainer::FindIpmap(const std::string& ip, const std::string& command)
{
	zRWLock_scope_rdlock lock(rwlock);
	ipMap::const_iterator it = mapper.find(ip);
	return it != mapper.end() && std::find(it->second.begin(), it->second.end(), command) != it->second.end();
}

bool IPContainer::hasIp(const std::string& ip)
{
	zRWLock_scope_rdlock lock(rwlock);
	return mapper.count(ip) != 0;
}
