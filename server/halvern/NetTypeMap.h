// Which network (CTC or CNC) each local interface address belongs to.
// Filled on the main thread at start-up; read-only afterwards.
#pragma once

#include <map>
#include <string>

#include "ServerACL.h"
#include "zSingleton.h"

class NetTypeMap : public SingletonBase<NetTypeMap>
{
	friend class SingletonBase<NetTypeMap>;

	public:
		void add(const std::string& ip, NetType type) { mapper[ip] = type; }
		// if_CTC for an unknown address.
		NetType get(const std::string& ip) const
		{
			std::map<std::string, NetType>::const_iterator it = mapper.find(ip);
			return it == mapper.end() ? if_CTC : it->second;
		}

	private:
		NetTypeMap() = default;

		std::map<std::string, NetType> mapper;
};
