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

		// Replaces the list of ip by the comma-separated commands (empty
		// items skipped).
		void ParseStr(const std::string& ip, const std::string& commands);
		// ip is listed and its list holds command (exact comparison).
		bool FindIpmap(const std::string& ip, const std::string& command);

	private:
		IPContainer() = default;

		ipMap mapper;
		zRWLock rwlock;
};
