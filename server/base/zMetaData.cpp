#include "zMetaData.h"

#include "Ostrel.h"
#include "zDBConnPool.h"
#include "zLogger.h"
#include "zMysqlDBConnPool.h"

#define DBLOG(level, ...) do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

MetaData* MetaData::newInstance(const char*)
{
	return new MySQLMetaData();
}

FieldSet* MetaData::addFields(const std::string& tableName)
{
	auto fresh = std::make_unique<FieldSet>(tableName);
	auto done = tables.emplace(tableName, std::move(fresh));
	return done.second ? done.first->second.get() : nullptr;
}

FieldSet* MetaData::getFields(const std::string& tableName) const
{
	auto it = tables.find(tableName);
	return it == tables.end() ? nullptr : it->second.get();
}

bool MySQLMetaData::init(const std::string& url)
{
	UrlInfo info(0, url);
	if (!info.parsed)
	{
		DBLOG(error, "The database URL of the metadata is not of the form mysql://user:password@host:port/database");
		return false;
	}
	return loadMetaDataFromDB(info);
}

bool MySQLMetaData::loadMetaDataFromDB(const UrlInfo& url)
{
	MYSQL* conn = mysql_init(nullptr);
	if (!conn)
	{
		DBLOG(error, "Initiate mysql error...");
		return false;
	}
	if (!connectMysql(conn, url))
	{
		mysql_close(conn);
		return false;
	}
	DBLOG(info, "connect mysql://%s:%u/%s successful...", url.host.c_str(), url.port, url.dbName.c_str());
	MYSQL_RES* list = mysql_list_tables(conn, nullptr);
	if (!list)
	{
		DBLOG(error, "mysql_list_tables fail.");
		DBLOG(error, "reason: %s", mysql_error(conn));
		mysql_close(conn);
		return false;
	}
	while (MYSQL_ROW row = mysql_fetch_row(list))
		if (row[0]) addNewTable(conn, row[0]);
	mysql_free_result(list);
	mysql_close(conn);
	return true;
}

bool MySQLMetaData::addNewTable(MYSQL* conn, const char* table)
{
	MYSQL_RES* cols = mysql_list_fields(conn, table, nullptr);
	if (!cols) return false;
	const unsigned int n = mysql_num_fields(cols);
	MYSQL_FIELD* fields = mysql_fetch_fields(cols);
	FieldSet* set = addFields(table);
	if (!set)
	{
		mysql_free_result(cols);
		return false;
	}
	bool ok = true;
	for (unsigned int i = 0; i < n; ++i)
	{
		if (!set->addField(fields[i].name, static_cast<int>(fields[i].type)))
		{
			ok = false;
			DBLOG(debug, "%s: %s, %u", "addNewTable", fields[i].name, static_cast<unsigned int>(fields[i].type));
		}
	}
	mysql_free_result(cols);
	return ok;
}
