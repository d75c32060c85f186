/*
 * Keeps this server's rows in gm_logininfo in step with its logins and remembers the deletes that
 * failed. checkGMOnline answers whether a login is already taken, recordGMOnline writes its row
 * and deleteGMOnline takes it away, putting the login into pendingDeletes when the statement
 * fails. The check, the record and retryDeletes each try such leftovers again under rowsLock.
 * resetGMOnline, run at construction and destruction, wipes all rows of this server with one
 * statement.
 */
#include "GMOnlineManager.h"

#include "GMDatabase.h"
#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"

using halvern::DBHandle;

namespace {

const char* const kTable = "gm_logininfo";

unsigned short thisPort()
{
	// An empty setting gives port 0. Inserts, deletes and the comparison in checkGMOnline all go
	// through this function, so they agree on the value.
	return static_cast<unsigned short>(strtoul(Ostrel::global.get("kestroPort").c_str(), nullptr, 10));
}

// This server's rows. The deletes are plain statements: the last reset runs
// at shutdown after the table metadata is gone.
std::string serverCondition(const DBHandle& h)
{
	return "server_ip = " + h.quote(Ostrel::global.get("kestro_IP")) + " AND server_port = " +
		std::to_string(thisPort());
}

}  // namespace

GMOnlineManager::GMOnlineManager() { resetGMOnline(); }

GMOnlineManager::~GMOnlineManager()
{
	// Called before rowsLock is taken here, because resetGMOnline locks it itself. If it succeeds
	// the set is empty and the loop below logs nothing.
	resetGMOnline();
	zMutex_scope_lock lock(rowsLock);
	for (const Login& l : pendingDeletes)
		Ostrel::logger->error("GM  %s离线, gm_logininfo记录(game=%u)未能清除, 下次启动时清除", l.first.c_str(),
				l.second);
	pendingDeletes.clear();
}

bool GMOnlineManager::checkGMOnline(const std::string& name, WORD game, bool liveHere)
{
	FieldSet* table = halvern::privTable(kTable);
	{
		// A delete of this very login that failed goes first.
		zMutex_scope_lock lock(rowsLock);
		const Login login(name, game);
		// The set is asked first, so the database sees a delete only for a login that has one
		// waiting.
		if (pendingDeletes.count(login) && deleteRows(name, game))
		{
			pendingDeletes.erase(login);
			Ostrel::logger->info("GM  %s离线, 补清除gm_logininfo记录", name.c_str());
		}
	}
	DBHandle h(halvern::DB_PRIV);
	if (!table || !h.valid())
		return false;
	Record where;
	where.put("name", "name = " + h.quote(name));
	where.put("game_type", "game_type = " + std::to_string(game));
	const RecordSetPtr rs = h.select(table, nullptr, &where);
	// A failed query gives the same answer as no row, so an unreachable database does not report
	// the GM as online.
	if (!rs)
		return false;
	const std::string ip = Ostrel::global.get("kestro_IP");
	const unsigned int port = thisPort();
	bool online = false;
	bool staleHere = false;
	for (unsigned int i = 0; i < rs->size(); ++i)
	{
		const Record* row = rs->get(i);
		const bool here = row->get("server_ip").str() == ip && static_cast<unsigned int>(row->get("server_port")) == port;
		// With liveHere false, one row of this server and one of another set both flags: the local
		// row is deleted and the login is still reported as online.
		if (here && !liveHere)
			staleHere = true;
		else
			online = true;
	}
	if (staleHere)
	{
		// Left behind by a session of this server that is gone.
		zMutex_scope_lock lock(rowsLock);
		// deleteRows takes a handle of its own while h is still held, so this thread needs two
		// from the pool at once.
		if (deleteRows(name, game))
		{
			pendingDeletes.erase(Login(name, game));
			Ostrel::logger->info("GM %s 在本服务器的在线记录已无会话, 清除", name.c_str());
		}
	}
	if (online)
		Ostrel::logger->info("该帐号%s 已登陆", name.c_str());
	return online;
}

void GMOnlineManager::recordGMOnline(const std::string& name, WORD game)
{
	FieldSet* table = halvern::privTable(kTable);
	zMutex_scope_lock lock(rowsLock);
	// A failed delete of the same login is not tried after this row exists:
	// it would delete the row of the live session. A row it left stays beside
	// the new one, both deleted when this session ends.
	const Login login(name, game);
	if (pendingDeletes.count(login))
	{
		if (deleteRows(name, game))
			Ostrel::logger->info("GM  %s离线, 补清除gm_logininfo记录", name.c_str());
		pendingDeletes.erase(login);
	}
	DBHandle h(halvern::DB_PRIV);
	// Starts as failed, so a missing table or an invalid handle ends in the same error log as a
	// failed insert.
	unsigned int r = zDBConnPool::execFailed;
	if (table && h.valid())
	{
		Record rec;
		rec.put("name", name.substr(0, 32));
		rec.put("game_type", game);
		rec.put("server_ip", Ostrel::global.get("kestro_IP"));
		rec.put("server_port", thisPort());
		r = h.pool()->exeInsert(h.get(), table, &rec);
	}
	if (r == zDBConnPool::execFailed)
		Ostrel::logger->error("记录GM %s 在线失败", name.c_str());
	else
		Ostrel::logger->debug("记录GM %s 在线", name.c_str());
}

bool GMOnlineManager::deleteRows(const std::string& name, WORD game)
{
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
		return false;
	const std::string where = serverCondition(h) + " AND name = " + h.quote(name) +
		" AND game_type = " + std::to_string(game);
	return h.pool()->exeDelete(h.get(), kTable, where.c_str()) != zDBConnPool::execFailed;
}

void GMOnlineManager::deleteGMOnline(const std::string& name, WORD game)
{
	zMutex_scope_lock lock(rowsLock);
	const Login login(name, game);
	if (deleteRows(name, game))
	{
		// An earlier failed delete of this login is settled by this one too.
		pendingDeletes.erase(login);
		Ostrel::logger->debug("GM  %s离线,清除gm_logininfo记录", name.c_str());
		return;
	}
	pendingDeletes.insert(login);
	Ostrel::logger->error("GM  %s离线,清除gm_logininfo记录失败, 数据库恢复后重试(game=%u)", name.c_str(), game);
}

std::size_t GMOnlineManager::retryDeletes()
{
	zMutex_scope_lock lock(rowsLock);
	for (std::set<Login>::iterator it = pendingDeletes.begin(); it != pendingDeletes.end();)
	{
		// The first failure ends the round, so an unreachable database costs one attempt per call,
		// not one per kept login.
		if (!deleteRows(it->first, it->second))
			break;
		Ostrel::logger->info("GM  %s离线, 补清除gm_logininfo记录", it->first.c_str());
		// erase invalidates the iterator and returns the next one; the name must be logged before
		// it.
		it = pendingDeletes.erase(it);
	}
	return pendingDeletes.size();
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
	{
		Ostrel::logger->debug("重置GM  在线记录");
		zMutex_scope_lock lock(rowsLock);
		// The statement covered every login of this server, so none of the kept deletes is still
		// needed.
		pendingDeletes.clear();
	}
}
