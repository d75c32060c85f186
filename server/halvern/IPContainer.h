// The HTTP port's allow-list: the command names each address may use.
// Filled from the configuration's "set" elements on the main thread (start-up
// and reloads); looked up by the HTTP threads. Guarded by a read-write lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zRWLock.h"
#include "zSingleton.h"

class IPContainer : public SingletonBase<IPContainer>
{
	friend class SingletonBase<IPContainer>;

	public:
		typedef std::map<std::string, std::vector<std::string>> ipMap;

		// The instance, or null before newInstance.
		static IPContainer* instancePtr() { return instance; }

		// Sets the list of ip in map to the comma-separated commands (empty
		// items skipped), replacing any list it had.
		static void ParseStr(ipMap& map, const std::string& ip, const std::string& commands);

		// The same on the held list.
		void ParseStr(const std::string& ip, const std::string& commands);
		// The held list becomes exactly map: an address not in it loses its
		// rights. One step for the readers.
		void replace(ipMap map);
		// ip is listed and its list holds command (exact comparison).
		bool FindIpmap(const std::string& ip, const std::string& command);
		// ip is listed, with whatever commands.
		bool hasIp(const std::string& ip);

	private:
		IPContainer() = default;

		ipMap mapper;
		zRWLock rwlock;
};
