#include "zDBStatement.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"

#define DBLOG(level, ...) do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	const char* const secretMask = "'***'";

	bool identByte(unsigned char c)
	{
		return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
	}

	// End (one past the closing quote) of the literal that starts at i.
	std::size_t literalEnd(const std::string& s, std::size_t i)
	{
		const char q = s[i];
		std::size_t j = i + 1;
		while (j < s.size())
		{
			if (s[j] == '\\') { j += 2; continue; }
			if (s[j] == q)
			{
				if (j + 1 < s.size() && s[j + 1] == q) { j += 2; continue; }
				return j + 1;
			}
			++j;
		}
		return s.size();
	}

	std::string quoted(const std::string& escaped)
	{
		return "'" + escaped + "'";
	}

	template <typename T>
	T readField(const unsigned char* p)
	{
		T v;
		std::memcpy(&v, p, sizeof v);
		return v;
	}

	// Whether the record holds a condition that counts, and the list itself.
	bool conditionList(const FieldSet& table, const Record* cond, const char* opening, SqlText& out)
	{
		if (!cond) return false;
		bool first = true;
		for (const auto& f : *cond)
		{
			if (!table.find(f.first) || f.second.str().empty()) continue;
			out.add(first ? opening : " AND ");
			out.sql += f.second.str();
			out.log += zDBStatement::maskSecrets(f.second.str());
			first = false;
		}
		return !first;
	}

	void nameList(const FieldSet& table, const Record* rec, const char* opening, std::string& out)
	{
		if (!rec) return;
		bool first = true;
		for (const auto& f : *rec)
		{
			if (!table.find(f.first)) continue;
			out += first ? opening : ",  ";
			out += f.first;
			if (!f.second.str().empty()) out += " " + f.second.str();
			first = false;
		}
	}
}

bool zDBStatement::isSecretName(const std::string& name)
{
	const std::string up = Ostrel::upperName(name);
	return up.find("PASSW") != std::string::npos || up.find("PWD") != std::string::npos;
}

std::string zDBStatement::maskSecrets(const std::string& sql)
{
	// Is a secret column named outside the literals at all?
	bool named = false;
	for (std::size_t i = 0; i < sql.size() && !named;)
	{
		unsigned char c = sql[i];
		if (c == '\'' || c == '"') { i = literalEnd(sql, i); continue; }
		if (identByte(c))
		{
			std::size_t j = i;
			while (j < sql.size() && identByte(sql[j])) ++j;
			named = isSecretName(sql.substr(i, j - i));
			i = j;
			continue;
		}
		++i;
	}
	if (!named) return sql;

	std::size_t start = sql.find_first_not_of(" \t\r\n(");
	const std::string verb = Ostrel::upperName(sql.substr(start == std::string::npos ? 0 : start, 7));
	const bool rowWrite = verb.compare(0, 6, "INSERT") == 0 || verb.compare(0, 7, "REPLACE") == 0;

	std::string out;
	bool lastSecret = false;  // the last word named a secret column
	bool pending = false;     // ... and an operator followed it
	for (std::size_t i = 0; i < sql.size();)
	{
		unsigned char c = sql[i];
		if (c == '\'' || c == '"')
		{
			std::size_t j = literalEnd(sql, i);
			if (pending || rowWrite)
				out += secretMask;
			else
				out.append(sql, i, j - i);
			pending = lastSecret = false;
			i = j;
			continue;
		}
		if (identByte(c) || c == '`')
		{
			std::size_t j = i;
			if (c == '`')
			{
				j = sql.find('`', i + 1);
				j = j == std::string::npos ? sql.size() : j + 1;
			}
			else
				while (j < sql.size() && identByte(sql[j])) ++j;
			const std::string word = sql.substr(i, j - i);
			out += word;
			if (lastSecret && Ostrel::upperName(word) == "LIKE")
				pending = true;
			else
			{
				lastSecret = isSecretName(word);
				pending = false;
			}
			i = j;
			continue;
		}
		if (c == '=' || c == '<' || c == '>' || c == '!')
		{
			out += static_cast<char>(c);
			if (lastSecret) pending = true;
			++i;
			continue;
		}
		out += static_cast<char>(c);
		if (!std::isspace(c)) pending = lastSecret = false;
		++i;
	}
	return out;
}

