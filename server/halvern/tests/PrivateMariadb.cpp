/*
 * Loads the relay's databases through the project's shell script, reads single values back over a
 * short-lived client connection, and writes the configuration that points a HalvernProcess at
 * them. The same prefix must go to load and relayConfig, as it forms the database names.
 */
#include "PrivateMariadb.h"

#include <mysql.h>

#include <cstdlib>

namespace halverntest {

bool PrivateMariadb::load(const std::string& prefix) {
  return std::system((std::string(HALVERN_SQL_DIR) + "/load.sh --prefix " + prefix + " --fixtures test -- -h127.0.0.1 -P" +
                      std::to_string(port()) + " -uroot >/dev/null 2>&1")
                         .c_str()) == 0;
}

std::string PrivateMariadb::value(const std::string& db, const std::string& sql) const {
  MYSQL* m = mysql_init(nullptr);
  unsigned int secs = 5;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &secs);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &secs);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin1");
  std::string out;
  // A failed connect skips the query, and either failure leaves its reason in the handle, which is
  // read before the close.
  if (!mysql_real_connect(m, "127.0.0.1", "root", "", db.c_str(), port(), nullptr, 0) ||
      mysql_real_query(m, sql.data(), sql.size()) != 0) {
    out = std::string("ERROR: ") + mysql_error(m);
  } else if (MYSQL_RES* r = mysql_store_result(m)) {
    // No row, an SQL NULL and a statement without a result set all leave the text empty.
    MYSQL_ROW row = mysql_fetch_row(r);
    if (row && row[0]) out = row[0];
    mysql_free_result(r);
  }
  mysql_close(m);
  return out;
}

std::string PrivateMariadb::relayConfig(HalvernProcess& proc, const std::string& prefix,
                                        const std::string& extra) const {
  std::string elements;
  // zone is handled apart because its element is zoneInfo_mysql, not zone_mysql.
  for (const char* which : {"gm", "sense", "priv", "queue"})
    elements += std::string("<") + which + "_mysql>" + url(prefix + which) + "</" + which + "_mysql>\n";
  elements += "<zoneInfo_mysql>" + url(prefix + "zone") + "</zoneInfo_mysql>\n";
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<global>\n"
         "<threadPoolCapacity>512</threadPoolCapacity>\n</global>\n<Halvern>\n"
         "<kestroPort>" + std::to_string(proc.kestroPort) + "</kestroPort>\n"
         "<httpPort>" + std::to_string(proc.httpPort) + "</httpPort>\n"
         "<log>debug</log>\n<startDelay>0</startDelay>\n"
         "<InfoServerListFile>infoservers.xml</InfoServerListFile>\n" + elements + extra +
         "</Halvern>\n</Ostrel>\n";
}

}  // namespace halverntest
