#ifndef OSTREL_SERVERACL_H
#define OSTREL_SERVERACL_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zDBConnPool.h"
#include "zRWLock.h"
#include "zSingleton.h"
#include "zType.h"
#include "zZoneCommand.h"

class MetaData;

enum NetType
{
	if_CTC = 0,
	if_CNC = 1,
};

enum ZoneCap
{
	ZoneCap_big = 0,
	ZoneCap_medium = 1,
	ZoneCap_small = 2,
};

// One zone of the in-memory table.
struct ACLZone
{
	GameZone_t gameZone;
	DWORD zoneType = 0;
	std::string ip;
	WORD port = 0;
	std::string name;
	NetType type = if_CTC;
	ZoneCap cap = ZoneCap_big;
	DWORD x = 0;
	DWORD y = 0;
	std::string desc;
	DWORD gameSign = 0;
	DWORD onlineNum = 0;
	QWORD rTimestamp = 0;
	DWORD level = 0;
};

// A zone of a game from the zone table.
struct t_gamezone_list
{
	GameZone_t zone;
	DWORD zoneType = 0;
	std::string name;
	WORD type = 0;
	std::string desc;
	WORD isUse = 0;  // 0: not in use
};

// A zone and its destination zone.
struct t_all_zone
{
	GameZone_t curZone;
	GameZone_t desZone;
	char name[33] = {};
};

struct t_zone_info
{
	char name[32] = {};
	DWORD zone_id = 0;
	DWORD level = 0;
};

struct ZoneState
{
	enum
	{
		DOWN = -1,
		EMPTY = 0,
		VERYIDLE = 1,
		IDLE = 2,
		BUSY = 3,
		VERYBUSY = 4,
	};
	DWORD gameZone = 0;
	DWORD x = 0;
	DWORD y = 0;
	NetType type = if_CTC;
	int state = DOWN;
};

// The process-wide register of game zones: the zone lists of the zone
// database and an in-memory table keyed by zone id. Created and attached to
// the pool on the main thread at start-up; afterwards any thread may call
// any operation (the in-memory table is guarded by rwlock; each zone-list
// call takes its own database handle).
class ServerACL : public SingletonBase<ServerACL>
{
	public:
		// The hash code of the zone database when zoneInfo_mysql_hashcode is
		// not set: the server's four databases use 0 to 3.
		static constexpr unsigned int defaultZoneHashCode = 4;

		ServerACL();
		~ServerACL() override;

		// Reads zoneInfo_mysql_hashcode (absent or empty: the default). False
		// with the reason in error when it is not a decimal number or falls in
		// 0 to 3, the codes of the server's own databases; the start stops then.
		static bool checkZoneHashCode(unsigned int& code, std::string& error);

		// Registers zoneInfo_mysql in the pool (not owned) under the zone hash
		// code and loads its metadata. False when the hash code is refused, the
		// pool is null, the URL is refused or the metadata cannot be loaded.
		bool setDBConnPool(zDBConnPool* pool);

		// Appends the zones of game (every zone for 0). False when there is no
		// pool, no handle, no zone table or the query failed.
		bool getGameZoneList(std::vector<t_gamezone_list>& out, int game);
		// Appends the zones of games 1, 3 and 6 with their destinations.
		bool getAllPassZone(std::vector<t_all_zone>& out);

		// Finds the game server in zoneInfo.xml and enters its zone.
		bool check(const char* ip, unsigned short port, GameZone_t& zone, std::string& name);
		bool add(const ACLZone& zone);
		void remove(DWORD zone);
		void setOnlineNum(DWORD zone, DWORD num, QWORD time);
		NetType getNetType(DWORD zone);
		DWORD getGameType(DWORD zone);
		DWORD getZoneType(DWORD zone);
		DWORD getZoneSign(DWORD zone);
		void setZoneSign(DWORD zone, DWORD sign);
		std::string getZoneName(DWORD zone);
		void getZoneSignTrue(std::vector<unsigned int>& out);
		void getZoneState(std::vector<ZoneState>& out);
		void getAllZone(NetType type, std::vector<t_zone_info>& out);
		void setZoneLevel(DWORD zone, DWORD level);
		bool getZoneInfo(DWORD zone, ACLZone& out);

	private:
		typedef std::map<DWORD, ACLZone> ACL_mapper;

		zDBConnPool* dbConnPool;  // not owned: the server's pool
		std::unique_ptr<MetaData> metaData;
		unsigned int zoneInfo_mysql_hashcode;
		ACL_mapper mapper;
		zRWLock rwlock;
};

#endif
