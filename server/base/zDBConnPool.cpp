#include "zDBConnPool.h"

#include <cstdlib>

#include "Ostrel.h"
#include "zLogger.h"
#include "zMysqlDBConnPool.h"
#include "zRegex.h"

#define DBLOG(level, ...) do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

unsigned int defaultHashCode(const void*)
{
	return 0;
}

UrlInfo::UrlInfo() : hashcode(0), port(3306), parsed(false)
{
}

UrlInfo::UrlInfo(unsigned int hashcode, const std::string& url) : hashcode(hashcode), url(url), port(3306), parsed(false)
{
	parseMySQLURLString();
}

UrlInfo::UrlInfo(const UrlInfo& u) : hashcode(u.hashcode), url(u.url), port(3306), parsed(false)
{
	parseMySQLURLString();
}

UrlInfo& UrlInfo::operator=(const UrlInfo& u)
{
	if (this != &u)
	{
		hashcode = u.hashcode;
		url = u.url;
		host.clear();
		user.clear();
		passwd.clear();
		dbName.clear();
		parseMySQLURLString();
	}
	return *this;
}

bool UrlInfo::parseMySQLURLString()
{
	port = 3306;
	zRegex re;
	parsed = re.compile("mysql://(.+):(.+)@(.+):(.+)/(.+)", zRegex::REG_DEFAULT) && re.match(url.c_str());
	if (parsed)
	{
		std::string p;
		re.getSub(user, 1);
		re.getSub(passwd, 2);
		re.getSub(host, 3);
		port = static_cast<unsigned int>(std::atoi(re.getSub(p, 4).c_str()));
		re.getSub(dbName, 5);
	}
	return parsed;
}

zDBConnPool* zDBConnPool::newInstance(hashCodeFunc hashfunc)
{
	return new zMysqlDBConnPool(hashfunc);
}

void zDBConnPool::delInstance(zDBConnPool** p)
{
	if (p && *p)
	{
		delete *p;
		*p = nullptr;
	}
}

unsigned int zDBConnPool::getColSize(const dbCol* column)
{
	unsigned int size = 0;
	for (const dbCol* c = column; c && c->name; ++c)
		size += c->size;
	return size;
}

const char* zDBConnPool::getTypeString(int type)
{
	static const char* const names[] = {
		"DB_BYTE", "DB_CHAR", "DB_WORD", "DB_DWORD", "DB_QWORD",
		"DB_STR", "DB_BIN", "DB_ZIP", "DB_BIN2", "DB_ZIP2",
	};
	return type >= DB_BYTE && type <= DB_ZIP2 ? names[type] : "DB_NONE";
}

void zDBConnPool::dumpCol(const dbCol* column)
{
	for (const dbCol* c = column; c && c->name; ++c)
		DBLOG(info, "%s(%s)->%d", c->name, getTypeString(c->type), static_cast<int>(c->size));
}