std::string zDBStatement::select(const char* tableName, const dbCol* column, const char* where, const char* order,
		unsigned int limit)
{
	std::string s = "SELECT ";
	bool first = true;
	for (const dbCol* c = column; c && c->name; ++c)
	{
		if (!c->name[0]) continue;
		if (!first) s += ", ";
		s += c->name;
		first = false;
	}
	if (tableName && tableName[0]) { s += " FROM "; s += tableName; }
	if (where && where[0]) { s += " WHERE "; s += where; }
	if (order && order[0]) { s += " ORDER BY "; s += order; }
	if (limit) s += " LIMIT " + std::to_string(limit);
	return s;
}

bool zDBStatement::writeRow(WriteKind kind, const char* tableName, const dbCol* column, const unsigned char* data,
		const char* where, const SqlEscape& escape, SqlText& out)
{
	static const char* const sigs[] = {
		"unsigned int MysqlClientHandle::exeInsert(const char*, const dbCol*, const unsigned char*)",
		"unsigned int MysqlClientHandle::exeReplace(const char*, const dbCol*, const unsigned char*)",
		"unsigned int MysqlClientHandle::exeUpdate(const char*, const dbCol*, const unsigned char*, const char*)",
	};
	const char* sig = sigs[kind];
	std::vector<std::string> names;
	std::vector<std::string> values;
	std::vector<bool> secret;
	std::size_t offset = 0;
	for (const dbCol* c = column; c->name; ++c)
	{
		const unsigned char* p = data + offset;
		std::uint32_t selfLen = 0;
		if (c->size == 0) selfLen = readField<std::uint32_t>(p);
		const std::size_t width = c->size ? c->size : 4 + static_cast<std::size_t>(selfLen);
		if (c->type < zDBConnPool::DB_BYTE || c->type > zDBConnPool::DB_ZIP2)
		{
			DBLOG(error, "invalid ostrel mysql type.");
			return false;
		}
		if (c->name[0])
		{
			std::string v;
			switch (c->type)
			{
				case zDBConnPool::DB_BYTE:
				case zDBConnPool::DB_CHAR:
					v = std::to_string(static_cast<unsigned int>(p[0]));
					break;
				case zDBConnPool::DB_WORD:
					v = std::to_string(readField<std::uint16_t>(p));
					break;
				case zDBConnPool::DB_DWORD:
					v = std::to_string(readField<std::uint32_t>(p));
					break;
				case zDBConnPool::DB_QWORD:
					v = std::to_string(readField<std::uint64_t>(p));
					break;
				case zDBConnPool::DB_STR:
				{
					const void* nul = std::memchr(p, 0, c->size);
					std::size_t n = nul ? static_cast<const unsigned char*>(nul) - p : c->size;
					v = quoted(escape(reinterpret_cast<const char*>(p), n));
					break;
				}
				case zDBConnPool::DB_BIN:
					v = quoted(escape(reinterpret_cast<const char*>(p), c->size));
					break;
				case zDBConnPool::DB_BIN2:
				{
					std::size_t n = 4 + static_cast<std::size_t>(readField<std::uint32_t>(p));
					if (c->size && n > c->size) n = c->size;
					v = quoted(escape(reinterpret_cast<const char*>(p), n));
					break;
				}
				case zDBConnPool::DB_ZIP:
				case zDBConnPool::DB_ZIP2:
				{
					std::size_t n = c->size;
					if (c->type == zDBConnPool::DB_ZIP2)
					{
						n = 4 + static_cast<std::size_t>(readField<std::uint32_t>(p));
						if (c->size && n > c->size) n = c->size;
					}
					uLongf zlen = static_cast<uLongf>(n * 120 / 100 + 12);
					std::vector<Bytef> zbuf(zlen);
					int rc = compress(zbuf.data(), &zlen, p, static_cast<uLong>(n));
					if (rc == Z_OK)
						v = quoted(escape(reinterpret_cast<const char*>(zbuf.data()), zlen));
					else
					{
						if (kind != UPDATE)
							DBLOG(error, "Not enough memory, NULL value instead.... %s", sig);
						else if (rc == Z_MEM_ERROR)
							DBLOG(error, "(%s)Z_MEM_ERROR, NULL value instead.", sig);
						else
							DBLOG(error, "(%s)Z_BUF_ERROR, NULL value instead.", sig);
						v = "''";
					}
					break;
				}
			}
			names.push_back(c->name);
			values.push_back(v);
			secret.push_back(isSecretName(c->name));
		}
		offset += width;
	}

	out = SqlText();
	if (kind == UPDATE)
	{
		out.add("UPDATE ");
		out.add(tableName);
		out.add(" SET ");
		for (std::size_t i = 0; i < names.size(); ++i)
		{
			if (i) out.add(", ");
			out.add(names[i] + "=");
			out.sql += values[i];
			out.log += secret[i] ? secretMask : values[i];
		}
		if (where)
		{
			out.add(" WHERE ");
			out.sql += where;
			out.log += maskSecrets(where);
		}
		return true;
	}
	out.add(kind == INSERT ? "INSERT INTO " : "REPLACE INTO ");
	out.add(tableName);
	out.add(" ( ");
	for (std::size_t i = 0; i < names.size(); ++i)
		out.add((i ? ", " : "") + names[i]);
	out.add(") VALUES( ");
	for (std::size_t i = 0; i < values.size(); ++i)
	{
		out.add(i ? ", " : "");
		out.sql += values[i];
		out.log += secret[i] ? secretMask : values[i];
	}
	out.add(")");
	return true;
}

