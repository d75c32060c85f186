#include "ServerACL.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Ostrel.h"
#include "zDBHandle.h"
#include "zLogger.h"
#include "zMetaData.h"
#include "zRecord.h"
#include "zTime.h"
#include "zXMLParser.h"

#define DBLOG(level, ...) do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	std::string zoneTable()
	{
		return Ostrel::global.get("zoneInfo_table");
	}

	ACLZone* findZone(std::map<DWORD, ACLZone>& m, DWORD zone)
	{
		auto it = m.find(zone);
		return it == m.end() ? nullptr : &it->second;
	}
}

ServerACL::ServerACL() : dbConnPool(nullptr), zoneInfo_mysql_hashcode(0)
{
	if (Ostrel::global.get("zoneInfo_table").empty())
		Ostrel::global.set("zoneInfo_table", "zoneInfo");
	DBLOG(debug, "%s", "ServerACL::ServerACL()");
}

ServerACL::~ServerACL() = default;

bool ServerACL::checkZoneHashCode(unsigned int& code, std::string& error)
{
	const std::string text = Ostrel::global.get("zoneInfo_mysql_hashcode");
	if (text.empty())
	{
		code = defaultZoneHashCode;
		return true;
	}
	errno = 0;
	char* end = nullptr;
	const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
	if (text.find_first_not_of("0123456789") != std::string::npos || errno || *end || v > 0xFFFFFFFFull)
	{
		error = "zoneInfo_mysql_hashcode \"" + text + "\" is not a decimal number of 32 bits";
		return false;
	}
	if (v <= 3)
	{
		error = "zoneInfo_mysql_hashcode " + text +
			" is the hash code of one of the server's own databases (0 to 3: gm_mysql, sense_mysql, "
			"priv_mysql, queue_mysql); give the zone database a code of its own, for example " +
			std::to_string(defaultZoneHashCode);
		return false;
	}
	code = static_cast<unsigned int>(v);
	return true;
}

bool ServerACL::setDBConnPool(zDBConnPool* pool)
{
	unsigned int code = 0;
	std::string error;
	if (!checkZoneHashCode(code, error))
	{
		DBLOG(error, "%s", error.c_str());
		return false;
	}
	zoneInfo_mysql_hashcode = code;
	if (!pool) return false;
	const std::string url = Ostrel::global.get("zoneInfo_mysql");
	if (!pool->putURL(zoneInfo_mysql_hashcode, url.c_str())) return false;
	dbConnPool = pool;
	metaData.reset(MetaData::newInstance(""));
	return metaData->init(url);
}

bool ServerACL::getGameZoneList(std::vector<t_gamezone_list>& out, int game)
{
	zRWLock_scope_rdlock lock(rwlock);
	if (!dbConnPool || !metaData) return false;
	const zDBHandle h(dbConnPool, zDBHandle::HashCode{zoneInfo_mysql_hashcode});
	if (!h.valid()) return false;
	const std::string table = zoneTable();
	FieldSet* fields = metaData->getFields(table);
	if (!fields) return false;
	Record where;
	if (game != 0) where.put("game", "game=" + std::to_string(game));
	const RecordSetPtr rs = h.select(fields, nullptr, &where);
	if (!rs && dbConnPool->getLastError(h.get()) != 0)
	{
		DBLOG(error, "The zone list of game %d cannot be read from %s", game, table.c_str());
		return false;
	}
	const bool wide = table == "wzoneInfo";
	for (unsigned int i = 0; rs && i < rs->size(); ++i)
	{
		const Record* r = rs->get(i);
		t_gamezone_list z;
		z.zone = GameZone_t(static_cast<unsigned short>(r->get("game")), static_cast<unsigned short>(r->get("zone")));
		z.name = r->get("name").str();
		z.desc = r->get("desc").str();
		z.type = static_cast<WORD>(static_cast<int>(r->get("type")));
		z.isUse = static_cast<unsigned short>(r->get("IsUse"));
		z.zoneType = wide ? 0 : static_cast<unsigned int>(r->get("zoneType"));
		out.push_back(z);
	}
	return true;
}

bool ServerACL::getAllPassZone(std::vector<t_all_zone>& out)
{
	zRWLock_scope_rdlock lock(rwlock);
	if (!dbConnPool || !metaData) return false;
	const zDBHandle h(dbConnPool, zDBHandle::HashCode{zoneInfo_mysql_hashcode});
	if (!h.valid()) return false;
	FieldSet* fields = metaData->getFields(zoneTable());
	if (!fields) return false;
	Record column;
	column.put("game");
	column.put("zone");
	column.put("destGame");
	column.put("destZone");
	column.put("name");
	Record where;
	where.put("game", "game=1 or game =3 or game=6");
	const RecordSetPtr rs = h.select(fields, &column, &where);
	if (!rs && dbConnPool->getLastError(h.get()) != 0) return false;
	for (unsigned int i = 0; rs && i < rs->size(); ++i)
	{
		const Record* r = rs->get(i);
		t_all_zone z;
		z.curZone = GameZone_t(static_cast<unsigned short>(r->get("game")), static_cast<unsigned short>(r->get("zone")));
		z.desZone = GameZone_t(static_cast<unsigned short>(r->get("destGame")),
				static_cast<unsigned short>(r->get("destZone")));
		const std::string& name = r->get("name").str();
		std::memcpy(z.name, name.data(), name.size() < sizeof z.name ? name.size() : sizeof z.name);
		out.push_back(z);
	}
	return true;
}

