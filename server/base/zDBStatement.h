#ifndef OSTREL_ZDBSTATEMENT_H
#define OSTREL_ZDBSTATEMENT_H

#include <cstddef>
#include <functional>
#include <string>

#include "zDBConnPool.h"

class FieldSet;
class Record;

// A statement and the text of it that may be logged: the values of password
// columns are shown as '***'.
struct SqlText
{
	std::string sql;
	std::string log;

	void add(const std::string& s)
	{
		sql += s;
		log += s;
	}
};

// Escapes n bytes for use between single quotes (no quotes added).
typedef std::function<std::string(const char* src, std::size_t n)> SqlEscape;

// The statement texts of the pool's builders, free of any connection: the
// handle runs them with its own escaping. Pure functions, any thread.
namespace zDBStatement
{
	// A column whose name holds PASSW or PWD (any case) keeps a secret.
	bool isSecretName(const std::string& name);
	// The statement with every quoted value compared with or assigned to a
	// secret column replaced by '***'.
	std::string maskSecrets(const std::string& sql);

	// Over column tables.
	std::string select(const char* tableName, const dbCol* column, const char* where, const char* order,
			unsigned int limit);
	enum WriteKind { INSERT, REPLACE, UPDATE };
	// False after logging when an entry has a type outside 0 to 9.
	bool writeRow(WriteKind kind, const char* tableName, const dbCol* column, const unsigned char* data,
			const char* where, const SqlEscape& escape, SqlText& out);
	std::string deleteRows(const char* tableName, const char* where);
	std::string updateDatetime(const char* tableName, const char* colName);

	// Over records. The writers give false with the reason in why when the
	// statement would write no known column, or when a non-empty condition
	// record yields no condition (a null condition record means every row).
	std::string recordSelect(bool any, const FieldSet& table, const Record* column, const Record* where,
			const Record* order, unsigned int limit, const Record* groupby, const Record* having);
	bool recordWrite(bool replace, const FieldSet& table, const Record& rec, const SqlEscape& escape,
			SqlText& out, std::string& why);
	bool recordUpdate(const FieldSet& table, const Record& data, const Record* where, const SqlEscape& escape,
			SqlText& out, std::string& why);
	bool recordDelete(const FieldSet& table, const Record* where, SqlText& out, std::string& why);
}

#endif
