#include "GMOnlineManager.h"

#include "GMDatabase.h"
#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"

using halvern::DBHandle;

namespace {

const char* const kTable = "gm_logininfo";

// This server's rows. The deletes are plain statements: the last reset runs
// at shutdown after the table metadata is gone.
std::string serverCondition(const DBHandle& h)
{
	return "server_ip = " + h.quote(Ostrel::global.get("kestro_IP")) + " AND server_port = " +
		std::to_string(static_cast<unsigned short>(strtoul(Ostrel::global.get("kestroPort").c_str(), nullptr, 10)));
}

}  // namespace

GMOnlineManager::GMOnlineManager() { resetGMOnline(); }

GMOnlineManager::~GMOnlineManager() { resetGMOnline(); }

bool GMOnlineManager::checkGMOnline(const std::string& name, WORD game)
{
	FieldSet* table = halvern::privTable(kTable);
	DBHandle h(halvern::DB_PRIV);
	if (!table || !h.valid())
		return false;
	Record where;
	where.put("name", "name = " + h.quote(name));
	where.put("game_type", "game_type = " + std::to_string(game));
	const RecordSetPtr rs = h.select(table, nullptr, &where);
	const bool online = rs && rs->size() > 0;
	if (online)
		Ostrel::logger->info("该帐号%s 已登陆", name.c_str());
	return online;
}

void GMOnlineManager::recordGMOnline(const std::string& name, WORD game)
{
	FieldSet* table = halvern::privTable(kTable);
	DBHandle h(halvern::DB_PRIV);
	unsigned int r = zDBConnPool::execFailed;
	if (table && h.valid())
	{
		Record rec;
		rec.put("name", name.substr(0, 32));
		rec.put("game_type", game);
		rec.put("server_ip", Ostrel::global.get("kestro_IP"));
		rec.put("server_port", static_cast<unsigned short>(
				strtoul(Ostrel::global.get("kestroPort").c_str(), nullptr, 10)));
		r = h.pool()->exeInsert(h.get(), table, &rec);
	}
	if (r == zDBConnPool::execFailed)
		Ostrel::logger->error("记录GM %s 在线失败", name.c_str());
	else
		Ostrel::logger->debug("记录GM %s 在线", name.c_str());
}

void GMOnlineManager::deleteGMOnline(const std::string& name, WORD game)
{
	DBHandle h(halvern::DB_PRIV);
	unsigned int r = zDBConnPool::execFailed;
	if (h.valid())
	{
		const std::string where = serverCondition(h) + " AND name = " + h.quote(name) +
			" AND game_type = " + std::to_string(game);
		r = h.pool()->exeDelete(h.get(), kTable, where.c_str());
	}
	if (r == zDBConnPool::execFailed)
		Ostrel::logger->error("GM  %s离线,清除gm_logininfo记录失败", name.c_str());
	else
		Ostrel::logger->debug("GM  %s离线,清除gm_logininfo记录", name.c_str());
}

void GMOnlineManager::resetGMOnline()
{
	DBHandle h(halvern::DB_PRIV);
	unsigned int r = zDBConnPool::execFailed;
	if (h.valid())
		r = h.pool()->exeDelete(h.get(), kTable, serverCondition(h).c_str());
	if (r == zDBConnPool::execFailed)
		Ostrel::logger->error("重置GM  在线记录失败");
	else
		Ostrel::logger->debug("重置GM  在线记录");
}
