#ifndef OSTREL_ZMETADATA_H
#define OSTREL_ZMETADATA_H

#include <map>
#include <memory>
#include <mysql.h>
#include <string>

#include "zNoncopyable.h"
#include "zRecord.h"

struct UrlInfo;

// The tables of one database with the name and type of every column, read
// once at start-up on the main thread; afterwards read-only, shared by every
// thread without a lock.
class MetaData : public zNoncopyable
{
	public:
		typedef std::map<std::string, std::unique_ptr<FieldSet>> TableManager;

		// A MySQL metadata store for every kind (null, "MYSQL" or any text);
		// the caller owns it.
		static MetaData* newInstance(const char* kind);

		virtual ~MetaData() = default;
		// Fills the store from the database the URL names.
		virtual bool init(const std::string& url) = 0;

		// A new empty set registered under the exact name; null (nothing
		// changed) when that name is registered.
		FieldSet* addFields(const std::string& tableName);
		// The set of that exact name, or null.
		FieldSet* getFields(const std::string& tableName) const;
		unsigned int size() const { return static_cast<unsigned int>(tables.size()); }

	protected:
		MetaData() = default;

	private:
		TableManager tables;
};

// Reads the metadata of a MySQL database over a connection of its own.
class MySQLMetaData : public MetaData
{
	public:
		MySQLMetaData() = default;

		// False when the URL does not parse, cannot be reached or its tables
		// cannot be listed.
		bool init(const std::string& url) override;
		bool loadMetaDataFromDB(const UrlInfo& url);
		// False when the columns cannot be listed, the table is registered or
		// two column names differ only in case.
		bool addNewTable(MYSQL* conn, const char* table);
};

#endif
