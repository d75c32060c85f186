// Test support: the throwaway MariaDB of the test run (KESTRO_TEST_DB_*),
// databases of unique names that tests create and drop, and SQL files loaded
// over the C API. Any test of the server may include it.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testdb
{
	inline std::string env(const char* name)
	{
		const char* v = std::getenv(name);
		return v ? v : "";
	}

	inline bool available() { return !env("KESTRO_TEST_DB_HOST").empty(); }

	// "mysql://user:password@host:port/db" for the test server.
	inline std::string url(const std::string& db)
	{
		return "mysql://" + env("KESTRO_TEST_DB_USER") + ":" + env("KESTRO_TEST_DB_PASSWORD") + "@" +
			env("KESTRO_TEST_DB_HOST") + ":" + env("KESTRO_TEST_DB_PORT") + "/" + db;
	}

	// A raw connection (latin1, multi statements), null on failure.
	inline MYSQL* connect(const std::string& db = "")
	{
		MYSQL* m = mysql_init(nullptr);
		unsigned int timeout = 5;
		mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
		mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin1");
		if (!mysql_real_connect(m, env("KESTRO_TEST_DB_HOST").c_str(), env("KESTRO_TEST_DB_USER").c_str(),
					env("KESTRO_TEST_DB_PASSWORD").c_str(), db.empty() ? nullptr : db.c_str(),
					static_cast<unsigned>(std::atoi(env("KESTRO_TEST_DB_PORT").c_str())), nullptr,
					CLIENT_MULTI_STATEMENTS))
		{
			ADD_FAILURE() << "connect: " << mysql_error(m);
			mysql_close(m);
			return nullptr;
		}
		return m;
	}

	// Runs every statement of sql, discarding results; "" on success, else the error.
	inline std::string run(MYSQL* m, const std::string& sql)
	{
		if (mysql_real_query(m, sql.data(), sql.size()) != 0) return mysql_error(m);
		std::string error;
		for (;;)
		{
			if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
			int next = mysql_next_result(m);
			if (next > 0) return mysql_error(m);
			if (next < 0) break;
		}
		return error;
	}

	inline std::string readFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		return s.str();
	}

	// A database of a unique name, created latin1/latin1_bin as the server's
	// are, dropped at the end of the scope.
	class Database
	{
		public:
			explicit Database(const std::string& tag)
			{
				static std::atomic<int> counter(0);
				name = "t_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
				admin = connect();
				if (admin)
				{
					std::string e = run(admin, "CREATE DATABASE `" + name +
							"` DEFAULT CHARACTER SET latin1 COLLATE latin1_bin");
					if (!e.empty()) ADD_FAILURE() << e;
				}
			}
			~Database()
			{
				if (admin)
				{
					run(admin, "DROP DATABASE IF EXISTS `" + name + "`");
					mysql_close(admin);
				}
			}
			Database(const Database&) = delete;
			Database& operator=(const Database&) = delete;

			const std::string& getName() const { return name; }
			std::string getUrl() const { return url(name); }
			// Runs statements in this database; "" on success.
			std::string exec(const std::string& sql)
			{
				if (!admin) return "no connection";
				std::string e = run(admin, "USE `" + name + "`");
				return e.empty() ? run(admin, sql) : e;
			}
			std::string load(const std::string& path)
			{
				std::string text = readFile(path);
				if (text.empty()) return "cannot read " + path;
				return exec(text);
			}
			// The first column of the first row of a query, "" when none.
			std::string value(const std::string& sql)
			{
				if (!exec("DO 0").empty() || mysql_real_query(admin, sql.data(), sql.size()) != 0) return "";
				std::string v;
				if (MYSQL_RES* r = mysql_store_result(admin))
				{
					if (MYSQL_ROW row = mysql_fetch_row(r))
						if (row[0]) v.assign(row[0], mysql_fetch_lengths(r)[0]);
					mysql_free_result(r);
				}
				return v;
			}

		private:
			std::string name;
			MYSQL* admin = nullptr;
	};
}

#define REQUIRE_TEST_DB() \
	ASSERT_TRUE(testdb::available()) << "run under scripts/test.sh (KESTRO_TEST_DB_* not set)"