std::string zDBStatement::deleteRows(const char* tableName, const char* where)
{
	std::string s = "DELETE FROM ";
	s += tableName;
	if (where) { s += " WHERE "; s += where; }
	return s;
}

std::string zDBStatement::updateDatetime(const char* tableName, const char* colName)
{
	return std::string("UPDATE ") + tableName + " SET " + colName + " = NOW()";
}

std::string zDBStatement::recordSelect(bool any, const FieldSet& table, const Record* column, const Record* where,
		const Record* order, unsigned int limit, const Record* groupby, const Record* having)
{
	std::string s = "SELECT ";
	if (!column || column->size() == 0)
		s += " * ";
	else
	{
		bool first = true;
		for (const auto& f : *column)
		{
			if (!any && f.first != "*" && !table.find(f.first)) continue;
			if (!first) s += " , ";
			s += f.second.str().empty() ? f.first : f.second.str();
			first = false;
		}
	}
	s += "  FROM ";
	s += " `" + table.getTableName() + "` ";
	SqlText cond;
	conditionList(table, where, " WHERE ", cond);
	s += cond.sql;
	nameList(table, groupby, " GROUP BY  ", s);
	SqlText hav;
	conditionList(table, having, " HAVING ", hav);
	s += hav.sql;
	nameList(table, order, " ORDER BY  ", s);
	if (limit) s += " LIMIT " + std::to_string(limit);
	return s;
}

bool zDBStatement::recordWrite(bool replace, const FieldSet& table, const Record& rec, const SqlEscape& escape,
		SqlText& out, std::string& why)
{
	std::string names;
	SqlText values;
	bool first = true;
	for (const auto& f : rec)
	{
		if (table.fieldType(f.first) == -1) continue;
		const std::string& text = f.second.str();
		// The whole value, NUL bytes included: binary values pass unchanged.
		const std::string v = quoted(escape(text.data(), text.size()));
		if (!first) { names += " , "; values.add(" , "); }
		names += f.first;
		values.sql += v;
		values.log += isSecretName(f.first) ? secretMask : v;
		first = false;
	}
	if (first)
	{
		why = "no column of table " + table.getTableName() + " in the record";
		return false;
	}
	out = SqlText();
	out.add(replace ? "REPLACE INTO " : "INSERT INTO ");
	out.add("`" + table.getTableName() + "`");
	out.add(" ( " + names + ")" + " VALUES( ");
	out.sql += values.sql;
	out.log += values.log;
	out.add(")");
	return true;
}

bool zDBStatement::recordUpdate(const FieldSet& table, const Record& data, const Record* where,
		const SqlEscape& escape, SqlText& out, std::string& why)
{
	out = SqlText();
	out.add("UPDATE `" + table.getTableName() + "` SET ");
	bool first = true;
	for (const auto& f : data)
	{
		if (table.fieldType(f.first) == -1) continue;
		const std::string& text = f.second.str();
		const std::string v = quoted(escape(text.data(), text.size()));
		if (!first) out.add(" ,");
		out.add(f.first + " = ");
		out.sql += v;
		out.log += isSecretName(f.first) ? secretMask : v;
		first = false;
	}
	if (first)
	{
		why = "no column of table " + table.getTableName() + " to set";
		return false;
	}
	if (!conditionList(table, where, " WHERE ", out) && where && where->size())
	{
		why = "the condition record yields no condition on table " + table.getTableName();
		return false;
	}
	return true;
}

bool zDBStatement::recordDelete(const FieldSet& table, const Record* where, SqlText& out, std::string& why)
{
	out = SqlText();
	out.add("DELETE FROM  `" + table.getTableName() + "` ");
	if (!conditionList(table, where, " WHERE ", out) && where && where->size())
	{
		why = "the condition record yields no condition on table " + table.getTableName();
		return false;
	}
	return true;
}