bool ServerACL::check(const char* ip, unsigned short port, GameZone_t& zone, std::string& name)
{
	zXMLParser xml;
	if (!xml.initFile("zoneInfo.xml"))
	{
		DBLOG(error, "[区表列] 加载zoneInfo.xml 失败");
		return false;
	}
	if (xmlNodePtr root = xml.getRootNode("Config"))
	{
		for (xmlNodePtr node = xml.getChildNode(root, "zoneinfo"); node; node = xml.getNextNode(node, "zoneinfo"))
		{
			std::string nodeIp;
			unsigned int nodePort = 0;
			xml.getNodePropStr(node, "ip", nodeIp);
			xml.getNodePropNum(node, "port", &nodePort, 4);
			if (std::strncmp(nodeIp.c_str(), ip ? ip : "", 16) != 0 || nodePort != port) continue;
			WORD game = 0, zoneNo = 0;
			std::string nodeName;
			xml.getNodePropNum(node, "gametype", &game, 2);
			xml.getNodePropNum(node, "zone", &zoneNo, 2);
			xml.getNodePropStr(node, "name", nodeName);
			zone = GameZone_t(game, zoneNo);
			name = nodeName;
			ACLZone z;
			z.gameZone = zone;
			z.ip = nodeIp;
			z.port = static_cast<WORD>(nodePort);
			z.name = nodeName;
			DBLOG(info, "[zoneinfo] 加载zoneinfo配置 服务器验证通过id:%u,game:%u,zone:%u,ip:%s,port:%u,name:%s",
					zone.id, static_cast<unsigned int>(game), static_cast<unsigned int>(zoneNo), nodeIp.c_str(),
					static_cast<unsigned int>(port), nodeName.c_str());
			return add(z);
		}
	}
	DBLOG(info, "[zoneinfo] 加载zoneinfo配置 服务器验证未通过ip:%s,port:%u", ip ? ip : "",
			static_cast<unsigned int>(port));
	return false;
}

bool ServerACL::add(const ACLZone& zone)
{
	zRWLock_scope_wrlock lock(rwlock);
	mapper[zone.gameZone.id] = zone;
	return true;
}

void ServerACL::remove(DWORD zone)
{
	zRWLock_scope_wrlock lock(rwlock);
	mapper.erase(zone);
}

void ServerACL::setOnlineNum(DWORD zone, DWORD num, QWORD time)
{
	zRWLock_scope_wrlock lock(rwlock);
	if (ACLZone* z = findZone(mapper, zone))
	{
		z->onlineNum = num;
		z->rTimestamp = time;
	}
}

NetType ServerACL::getNetType(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	return z ? z->type : if_CTC;
}

DWORD ServerACL::getGameType(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	return z ? z->gameZone.game : 0;
}

DWORD ServerACL::getZoneType(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	return z ? z->zoneType : 0;
}

DWORD ServerACL::getZoneSign(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	if (!z) return 0;
	DBLOG(debug, "getZoneSign : %u,%u", zone, z->gameSign);
	return z->gameSign;
}

void ServerACL::setZoneSign(DWORD zone, DWORD sign)
{
	zRWLock_scope_wrlock lock(rwlock);
	if (ACLZone* z = findZone(mapper, zone))
	{
		z->gameSign = sign;
		DBLOG(debug, "setZoneSign : %u,%u", zone, sign);
	}
}

std::string ServerACL::getZoneName(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	if (!z) return std::string();
	DBLOG(debug, "getZoneName : %u%s", zone, z->name.c_str());
	return z->name;
}

void ServerACL::getZoneSignTrue(std::vector<unsigned int>& out)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (const auto& z : mapper)
		if (z.second.gameSign == 1) out.push_back(z.first);
}

void ServerACL::getZoneState(std::vector<ZoneState>& out)
{
	zRWLock_scope_rdlock lock(rwlock);
	const QWORD now = static_cast<QWORD>(zClock::secs());
	for (const auto& e : mapper)
	{
		const ACLZone& z = e.second;
		ZoneState s;
		s.gameZone = z.gameZone.id;
		s.x = z.x;
		s.y = z.y;
		s.type = z.type;
		if (now > z.rTimestamp + 120)
			s.state = ZoneState::DOWN;
		else
		{
			const unsigned int capacity = z.cap == ZoneCap_medium ? 6000 : z.cap == ZoneCap_small ? 5000 : 10000;
			const float load = static_cast<float>(z.onlineNum) / static_cast<float>(capacity);
			const double l = load;
			s.state = l < 0.2 ? ZoneState::EMPTY
				: l < 0.4 ? ZoneState::VERYIDLE
				: l < 0.6 ? ZoneState::IDLE
				: l < 0.8 ? ZoneState::BUSY
				: ZoneState::VERYBUSY;
		}
		out.push_back(s);
	}
}

void ServerACL::getAllZone(NetType type, std::vector<t_zone_info>& out)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (const auto& e : mapper)
	{
		if (e.second.type != type) continue;
		t_zone_info info;
		const std::string& n = e.second.name;
		std::memcpy(info.name, n.data(), n.size() < sizeof info.name ? n.size() : sizeof info.name);
		info.zone_id = e.first;
		info.level = e.second.level;
		out.push_back(info);
	}
}

void ServerACL::setZoneLevel(DWORD zone, DWORD level)
{
	zRWLock_scope_wrlock lock(rwlock);
	if (ACLZone* z = findZone(mapper, zone)) z->level = level;
}

bool ServerACL::getZoneInfo(DWORD zone, ACLZone& out)
{
	zRWLock_scope_rdlock lock(rwlock);
	ACLZone* z = findZone(mapper, zone);
	if (!z) return false;
	out = *z;
	return true;
}
