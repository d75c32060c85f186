// The throwaway MariaDB of the test environment is reachable and round-trips a row.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <string>

namespace {
// Connects to the server named by the KESTRO_TEST_DB_* variables, stores one row and reads it
// back, stopping at the first step that fails. An unset variable becomes an empty string, as a
// std::string must not be built from a null pointer.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

TEST(MariaDb, RoundTripsARow) {
  const std::string host = env("KESTRO_TEST_DB_HOST");
  ASSERT_FALSE(host.empty()) << "run under scripts/test.sh (KESTRO_TEST_DB_* not set)";
  MYSQL* db = mysql_init(nullptr);
  ASSERT_NE(db, nullptr);
  unsigned int timeout = 5;
  mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  ASSERT_NE(mysql_real_connect(db, host.c_str(), env("KESTRO_TEST_DB_USER").c_str(),
                               env("KESTRO_TEST_DB_PASSWORD").c_str(), "kestro_test",
                               static_cast<unsigned>(std::atoi(env("KESTRO_TEST_DB_PORT").c_str())),
                               nullptr, 0),
            nullptr)
      << mysql_error(db);
  // A temporary table belongs to this connection and goes away with it, so repeated runs do not
  // collide.
  ASSERT_EQ(0, mysql_query(db, "CREATE TEMPORARY TABLE smoke (id INT PRIMARY KEY, name VARBINARY(32))"))
      << mysql_error(db);
  ASSERT_EQ(0, mysql_query(db, "INSERT INTO smoke VALUES (7, 'kestro')")) << mysql_error(db);
  ASSERT_EQ(0, mysql_query(db, "SELECT id, name FROM smoke")) << mysql_error(db);
  MYSQL_RES* res = mysql_store_result(db);
  ASSERT_NE(res, nullptr);
  MYSQL_ROW row = mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  // Values arrive as text, and row points into res, so compare before freeing it.
  EXPECT_STREQ(row[0], "7");
  EXPECT_STREQ(row[1], "kestro");
  mysql_free_result(res);
  mysql_close(db);
}
